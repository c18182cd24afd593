// What a front-end on the wall clock does for the run-ahead pacing (kit/run_ahead.h): take in
// input, present, sleep.
#pragma once

#include "kit/wall_pacer.h"
#include "platform/machine.h"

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
