// The pacing the front-ends on the wall clock share: nothing the program does can be seen before
// the next refresh, so it runs a refresh ahead (the keys that came taken in first), what that
// stretch did is presented once, and the front-end sleeps once.
#pragma once

#include "kit/paced_screen.h"
#include "kit/wall_pacer.h"
#include "platform/host.h"
#include "platform/machine.h"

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
