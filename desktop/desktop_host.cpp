#include "desktop/desktop_host.h"

#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/run_program.h"
#include "desktop/failure_notice.h"
#include "desktop/recovery.h"
#include "desktop/sdl_keys.h"
#include "desktop/terminal.h"
#include "desktop/window.h"

namespace {

volatile std::sig_atomic_t gQuitSignal = 0;

extern "C" void OnQuitSignal(int) {
  gQuitSignal = 1;
}

}  // namespace

void CatchQuitSignals() {
  // Installed whatever the signals' earlier disposition: a shell that starts the program in the
  // background leaves SIGINT ignored, and it must still end the program. A closed terminal
  // (SIGHUP) ends it the same way.
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool QuitSignalled() {
  return gQuitSignal != 0;
}

DesktopHost::DesktopHost(bool terminal)
    : refresh_(std::chrono::milliseconds(16)), terminal_(terminal) {
  SDL_StartTextInput();
  // Without a terminal nobody would see the text mode anywhere else.
  presenter_.SetTextInWindow(!terminal_);
}

bool DesktopHost::Open(std::string& error) {
  if (!presenter_.Open(error)) return false;
  // After the window's hints are set: the audio thread reads SDL's hints while it opens.
  tone_.Open();
  return true;
}

bool DesktopHost::HandleWindowEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      return true;
    case SDL_WINDOWEVENT:
      presenter_.WindowChanged();
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // An Alt released elsewhere would leave a code half typed.
          keyboard_ = {};
          break;
        // Nothing is drawn while the window is hidden or minimised; all of it once it is back.
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          presenter_.Invalidate();
          break;
        default:
          break;
      }
      return true;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      presenter_.ResetTextures();
      return true;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      // Alt+Enter belongs to the window, not to the program.
      if ((k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) &&
          (k.mod & KMOD_ALT) != 0) {
        if (e.key.repeat == 0) presenter_.ToggleFullscreen();
        keyboard_ = {};
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void DesktopHost::HandleEvent(const SDL_Event& e) {
  if (HandleWindowEvent(e)) return;
  KeyEvent key;
  if (!KeyEventOf(e, lastMods_, key)) return;
  for (const TranslatedKey& t : TranslateKey(keyboard_, key)) PushKey(t.keys, t.mappable);
}

void DesktopHost::TakeEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  if (QuitSignalled()) quit_ = true;
  if (quit_) RequestQuit();
}

void DesktopHost::SleepUntil(PaceClock::time_point wake, bool) {
  const PaceClock::time_point now = PaceClock::now();
  if (wake <= now) return;
  // Whole milliseconds, rounded up: waking late by a fraction is caught up by the deadlines.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)) != 0) HandleEvent(e);
}

ProgramTime DesktopHost::Wait(const Machine& m, const DisplayChanges& changes,
                              const WaitRequest& wait) {
  if (changes.mode) ModeChanged(m);
  return pacing_.Wait(*this, m, changes, wait);
}

void DesktopHost::ReportError(std::string_view line) {
  // Started from a menu, the program writes into a directory the user never chose: name it.
  const std::string path = SavePath();
  if (reports_.empty()) failedPath_ = path;
  reports_.emplace_back(line);
  if (!path.empty()) {
    std::fputs(path.c_str(), stderr);
    std::fputs(": ", stderr);
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  if (TheMachine().fileFailed && !recovered_) {
    // KWO.APP could not be written: the answers go to a file of their own, named where a menu
    // user sees it too.
    recovered_ = true;
    recovery_ = RecoverAnswers(ApplicationFileBytes());
    const std::string report = RecoveryReport(recovery_) + "\n";
    std::fputs(report.c_str(), stderr);
    presenter_.SetTitle(std::string(kWindowTitle) + ": " + RecoveryTitle(recovery_));
  }
  std::fflush(stderr);
}

TimeOfDay DesktopHost::ReadTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

void DesktopHost::ModeChanged(const Machine& m) {
  if (m.mode == DisplayMode::kPicture) presenter_.Show();
  refresh_ = std::chrono::duration_cast<PaceClock::duration>(
      std::chrono::duration<double>(presenter_.RefreshSeconds()));
}

std::string DesktopHost::SavePath() const {
  const std::string& name = TheMachine().outputName;
  if (name.empty() || name.front() == '/') return name;
  // The current directory as it is now; one that was removed has no name but the one the
  // system still keeps for it.
  std::string directory;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    directory = cwd;
    std::free(cwd);
  } else {
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/cwd", link, sizeof link - 1);
    if (n > 0) directory.assign(link, static_cast<std::size_t>(n));
  }
  if (directory.empty()) return name;
  if (directory.back() != '/') directory += '/';
  return directory + name;
}

std::string DesktopHost::FinishedTitle() const {
  std::string title = std::string(kWindowTitle) + " (finished, press a key to close)";
  if (TheMachine().fileFailed) return title + ": " + RecoveryTitle(recovery_);
  const std::string path = SavePath();
  if (!path.empty()) {
    // A link named KWO.APP had the file it leads to replaced: that is where the answers are.
    std::string written = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      written = real;
      std::free(real);
    }
    return title + ": " + written + " written";
  }
  return title;
}

void DesktopHost::End(const Machine& m, const DisplayChanges& changes, int) {
  pacing_.pending().Add(changes);
  // Closing the window (or a signal) leaves at once with nothing written.
  if (quit_) return;
  const std::string screen = TextScreenTrimmed(m, terminal_);
  // The terminal shows the last text screen alone.
  if (terminal_ && !screen.empty()) std::fputs(kTerminalClear, stdout);
  std::fwrite(screen.data(), 1, screen.size(), stdout);
  if (terminal_) std::fputs(kTerminalReset, stdout);
  std::fflush(stdout);
  stayOpen_ = !terminal_ && !screen.empty();
  if (!terminal_ && m.fileFailed && recovered_) {
    // Nobody sees standard error: the window's last screen tells where the answers went.
    lastScreen_ = std::make_unique<Machine>(m);
    ShowOnTextScreen(*lastScreen_, FailureNotice(failedPath_, reports_, recovery_));
    stayOpen_ = true;
  }
}

void DesktopHost::StayOpenAfterEnd() {
  if (!stayOpen_) return;
  presenter_.SetTitle(FinishedTitle());
  presenter_.Show();
  presenter_.Invalidate();
  // Keys typed before the screen showed must not close it unread, nor the F10 still held.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  int count = 0;
  const Uint8* held = SDL_GetKeyboardState(&count);
  FreshKeyWatch keys;
  keys.Start(held, count);
  const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kKeyWaitSlice);
  const Machine& shown = lastScreen_ != nullptr ? *lastScreen_ : TheMachine();
  for (;;) {
    pacing_.PresentPending(*this, shown);
    // Asleep until an event comes; now and then awake for a signal.
    SDL_Event e;
    const bool got = SDL_WaitEventTimeout(&e, static_cast<int>(slice.count())) != 0;
    if (QuitSignalled()) return;
    if (!got) continue;
    if (HandleWindowEvent(e)) {
      if (quit_) return;
      continue;
    }
    if (keys.Ends(e)) return;
  }
}
