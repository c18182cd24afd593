// The run-ahead pacing on the real clock.
#include "kit/run_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

namespace {

using std::chrono::milliseconds;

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
