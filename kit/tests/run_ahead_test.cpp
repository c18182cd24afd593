// The program's clock laid onto the wall clock, on a made-up wall clock; the run-ahead pacing on
// the real one.
#include "kit/run_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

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

// The run-ahead pacing on the real clock, with a screen that counts what it is asked to do and
// sleeps as asked. The bounds tell one sleep and one present a refresh from a wake for every
// wait, and leave room for a loaded machine (sleeping late only makes the stretches longer).
class CountingScreen : public PacedScreen {
 public:
  void TakeInput() override { ++looks; }
  PaceClock::duration Refresh() const override { return milliseconds(20); }
  PaceClock::duration Stretch() const override { return stretch; }
  PaceClock::duration KeyWaitSlice() const override { return milliseconds(50); }
  PaceClock::duration PresentInterval() const override { return interval; }
  bool PresentAtOnce(const DisplayChanges&) override { return std::exchange(atOnce, false); }
  bool NeedsPresent(const DisplayChanges& pending) const override { return pending.any(); }
  void Present(const Machine&, const DisplayChanges&) override { ++presents; }
  void SleepUntil(PaceClock::time_point wake, bool) override {
    ++sleeps;
    // Shown again while the program sleeps: the page restarts the pacing and wakes it.
    if (restartInSleep != nullptr) {
      std::exchange(restartInSleep, nullptr)->Restart();
      return;
    }
    std::this_thread::sleep_until(wake);
  }

  PaceClock::duration stretch = milliseconds(20);
  PaceClock::duration interval = milliseconds(20);
  bool atOnce = false;
  RunAhead* restartInSleep = nullptr;
  int looks = 0, sleeps = 0, presents = 0;
};

class RunAheadTest : public ::testing::Test {
 protected:
  // Polls of 2 ms, each changing a pixel, for `ms` of the program's time.
  void Poll(int ms) {
    for (int i = 0; i < ms / 2; ++i) {
      DisplayChanges c;
      c.Mark({i % 640, 0, i % 640 + 1, 1});
      const ProgramTime until = time + milliseconds(2);
      EXPECT_EQ(pacing.Wait(screen, *machine, c, {.from = time, .until = until, .poll = true}),
                until);
      time = until;
    }
  }
  double Elapsed(PaceClock::time_point since) const {
    return std::chrono::duration<double>(PaceClock::now() - since).count();
  }

  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  CountingScreen screen;
  RunAhead pacing;
  ProgramTime time{};
};

TEST_F(RunAheadTest, OneLookOneSleepAndOnePresentARefresh) {
  const PaceClock::time_point start = PaceClock::now();
  Poll(500);
  // 250 waits over half a second: 25 refreshes, not a wake for each wait.
  EXPECT_GE(Elapsed(start), 0.5 - 0.02 - 0.002);
  EXPECT_GE(screen.sleeps, 3);
  EXPECT_LE(screen.sleeps, 27);
  // A look at the input before each sleep and one after it.
  EXPECT_LE(screen.looks, 2 * screen.sleeps + 2);
  EXPECT_LE(screen.presents, screen.sleeps + 1);
  EXPECT_GE(screen.presents, 3);
}

TEST_F(RunAheadTest, AnIntervalOfTwoRefreshesPresentsHalfAsOftenButATypedKeyAtOnce) {
  screen.interval = milliseconds(40);
  Poll(500);
  EXPECT_LE(screen.presents, 14);
  EXPECT_GE(screen.presents, 2);
  // Off the grid, a present asked for at once comes at the end of the stretch it was asked in.
  // (The interval is a second from here, so that no present of the grid falls into these
  // stretches however late a loaded machine wakes the test.)
  screen.interval = milliseconds(1000);
  Poll(40);
  const int before = screen.presents;
  Poll(22);
  EXPECT_EQ(screen.presents, before);
  screen.atOnce = true;
  Poll(22);
  EXPECT_EQ(screen.presents, before + 1);
}

TEST_F(RunAheadTest, ARestartGoesOnFromNowInsteadOfWaitingForTheWallClock) {
  // Hidden: the program runs half a second ahead without a sleep.
  screen.stretch = milliseconds(500);
  Poll(20);
  const PaceClock::time_point ahead = PaceClock::now();
  Poll(400);
  EXPECT_LT(Elapsed(ahead), 0.3);
  // Shown again during the next sleep: without the restart the next polls would wait for the
  // wall clock to catch up with the stretch; after it they take their own time.
  screen.stretch = milliseconds(20);
  screen.restartInSleep = &pacing;
  const PaceClock::time_point shown = PaceClock::now();
  Poll(200);
  EXPECT_EQ(screen.restartInSleep, nullptr);
  // The 80 ms left of the stretch run at once, the 120 ms after the restart on the wall clock.
  EXPECT_LT(Elapsed(shown), 0.4);
  EXPECT_GE(Elapsed(shown), 0.12 - 0.02 - 0.002);
}

}  // namespace
