// The desktop front-end: the window shows the picture and graphics modes, and the text mode when
// standard output is no terminal; keys come from the window, time from the monotonic clock, the
// tone from SDL audio.
#pragma once

#include <SDL.h>

#include <string>

#include "desktop/presenter.h"
#include "desktop/recovery.h"
#include "desktop/terminal.h"
#include "desktop/tone.h"
#include "platform/frontend.h"
#include "platform/key_translation.h"
#include "platform/wall_pacer.h"

// SIGINT, SIGTERM and SIGHUP end the program as the window's close button does.
void CatchQuitSignals();
bool QuitSignalled();

class DesktopFrontend : public Frontend {
 public:
  // How long a wait for a key sleeps at most before it looks at the signals again.
  static constexpr PaceClock::duration kKeyWaitSlice = std::chrono::milliseconds(100);
  // How far the program runs ahead of the wall clock while its window is hidden or minimised (the
  // few keys such a window can get wait that long at most).
  static constexpr PaceClock::duration kHiddenStretch = std::chrono::milliseconds(50);

  // `terminal`: standard output is a terminal that shows the text mode.
  explicit DesktopFrontend(bool terminal = StdoutIsTerminal());
  // Opens the (still hidden) window; false with the reason when there is no display.
  bool Open(std::string& error) { return presenter_.Open(error); }

  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override;
  // The window is watched and typed into by a person.
  bool WatchedConsole() const override { return true; }
  void ReportError(std::string_view line) override;

  void OnModeChange(const Machine& m, DisplayMode mode) override;
  void OnBeep() override { tone_.Beep(); }
  void OnClearScreen(const Machine& m) override;
  void OnFileCreate(std::string_view name) override;
  void OnEnd(const Machine& m, const DisplayChanges& changes, int status) override;

  // After the program has ended: without a terminal to show it, a last text screen with something
  // on it (the farewell, "Exiting...") stays in the window, titled as finished, until a fresh key
  // press, a close or a signal. Returns at once otherwise.
  void StayOpenAfterEnd();
  // The title of the finished program's window: where KWO.APP was written, or that it was not.
  std::string FinishedTitle() const;

 private:
  // Takes in window events and signals; a close or a signal becomes a quit request.
  void TakeEvents();
  void HandleEvent(const SDL_Event& event);
  // The events that belong to the window itself (close, expose, Alt+Enter); false for the rest.
  bool HandleWindowEvent(const SDL_Event& event);
  void PresentIfDue(const Machine& m, PaceClock::time_point now);
  // How far ahead of the wall clock the program may run between two looks at the window.
  PaceClock::duration Stretch() const;
  // Sleeps in SDL's event wait until wake (or an event), whole milliseconds rounded up.
  void SleepUntil(PaceClock::time_point wake);

  Presenter presenter_;
  Tone tone_;
  WallPacer pacer_;
  KeyboardState keyboard_;
  Uint16 lastMods_ = 0;
  // The changes handed over but not yet presented.
  DisplayChanges pending_;
  PaceClock::time_point nextPresent_{};
  // The wall time up to which the program may run ahead without waiting.
  PaceClock::time_point aheadUntil_{};
  PaceClock::duration refresh_;
  bool quit_ = false;
  bool terminal_;
  // KWO.APP's full path, as its creation named it, and whether writing it failed.
  std::string savePath_;
  // Where the answers went when KWO.APP could not be written.
  Recovery recovery_;
  bool recovered_ = false;
  // The program ended with a screen to keep showing.
  bool stayOpen_ = false;
};
