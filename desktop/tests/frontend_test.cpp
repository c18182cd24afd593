// The desktop front-end's pacing on the real clock, with SDL's dummy video driver (a window in
// memory, no display and no graphics library needed): 500 polls a second at the key wait, 4 ms a
// palette change of a fade, the timer tick, late steps caught up, and sleeping rather than spinning
// while it waits.
#include "desktop/desktop_frontend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "platform/services.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of this process, user and system.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class FrontendPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(StartVideo("dummy", error)) << error;
    frontend_ = std::make_unique<DesktopFrontend>();
    ASSERT_TRUE(frontend_->Open(error)) << error;
    SetCurrentFrontend(frontend_.get());
    ResetMachine();
  }
  void TearDown() override {
    SetCurrentFrontend(nullptr);
    frontend_.reset();
    StopVideo();
  }
  std::unique_ptr<DesktopFrontend> frontend_;
};

TEST_F(FrontendPacing, TheKeyWaitPollsFiveHundredTimesASecondAndSleeps) {
  EnterGraphicsMode();
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  for (int i = 0; i < 250; ++i) {
    EXPECT_EQ(PollKey(), "");
    SetPixel(i, 10, 7);  // something to present now and then
  }
  // Never sooner than the deadlines; later only by what a busy machine adds to the last sleep.
  const double elapsed = Seconds(start);
  EXPECT_GE(elapsed, 0.498);
  EXPECT_LT(elapsed, 0.56);
  // Waiting is sleeping: far less processor time than time passed.
  EXPECT_LT(CpuSeconds() - cpu, 0.25 * elapsed);
}

TEST_F(FrontendPacing, ALateStepIsCaughtUp) {
  EnterGraphicsMode();
  const auto start = Clock::now();
  for (int i = 0; i < 250; ++i) {
    PollKey();
    if (i == 100) std::this_thread::sleep_for(std::chrono::milliseconds(80));  // a slow step
  }
  // Without catching up the run would take 0.58 s.
  EXPECT_GE(Seconds(start), 0.498);
  EXPECT_LT(Seconds(start), 0.56);
}

TEST_F(FrontendPacing, AFadeOf133PaletteChangesTakesAboutHalfASecond) {
  EnterGraphicsMode();
  const auto start = Clock::now();
  for (int i = 0; i < 133; ++i) SetPaletteEntry(14, {static_cast<std::uint8_t>(i % 64), 0, 0});
  EXPECT_GE(Seconds(start), 0.530);
  EXPECT_LT(Seconds(start), 0.59);
}

TEST_F(FrontendPacing, TicksComeAt18Point2065Hz) {
  EnterPictureMode();
  WaitTick();
  const auto start = Clock::now();
  for (int i = 0; i < 18; ++i) WaitTick();
  // n waits last between n - 1 and n tick periods (65536 / 1193182 s).
  constexpr double kPeriod = 65536.0 / 1193182.0;
  EXPECT_GE(Seconds(start), 17 * kPeriod);
  EXPECT_LT(Seconds(start), 18 * kPeriod + 0.03);
}

TEST_F(FrontendPacing, TheRolePromptSleepsUntilAKeyComes) {
  EnterPictureMode();
  auto start = Clock::now();
  const double cpu = CpuSeconds();
  EXPECT_EQ(PollKey(), "");
  const double waited = Seconds(start);
  EXPECT_GE(waited, 0.09);
  EXPECT_LT(CpuSeconds() - cpu, 0.5 * waited);
  // A key typed ahead is delivered without waiting.
  PushKey("2");
  start = Clock::now();
  EXPECT_EQ(PollKey(), "2");
  EXPECT_LT(Seconds(start), 0.02);
}

TEST_F(FrontendPacing, ClosingTheWindowEndsTheProgramWithStatusZero) {
  EnterGraphicsMode();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    PollKey();
    FAIL() << "the poll returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(TheMachine().mode, DisplayMode::kText);
}

}  // namespace
