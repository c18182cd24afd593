#include "desktop/desktop_frontend.h"

#include <signal.h>
#include <time.h>

#include <csignal>

#include <algorithm>
#include <cstdio>

#include "desktop/sdl_keys.h"
#include "desktop/terminal.h"

namespace {

volatile std::sig_atomic_t gQuitSignal = 0;

extern "C" void OnQuitSignal(int) {
  gQuitSignal = 1;
}

}  // namespace

void CatchQuitSignals() {
  // Installed whatever the signals' earlier disposition: a shell that starts the program in the
  // background leaves SIGINT ignored, and it must still end the program.
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignalled() {
  return gQuitSignal != 0;
}

DesktopFrontend::DesktopFrontend()
    : ticks_(PaceClock::now()),
      refresh_(std::chrono::milliseconds(16)),
      terminal_(StdoutIsTerminal()) {
  SDL_StartTextInput();
}

void DesktopFrontend::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // An Alt released elsewhere would leave a code half typed.
          keyboard_ = {};
          break;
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
      return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      presenter_.ResetTextures();
      return;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      // Alt+Enter belongs to the window, not to the program.
      if ((k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) &&
          (k.mod & KMOD_ALT) != 0) {
        if (e.key.repeat == 0) presenter_.ToggleFullscreen();
        keyboard_ = {};
        return;
      }
      break;
    }
    default:
      break;
  }
  KeyEvent key;
  if (!KeyEventOf(e, lastMods_, key)) return;
  for (const TranslatedKey& t : TranslateKey(keyboard_, key)) PushKey(t.keys, t.mappable);
}

void DesktopFrontend::PresentIfDue(PaceClock::time_point now) {
  if (now < nextPresent_ || !presenter_.NeedsPresent(TheMachine())) return;
  presenter_.Present(TheMachine());
  const PaceClock::time_point done = PaceClock::now();
  // One present a refresh, on a grid that does not drift. When vsync held the present back for
  // most of a refresh, the grid moves to just before the refresh after that one, so that a change
  // shows within one refresh; a present that only took its time drawing leaves the grid alone.
  const PaceClock::time_point slot = now - nextPresent_ > refresh_ ? now : nextPresent_;
  nextPresent_ =
      done - now > refresh_ / 2 ? done + refresh_ - std::chrono::milliseconds(3) : slot + refresh_;
}

void DesktopFrontend::WaitUntil(PaceClock::time_point deadline, bool untilKey) {
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (QuitSignalled()) quit_ = true;
    if (quit_ && !ending_) {
      ending_ = true;
      EndProgram(0);
    }
    PaceClock::time_point now = PaceClock::now();
    PresentIfDue(now);
    now = PaceClock::now();
    if (now >= deadline || (untilKey && KeyWaiting())) return;
    PaceClock::time_point wake = deadline;
    if (presenter_.NeedsPresent(TheMachine())) wake = std::min(wake, nextPresent_);
    if (wake <= now) continue;
    // Whole milliseconds, rounded up: waking late by a fraction is caught up by the deadlines.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)) != 0) HandleEvent(e);
  }
}

void DesktopFrontend::BeforePoll() {
  const PaceClock::time_point now = PaceClock::now();
  if (TheMachine().mode == DisplayMode::kGraphics && !saveFailed_) {
    // Each poll of the key wait is followed by one trail step.
    WaitUntil(pacer_.Book(now, kPollStep), false);
  } else {
    WaitUntil(now + kIdleWait, true);
  }
}

void DesktopFrontend::WaitTickEdge() {
  WaitUntil(ticks_.NextEdge(PaceClock::now()), false);
}

TimeOfDay DesktopFrontend::ReadTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

void DesktopFrontend::OnModeChange(DisplayMode mode) {
  pacer_.Restart();
  if (mode == DisplayMode::kPicture) presenter_.Show();
  refresh_ = std::chrono::duration_cast<PaceClock::duration>(
      std::chrono::duration<double>(presenter_.RefreshSeconds()));
}

void DesktopFrontend::OnPaletteEntry(int, Rgb) {
  // A fade's palette changes, each followed by two trail steps, keep the trail's pace.
  if (TheMachine().mode != DisplayMode::kGraphics) return;
  WaitUntil(pacer_.Book(PaceClock::now(), kFadeStep), false);
}

void DesktopFrontend::OnClearScreen() {
  if (TheMachine().mode != DisplayMode::kText || !terminal_) return;
  std::fputs(kTerminalClear, stdout);
  std::fflush(stdout);
}

void DesktopFrontend::OnEnd(int) {
  // Closing the window (or a signal) leaves at once with nothing written.
  if (quit_) return;
  const std::string screen = TextScreenForTerminal(TheMachine(), terminal_);
  std::fwrite(screen.data(), 1, screen.size(), stdout);
  if (terminal_) std::fputs(kTerminalReset, stdout);
  std::fflush(stdout);
}
