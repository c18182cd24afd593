// kwoapp: the membership-application generator in a desktop window.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/kwoapp.h"
#include "desktop/desktop_frontend.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// SDL's stand-ins for a display (a window in memory, or none at all) show nobody anything.
bool Invisible(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

int NoDisplay(const char* why) {
  std::fprintf(stderr, "kwoapp: no display to open the window on (%s)\n", why);
  return 1;
}

}  // namespace

int main(int, char**) {
  // Without a desktop to show the window on, say so before SDL tries every other way.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) {
    return NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // With an X display alone, X is the only way: no Wayland attempt that complains on its own.
  if (!Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  CatchQuitSignals();
  // Standard output may lead nowhere, a pipe nobody reads any more: writing to it must not end
  // the program before the window has shown its last screen.
  std::signal(SIGPIPE, SIG_IGN);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return NoDisplay(SDL_GetError());
  if (Invisible(SDL_GetCurrentVideoDriver())) {
    SDL_Quit();
    return NoDisplay("no X11 or Wayland display could be opened");
  }
  int status = 1;
  {
    DesktopFrontend frontend;
    std::string error;
    if (!frontend.Open(error)) {
      std::fprintf(stderr, "kwoapp: cannot open the window (%s)\n", error.c_str());
    } else {
      status = RunProgram(frontend);
      // The program has ended; its last screen may stay to be read, and the status stands.
      frontend.StayOpenAfterEnd();
    }
  }
  // The window and the audio device are closed by now. SDL_Quit is left out on purpose: it would
  // unload the libraries SDL loaded (X, audio, D-Bus) and turn their leftovers into leaks that
  // nothing can name; the process ends here and gives everything back anyway.
  return status;
}
