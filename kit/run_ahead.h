// The program's clock laid onto the wall clock, for the front-ends that wait on a real clock (the
// desktop window, the web page): the platform says when, in the program's time, a wait ends; the
// front-end sleeps until the monotonic clock gets there, so waits do not drift and a late step is
// caught up at once instead of lost. On top of it the pacing both use: nothing the program does
// can be seen before the next refresh, so it runs a refresh ahead (the keys that came taken in
// first), what that stretch did is presented once, and the front-end sleeps once.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/host.h"
#include "platform/machine.h"

using PaceClock = std::chrono::steady_clock;

class WallPacer {
 public:
  // Lag beyond which the program's time is laid afresh onto the wall clock rather than run the
  // missed steps as a burst (after the program was stopped, or a long stretch without waits).
  static constexpr PaceClock::duration kMaxLag = std::chrono::milliseconds(100);

  // The wall time at which the program's clock reaches `until`, for a wait that begins at program
  // time `from` with the wall clock at `now`.
  PaceClock::time_point Deadline(PaceClock::time_point now, ProgramTime from, ProgramTime until) {
    if (!origin_ || now - (*origin_ + from) > kMaxLag) origin_ = now - from;
    return *origin_ + until;
  }
  // The program's time at wall time `now`, for a wait without a deadline that began at `from`.
  ProgramTime ProgramTimeAt(PaceClock::time_point now, ProgramTime from) const {
    if (!origin_) return from;
    return std::max(from, std::chrono::duration_cast<ProgramTime>(now - *origin_));
  }
  // The next deadline lays the program's time afresh onto the wall clock.
  void Restart() { origin_.reset(); }
  bool laid() const { return origin_.has_value(); }

 private:
  // The wall time of the program's time 0.
  std::optional<PaceClock::time_point> origin_;
};

// What a front-end on the wall clock does for the run-ahead pacing.
class PacedScreen {
 public:
  virtual ~PacedScreen() = default;

  // Takes in the input that came: keys (PushKey); a close or a signal becomes RequestQuit.
  virtual void TakeInput() = 0;
  // One refresh of the display.
  virtual PaceClock::duration Refresh() const = 0;
  // Presents come at most once in this time (a refresh, or a few), on a grid that does not drift.
  virtual PaceClock::duration PresentInterval() const { return Refresh(); }
  // Whether these changes want presenting before the grid's next slot (something typed shows
  // at the next refresh however rarely the rest is presented).
  virtual bool PresentAtOnce(const DisplayChanges& /*pending*/) { return false; }
  // How far ahead of the wall clock the program may run between two looks at the input: a
  // refresh while the screen is shown, longer while it is hidden.
  virtual PaceClock::duration Stretch() const = 0;
  // How much before its time a wake still counts as on time (a wake at the display's own frames
  // comes a little before or after the time asked for).
  virtual PaceClock::duration Slack() const { return {}; }
  // How long a key wait sleeps at most before it looks at its input again.
  virtual PaceClock::duration KeyWaitSlice() const = 0;
  // Whether the changes (or the screen itself, uncovered or resized) want presenting.
  virtual bool NeedsPresent(const DisplayChanges& pending) const = 0;
  virtual void Present(const Machine& m, const DisplayChanges& pending) = 0;
  // Sleeps until wake, or until input comes; in a key wait, a key ends the sleep at once.
  virtual void SleepUntil(PaceClock::time_point wake, bool keyWait) = 0;
};

class RunAhead {
 public:
  // A wait of the program (Host::Wait), paced on the screen's refreshes.
  ProgramTime Wait(PacedScreen& screen, const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait);
  // Presents what is pending if it wants presenting; for the end, when no more waits come.
  void PresentPending(PacedScreen& screen, const Machine& m);
  // The changes handed over but not yet presented.
  DisplayChanges& pending() { return pending_; }
  // The program's time is laid afresh onto the wall clock at the next wait, and the next stretch
  // begins there: for a screen shown again after running far ahead while hidden.
  void Restart();

 private:
  void PresentIfDue(PacedScreen& screen, const Machine& m, PaceClock::time_point now);

  WallPacer pacer_;
  DisplayChanges pending_;
  // The present grid's next slot.
  PaceClock::time_point nextPresent_{};
  // The wall time up to which the program may run ahead without waiting.
  PaceClock::time_point aheadUntil_{};
};
