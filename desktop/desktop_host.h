// The desktop front-end: the window shows the picture and graphics modes, and the text mode when
// standard output is no terminal; keys come from the window, time from the monotonic clock, the
// tone from SDL audio.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/presenter.h"
#include "desktop/recovery.h"
#include "desktop/terminal.h"
#include "desktop/tone.h"
#include "kit/key_translation.h"
#include "kit/run_ahead.h"
#include "platform/host.h"

// SIGINT, SIGTERM and SIGHUP end the program as the window's close button does.
void CatchQuitSignals();
bool QuitSignalled();

class DesktopHost : public Host, private PacedScreen {
 public:
  // How long a wait for a key sleeps at most before it looks at the signals again.
  static constexpr PaceClock::duration kKeyWaitSlice = std::chrono::milliseconds(100);
  // How far the program runs ahead of the wall clock while its window is hidden or minimised (the
  // few keys such a window can get wait that long at most).
  static constexpr PaceClock::duration kHiddenStretch = std::chrono::milliseconds(50);

  // `terminal`: standard output is a terminal that shows the text mode.
  explicit DesktopHost(bool terminal = StdoutIsTerminal());
  // Opens the (still hidden) window, and starts opening the audio device beside it; false with the
  // reason when there is no display.
  bool Open(std::string& error);

  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override;
  // The window is watched and typed into by a person.
  bool WatchedConsole() const override { return true; }
  void ReportError(std::string_view line) override;
  void Beep() override { tone_.Beep(); }
  void End(const Machine& m, const DisplayChanges& changes, int status) override;

  // After the program has ended: without a terminal to show it, a last text screen with something
  // on it (the farewell, "Exiting...", or after a failed save what standard error said: the
  // failure and where the answers are) stays in the window, titled as finished, until a fresh key
  // press, a close or a signal. Returns at once otherwise.
  void StayOpenAfterEnd();
  // The title of the finished program's window: where KWO.APP was written, or that it was not.
  std::string FinishedTitle() const;
  // After a failed save without a terminal, the text screen the finished window shows in place of
  // the machine's; null otherwise.
  const Machine* FinishedScreen() const { return lastScreen_.get(); }

 private:
  // Takes in window events and signals; a close or a signal becomes a quit request.
  void TakeEvents();
  void HandleEvent(const SDL_Event& event);
  // The events that belong to the window itself (close, expose, Alt+Enter); false for the rest.
  bool HandleWindowEvent(const SDL_Event& event);
  // A new mode: the window shows from the title picture on, at the display's refresh.
  void ModeChanged(const Machine& m);
  // KWO.APP's full path, in the current directory as it is now, or empty before a save.
  std::string SavePath() const;

  // The run-ahead pacing's side of the window.
  void TakeInput() override { TakeEvents(); }
  PaceClock::duration Refresh() const override { return refresh_; }
  // Shown, the program runs a refresh ahead: what it does in that time is presented together at
  // the refresh. Hidden or minimised, nothing is presented and it can run further ahead.
  PaceClock::duration Stretch() const override {
    return presenter_.visible() ? refresh_ : kHiddenStretch;
  }
  PaceClock::duration KeyWaitSlice() const override { return kKeyWaitSlice; }
  bool NeedsPresent(const DisplayChanges& pending) const override {
    return presenter_.NeedsPresent(pending);
  }
  void Present(const Machine& m, const DisplayChanges& pending) override {
    presenter_.Present(m, pending);
  }
  // Sleeps in SDL's event wait until wake (or an event), whole milliseconds rounded up.
  void SleepUntil(PaceClock::time_point wake, bool keyWait) override;

  Presenter presenter_;
  Tone tone_;
  RunAhead pacing_;
  KeyboardState keyboard_;
  Uint16 lastMods_ = 0;
  PaceClock::duration refresh_;
  bool quit_ = false;
  bool terminal_;
  // Where the answers went when KWO.APP could not be written, the file that could not be, and
  // what the form said of it.
  Recovery recovery_;
  bool recovered_ = false;
  std::string failedPath_;
  std::vector<std::string> reports_;
  // The window's own last screen after a failed save, shown in place of the machine's.
  std::unique_ptr<Machine> lastScreen_;
  // The program ended with a screen to keep showing.
  bool stayOpen_ = false;
};
