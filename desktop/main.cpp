// kwoapp: the membership-application generator in a desktop window.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "desktop/desktop_frontend.h"
#include "platform/frontend.h"

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kwoapp: no display to open the window on (%s)\n", SDL_GetError());
    return 1;
  }
  int status = 1;
  {
    DesktopFrontend frontend;
    std::string error;
    if (!frontend.Open(error)) {
      std::fprintf(stderr, "kwoapp: cannot open the window (%s)\n", error.c_str());
    } else {
      status = RunProgram(frontend);
    }
  }
  SDL_Quit();
  return status;
}
