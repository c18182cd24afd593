// The program's clock laid onto the wall clock, on a made-up wall clock.
#include "kit/wall_pacer.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const PaceClock::time_point kT0{std::chrono::seconds(1000)};

ProgramTime Ms(int ms) {
  return milliseconds(ms);
}

TEST(WallPacer, DeadlinesFollowTheProgramClockSoWaitsDoNotDrift) {
  WallPacer pacer;
  EXPECT_EQ(pacer.Deadline(kT0, Ms(0), Ms(2)), kT0 + milliseconds(2));
  // Waking half a millisecond late does not push the schedule back.
  EXPECT_EQ(pacer.Deadline(kT0 + microseconds(2500), Ms(2), Ms(4)), kT0 + milliseconds(4));
  // A fade's palette change of 4 ms on the same schedule.
  EXPECT_EQ(pacer.Deadline(kT0 + milliseconds(4), Ms(4), Ms(8)), kT0 + milliseconds(8));
  // Five hundred polls, each woken late: one second on the wall as on the program's clock.
  PaceClock::time_point deadline;
  for (int i = 0; i < 500; ++i) {
    deadline = pacer.Deadline(deadline + microseconds(700), Ms(8 + 2 * i), Ms(10 + 2 * i));
  }
  EXPECT_EQ(deadline, kT0 + milliseconds(1008));
}

TEST(WallPacer, LateStepsAreCaughtUpButALongStallStartsAfresh) {
  WallPacer pacer;
  pacer.Deadline(kT0, Ms(0), Ms(2));
  // 10 ms late: the missed steps are due at once, one after the other, without waiting.
  EXPECT_EQ(pacer.Deadline(kT0 + milliseconds(12), Ms(2), Ms(4)), kT0 + milliseconds(4));
  EXPECT_EQ(pacer.Deadline(kT0 + milliseconds(12), Ms(4), Ms(6)), kT0 + milliseconds(6));
  // Stalled for half a second: no burst of 250 steps, the program's time is laid afresh.
  EXPECT_EQ(pacer.Deadline(kT0 + milliseconds(512), Ms(6), Ms(8)), kT0 + milliseconds(514));
}

TEST(WallPacer, AKeyWaitLastsAsLongAsTheWallClockSays) {
  WallPacer pacer;
  EXPECT_EQ(pacer.ProgramTimeAt(kT0, Ms(7)), Ms(7));  // nothing laid yet
  pacer.Deadline(kT0, Ms(100), Ms(100));
  EXPECT_EQ(pacer.ProgramTimeAt(kT0 + milliseconds(2500), Ms(100)), Ms(2600));
  // Never before the wait began.
  EXPECT_EQ(pacer.ProgramTimeAt(kT0 - milliseconds(5), Ms(100)), Ms(100));
  // The poll after it is due 2 ms later on the wall, not in a burst.
  EXPECT_EQ(pacer.Deadline(kT0 + milliseconds(2500), Ms(2600), Ms(2602)), kT0 + milliseconds(2502));
}

}  // namespace
