// The desktop front-end on the real clock, with SDL's dummy video driver (a window in memory, no
// display and no graphics library needed): it lets the wall clock catch up with the program's by
// sleeping, never by spinning, and a close becomes the program's own end. The exact paces are the
// platform's and are tested on the program's clock; here the bounds only tell sleeping from
// spinning and from not waiting at all.
#include "desktop/desktop_frontend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "platform/services.h"
#include "platform/testing.h"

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

TEST_F(FrontendPacing, PollsAndFadeStepsWaitOnTheWallClockBySleeping) {
  EnterGraphicsMode();
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(PollKey(), "");
    SetPixel(i, 10, 7);  // something to present now and then
  }
  for (int i = 0; i < 25; ++i) SetPaletteEntry(14, {static_cast<std::uint8_t>(i), 0, 0});
  // 100 polls of 2 ms and 25 palette changes of 4 ms, and the one change before them.
  const double elapsed = Seconds(start);
  EXPECT_GE(elapsed, 0.298);
  EXPECT_LT(elapsed, 1.5);
  // Waiting is sleeping: far less processor time than time passed.
  EXPECT_LT(CpuSeconds() - cpu, 0.25 * elapsed);
}

TEST_F(FrontendPacing, TicksWaitForTheTimersEdges) {
  EnterPictureMode();
  const auto start = Clock::now();
  for (int i = 0; i < 10; ++i) WaitTick();
  // Ten edges of the 18.2065 Hz timer from the program's start.
  EXPECT_GE(Seconds(start), 10 * 65536.0 / 1193182.0 - 0.002);
  EXPECT_LT(Seconds(start), 2.0);
}

TEST_F(FrontendPacing, AKeyWaitSleepsUntilAKeyComes) {
  EnterPictureMode();
  EXPECT_EQ(PollKey(), "");  // the first empty poll
  // Nothing happens after it, so the next poll waits for the key typed in 150 ms.
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = '2';
    SDL_PushEvent(&text);
  });
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  const std::string key = PollKey();
  const double waited = Seconds(start);
  typist.join();
  EXPECT_EQ(key, "2");
  EXPECT_GE(waited, 0.14);
  EXPECT_LT(CpuSeconds() - cpu, 0.25 * waited);
  // The program's clock went on with the wall clock while it waited.
  EXPECT_GE(TheMachine().time, std::chrono::milliseconds(140));
}

TEST_F(FrontendPacing, ClosingTheWindowEndsTheProgramOnItsOwnPath) {
  for (const bool failedSave : {false, true}) {
    SCOPED_TRACE(failedSave ? "after a failed save" : "at the form");
    ResetMachine();
    EnterGraphicsMode();
    MachineState().fileFailed = failedSave;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    try {
      PollKey();
      FAIL() << "the poll returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, failedSave ? 1 : 0);
    }
    EXPECT_EQ(TheMachine().mode, DisplayMode::kText);
  }
}

}  // namespace
