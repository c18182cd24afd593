// kwoapp: the membership-application generator in a desktop window.
#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/run_program.h"
#include "desktop/desktop_host.h"
#include "desktop/wayland_pixels.h"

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

constexpr const char* kDesktopId = "org.kwomara.kwoapp";

constexpr const char* kUsage = "usage: kwoapp [--help | --version]\n";

// At most 80 columns, as a terminal shows them.
constexpr const char* kHelp =
    "Fill in the Kwomara membership application in a window and write it to KWO.APP\n"
    "in the current directory.\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the name, version, copyright and licence and exit\n"
    "\n"
    "At the title picture:\n"
    "  1, 2, 3          choose the role: Crack, Supply or Courier (keys typed early\n"
    "                   are kept)\n"
    "  Esc              end the program (when the role prompt takes it)\n"
    "In the form:\n"
    "  Up, Down, Enter  move to the field above or below\n"
    "  characters       type into the field; Alt and a number on the numeric pad\n"
    "                   types that code\n"
    "  Backspace        erase the last character\n"
    "  F10              write KWO.APP and end\n"
    "  Esc              end without writing anything\n"
    "  Alt+Enter        full screen and back\n"
    "\n"
    "See kwoapp(1) for what each Alt code does, the exit statuses, and what a failed\n"
    "save reports and where it keeps the answers.\n"
    "\n"
    "Report bugs to: <" KWO_BUG_REPORTS
    ">\n"
    "kwoapp home page: <" KWO_HOMEPAGE ">\n";

constexpr const char* kVersion =
    "kwoapp " KWO_VERSION
    "\n"
    "Copyright (C) 2027 KWO coding crew\n"
    "License GPLv2+: GNU GPL version 2 or later\n"
    "<https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// What was printed must have reached standard output, or the failure is said on standard error
// (a full disk, a closed descriptor): the status of an answer nobody got is a failure.
// errno was cleared before the first write, so that what it holds now is the failure's reason.
int FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0) return 0;
  const int error = errno;
  if (error != 0) {
    std::fprintf(stderr, "kwoapp: write error: %s\n", std::strerror(error));
  } else {
    std::fputs("kwoapp: write error\n", stderr);
  }
  return 1;
}

// The desktop program's own options, answered before any window or SDL is touched. Returns the
// exit status, or -1 to run the program.
int TakeOptions(int argc, char** argv) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      std::fprintf(stderr, "kwoapp: unknown argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  errno = 0;
  if (help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
  } else if (version) {
    std::fputs(kVersion, stdout);
  } else {
    return -1;
  }
  return FinishOutput();
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = TakeOptions(argc, argv); status >= 0) return status;
  // Without a desktop to show the window on, say so before SDL tries every other way.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) {
    return NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  // With an X display alone, X is the only way: no Wayland attempt that complains on its own.
  if (!Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The program's name where SDL gives one (the sound server's mixer lists its tone under it).
  SDL_SetHint(SDL_HINT_APP_NAME, "Kwomara Application Generator");
  // On Wayland the window's app_id names the desktop entry, for docks and task switchers to find
  // its name and icon (on X11 the class stays kwoapp).
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopId, 0);
  // Without a plugin libdecor would only complain on standard error; the window goes without
  // decorations either way.
  if (Set("WAYLAND_DISPLAY") && !LibdecorHasPlugin()) {
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  }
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
    DesktopHost host;
    std::string error;
    if (!host.Open(error)) {
      std::fprintf(stderr, "kwoapp: cannot open the window (%s)\n", error.c_str());
    } else {
      status = RunProgram(host);
      // The program has ended; its last screen may stay to be read, and the status stands.
      host.StayOpenAfterEnd();
    }
  }
  // The window and the audio device are closed by now. SDL_Quit is left out on purpose: it would
  // unload the libraries SDL loaded (X, audio, D-Bus) and turn their leftovers into leaks that
  // nothing can name; the process ends here and gives everything back anyway.
  return status;
}
