#include "desktop/pacing.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const PaceClock::time_point t0{std::chrono::seconds(1000)};

TEST(StepPacer, DeadlinesAreAbsoluteSoWaitsDoNotDrift) {
  StepPacer pacer;
  EXPECT_EQ(pacer.Book(t0, milliseconds(2)), t0 + milliseconds(2));
  // Waking half a millisecond late does not push the schedule back.
  EXPECT_EQ(pacer.Book(t0 + microseconds(2500), milliseconds(2)), t0 + milliseconds(4));
  // A fade's palette change is a step of 4 ms on the same schedule.
  EXPECT_EQ(pacer.Book(t0 + milliseconds(4), milliseconds(4)), t0 + milliseconds(8));
}

TEST(StepPacer, FiveHundredPollsTakeOneSecond) {
  StepPacer pacer;
  PaceClock::time_point now = t0, deadline;
  for (int i = 0; i < 500; ++i) {
    deadline = pacer.Book(now, milliseconds(2));
    now = deadline + microseconds(700);  // each wake comes late; the next is due sooner
  }
  EXPECT_EQ(deadline, t0 + std::chrono::seconds(1));
}

TEST(StepPacer, LateStepsAreCaughtUpButALongStallStartsAfresh) {
  StepPacer pacer;
  pacer.Book(t0, milliseconds(2));
  // 10 ms late: the missed steps are due at once, one after the other, without waiting.
  EXPECT_EQ(pacer.Book(t0 + milliseconds(12), milliseconds(2)), t0 + milliseconds(4));
  EXPECT_EQ(pacer.Book(t0 + milliseconds(12), milliseconds(2)), t0 + milliseconds(6));
  // Stalled for half a second: no burst of 250 steps, the schedule restarts from now.
  EXPECT_EQ(pacer.Book(t0 + milliseconds(512), milliseconds(2)), t0 + milliseconds(514));
  // After a mode change nothing that ran before sets the pace.
  pacer.Restart();
  EXPECT_EQ(pacer.Book(t0 + milliseconds(515), milliseconds(2)), t0 + milliseconds(517));
}

TEST(TickClock, EdgesAt18Point2065HzFromTheStart) {
  const TickClock ticks(t0);
  // 65536 / 1193182 s = 54925.4 microseconds.
  const auto first = ticks.NextEdge(t0);
  using Micros = std::chrono::duration<double, std::micro>;
  EXPECT_NEAR(Micros(first - t0).count(), 54925.4, 0.1);
  // Exactly at an edge, the next edge is the one after it.
  const auto second = ticks.NextEdge(first);
  EXPECT_NEAR(Micros(second - t0).count(), 109850.8, 0.1);
  EXPECT_EQ(ticks.NextEdge(first - nanoseconds(1)), first);
  // 294 ticks, an intro's worth: 16.148 s, whatever the waits in between.
  auto edge = t0;
  for (int i = 0; i < 294; ++i) edge = ticks.NextEdge(edge + milliseconds(i % 3 == 0 ? 20 : 0));
  EXPECT_NEAR(std::chrono::duration<double>(edge - t0).count(), 294 * 65536.0 / 1193182.0, 1e-6);
}

}  // namespace
