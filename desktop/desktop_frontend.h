// The desktop front-end: the window shows the picture and graphics modes, the terminal the text
// mode; keys come from the window, time from the monotonic clock, the tone from SDL audio.
#pragma once

#include <SDL.h>

#include <string>

#include "desktop/keyboard.h"
#include "desktop/pacing.h"
#include "desktop/presenter.h"
#include "desktop/tone.h"
#include "platform/frontend.h"

// SIGINT and SIGTERM end the program as the window's close button does: at its next wait.
void CatchQuitSignals();
bool QuitSignalled();

class DesktopFrontend : public Frontend {
 public:
  // Steps of the key wait (500 a second) and palette changes of a fade.
  static constexpr PaceClock::duration kPollStep = std::chrono::milliseconds(2);
  static constexpr PaceClock::duration kFadeStep = std::chrono::milliseconds(4);
  // How long an unpaced wait (the role prompt, a failed save's key wait) sleeps at most.
  static constexpr PaceClock::duration kIdleWait = std::chrono::milliseconds(100);

  DesktopFrontend();
  // Opens the (still hidden) window; false with the reason when there is no display.
  bool Open(std::string& error) { return presenter_.Open(error); }

  void BeforePoll() override;
  void WaitTickEdge() override;
  TimeOfDay ReadTimeOfDay() override;
  // The window is watched and typed into by a person.
  bool InteractiveConsole() const override { return true; }

  void OnModeChange(DisplayMode mode) override;
  void OnPaletteEntry(int attribute, Rgb colour) override;
  void OnBeep() override { tone_.Beep(); }
  void OnClearScreen() override;
  void OnFileFail(FileFailure) override { saveFailed_ = true; }
  void OnEnd(int status) override;

 private:
  // Takes in events, presents when due and sleeps until the deadline (or, with untilKey, until a
  // key is waiting). Ends the program when the window is closed or a signal asks it to.
  void WaitUntil(PaceClock::time_point deadline, bool untilKey);
  void HandleEvent(const SDL_Event& event);
  void PresentIfDue(PaceClock::time_point now);

  Presenter presenter_;
  Tone tone_;
  StepPacer pacer_;
  TickClock ticks_;
  KeyboardState keyboard_;
  Uint16 lastMods_ = 0;
  PaceClock::time_point nextPresent_{};
  PaceClock::duration refresh_;
  bool quit_ = false;
  bool ending_ = false;
  bool saveFailed_ = false;
  bool terminal_;
};
