#include "kit/run_ahead.h"

void RunAhead::PresentIfDue(PacedScreen& screen, const Machine& m, PaceClock::time_point now) {
  if (!screen.NeedsPresent(pending_)) return;
  const bool onGrid = now >= nextPresent_ - screen.Slack();
  if (!onGrid && !screen.PresentAtOnce(pending_)) return;
  screen.Present(m, pending_);
  pending_ = {};
  const PaceClock::time_point done = PaceClock::now();
  // At most one present an interval, on a grid that does not drift. When vsync held the present
  // back for most of a refresh, the grid moves to just before the refresh after that one, so that
  // a change shows within one refresh; a present that only took its time drawing leaves the grid
  // alone. A present off the grid starts it afresh.
  const PaceClock::duration refresh = screen.Refresh();
  const PaceClock::duration interval = screen.PresentInterval();
  const PaceClock::time_point slot = !onGrid || now - nextPresent_ > interval ? now : nextPresent_;
  nextPresent_ =
      done - now > refresh / 2 ? done + refresh - std::chrono::milliseconds(3) : slot + interval;
}

void RunAhead::PresentPending(PacedScreen& screen, const Machine& m) {
  if (!screen.NeedsPresent(pending_)) return;
  screen.Present(m, pending_);
  pending_ = {};
}

void RunAhead::Restart() {
  pacer_.Restart();
  aheadUntil_ = {};
}

ProgramTime RunAhead::Wait(PacedScreen& screen, const Machine& m, const DisplayChanges& changes,
                           const WaitRequest& wait) {
  pending_.Add(changes);
  PaceClock::time_point now = PaceClock::now();
  PaceClock::time_point deadline = pacer_.Deadline(now, wait.from, wait.until);
  // Inside the stretch the program may run ahead through: nothing it does there can be seen
  // before the stretch's present, so there is nothing to wait for.
  if (!wait.untilKey && deadline <= aheadUntil_) return wait.until;
  for (;;) {
    screen.TakeInput();
    if (m.quitRequested) {
      return wait.untilKey ? pacer_.ProgramTimeAt(PaceClock::now(), wait.from) : wait.until;
    }
    now = PaceClock::now();
    // Restarted while it slept: the wait ends as laid afresh from now.
    if (!pacer_.laid()) deadline = pacer_.Deadline(now, wait.from, wait.until);
    const PaceClock::duration stretch = screen.Stretch();
    if (wait.untilKey) {
      if (KeyWaiting()) {
        aheadUntil_ = now;
        return pacer_.ProgramTimeAt(now, wait.from);
      }
    } else if (now >= aheadUntil_ - screen.Slack() && deadline <= now + stretch) {
      // The wall clock has caught up: the next stretch begins, with the keys taken in just now.
      aheadUntil_ = now + stretch;
      return wait.until;
    }
    // The stretch is used up: show what it did, then sleep until the wall clock catches up.
    PresentIfDue(screen, m, now);
    now = PaceClock::now();
    PaceClock::time_point wake =
        wait.untilKey ? now + screen.KeyWaitSlice() : std::max(aheadUntil_, deadline - stretch);
    if (screen.NeedsPresent(pending_)) wake = std::min(wake, nextPresent_);
    screen.SleepUntil(wake, wait.untilKey);
  }
}
