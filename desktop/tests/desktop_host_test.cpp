// The desktop front-end on the real clock, with SDL's dummy video driver (a window in memory, no
// display and no graphics library needed), started as from a desktop menu (no terminal): it lets
// the wall clock catch up with the program's by sleeping, never by spinning, a close becomes the
// program's own end, and a finished program's last screen stays until a key. The exact paces are
// the platform's and are tested on the program's clock; here the bounds only tell sleeping from
// spinning and from not waiting at all.
#include "desktop/desktop_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/terminal_text.h"
#include "output/application_file.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "tests/support/recording_host.h"
#include "tests/support/replay_support.h"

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

SDL_Event KeyDown(SDL_Scancode scancode, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = scancode;
  e.key.repeat = repeat;
  return e;
}

// Pushes each event after its delay from the start, from a thread of its own.
class Typist {
 public:
  explicit Typist(std::vector<std::pair<int, SDL_Event>> events)
      : thread_([events = std::move(events)] {
          const auto start = Clock::now();
          for (const auto& [ms, event] : events) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            SDL_Event e = event;
            SDL_PushEvent(&e);
          }
        }) {}
  ~Typist() { thread_.join(); }

 private:
  std::thread thread_;
};

class HostPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(StartVideo("dummy", error)) << error;
    host_ = std::make_unique<DesktopHost>(false);
    ASSERT_TRUE(host_->Open(error)) << error;
    SetCurrentHost(host_.get());
    ResetMachine();
  }
  void TearDown() override {
    SetCurrentHost(nullptr);
    host_.reset();
    StopVideo();
  }
  std::unique_ptr<DesktopHost> host_;
};

// How far the program runs ahead of a window that is not shown.
constexpr double kStretch = std::chrono::duration<double>(DesktopHost::kHiddenStretch).count();

TEST_F(HostPacing, PollsAndFadeStepsWaitOnTheWallClockBySleeping) {
  EnterGraphicsMode();
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(PollKey(), "");
    SetPixel(i, 10, 7);  // something to present now and then
  }
  for (int i = 0; i < 25; ++i) SetPaletteEntry(14, {static_cast<std::uint8_t>(i), 0, 0});
  // 100 polls of 2 ms and 25 palette changes of 4 ms: 0.3 s, of which the program may have run
  // one stretch ahead (the window here is never shown).
  const double elapsed = Seconds(start);
  EXPECT_GE(elapsed, 0.3 - kStretch - 0.002);
  EXPECT_LT(elapsed, 1.5);
  // Waiting is sleeping: a spinning wait would take the whole time, even on a busy machine.
  EXPECT_LT(CpuSeconds() - cpu, 0.5 * elapsed);
}

TEST_F(HostPacing, TicksWaitForTheTimersEdges) {
  EnterPictureMode();
  const auto start = Clock::now();
  for (int i = 0; i < 10; ++i) WaitTick();
  // Ten edges of the 18.2065 Hz timer from the program's start, less the stretch it ran ahead.
  EXPECT_GE(Seconds(start), 10 * 65536.0 / 1193182.0 - kStretch - 0.002);
  EXPECT_LT(Seconds(start), 2.0);
}

TEST_F(HostPacing, AKeyWaitSleepsUntilAKeyComes) {
  EnterPictureMode();
  EXPECT_EQ(PollKey(), "");  // the first empty poll
  // Nothing happens after it, so the next poll waits for the key typed in 400 ms.
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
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
  EXPECT_GE(waited, 0.39);
  EXPECT_LT(CpuSeconds() - cpu, 0.5 * waited);
  // The program's clock went on with the wall clock while it waited.
  EXPECT_GE(TheMachine().time, std::chrono::milliseconds(390));
}

TEST_F(HostPacing, ClosingTheWindowEndsTheProgramOnItsOwnPath) {
  for (const bool failedSave : {false, true}) {
    SCOPED_TRACE(failedSave ? "after a failed save" : "at the form");
    ResetMachine();
    EnterGraphicsMode();
    MachineState().fileFailed = failedSave;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(EndStatusOf([] { PollKey(); }), failedSave ? 1 : 0);
    EXPECT_EQ(TheMachine().mode, DisplayMode::kText);
  }
}

// The program's end as the farewell leaves it: a line on the text screen.
void EndOnTheTextScreen(const char* line) {
  EnterTextMode();
  ClearScreen();
  if (line != nullptr) PutLine(line);
  EndStatusOf([] { EndProgram(0); });
}

using FinishedWindow = HostPacing;

TEST_F(FinishedWindow, TheLastScreenStaysUntilAFreshKeyPress) {
  EndOnTheTextScreen("Thank you for joining the KWO team!");
  // Typed before the screen could be read: not the key that closes it.
  SDL_Event early = KeyDown(SDL_SCANCODE_X);
  SDL_PushEvent(&early);
  SDL_Event release = KeyDown(SDL_SCANCODE_F10);
  release.type = SDL_KEYUP;
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  {
    Typist typist({{100, release},
                   {120, KeyDown(SDL_SCANCODE_LSHIFT)},
                   {140, KeyDown(SDL_SCANCODE_Y, 1)},
                   {1000, KeyDown(SDL_SCANCODE_SPACE)}});
    host_->StayOpenAfterEnd();
  }
  const double waited = Seconds(start);
  EXPECT_GE(waited, 0.99);
  EXPECT_LT(waited, 2.0);
  EXPECT_LT(CpuSeconds() - cpu, 0.5 * waited);
  EXPECT_EQ(host_->FinishedTitle(),
            "Kwomara Application Generator (finished, press a key to close)");
}

TEST_F(FinishedWindow, AClosedWindowEndsTheWaitAndAnEmptyScreenNeverWaits) {
  EndOnTheTextScreen("Exiting...");
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  auto start = Clock::now();
  {
    Typist typist({{150, quit}});
    host_->StayOpenAfterEnd();
  }
  EXPECT_GE(Seconds(start), 0.14);

  // Esc at the role prompt leaves nothing on the screen: the window closes at once.
  ResetMachine();
  auto empty = std::make_unique<DesktopHost>(false);
  SetCurrentHost(empty.get());
  EndOnTheTextScreen(nullptr);
  start = Clock::now();
  empty->StayOpenAfterEnd();
  EXPECT_LT(Seconds(start), 0.05);
  SetCurrentHost(host_.get());
}

TEST_F(FinishedWindow, WhereKwoAppWentIsNamedInFullInTheTitleAndOnStandardError) {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("kwo_finished_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::string where = fs::canonical(dir).string() + "/KWO.APP";
  const std::string data = fs::canonical(dir).string() + "/data";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);

  // A good save: the title names the file.
  EnterGraphicsMode();
  EXPECT_EQ(EndStatusOf(SaveApplication), 0);
  const std::string saved = ReadBytes(dir / "KWO.APP");
  EXPECT_EQ(
      host_->FinishedTitle(),
      "Kwomara Application Generator (finished, press a key to close): " + where + " written");
  EXPECT_EQ(host_->FinishedScreen(), nullptr);

  // A failed one (a directory stands in the way): the message on standard error names the path,
  // the answers go to a recovery file named there and in the title, the key wait after the
  // message ends the program with status 1, and the window then shows what standard error said
  // until a fresh key press.
  ResetMachine();
  fs::remove(dir / "KWO.APP");
  fs::create_directory(dir / "KWO.APP");
  EnterGraphicsMode();
  SDL_Event key{};
  key.type = SDL_TEXTINPUT;
  key.text.text[0] = 'x';
  std::string errors;
  {
    StderrCapture capture(dir / "stderr.txt");
    Typist typist({{600, key}});
    EXPECT_EQ(EndStatusOf(SaveApplication), 1);
    errors = capture.Finish();
  }
  const std::vector<std::string> recovered = FileNames(data + "/kwoapp");
  ASSERT_EQ(recovered.size(), 1u);
  const std::string recovery = data + "/kwoapp/" + recovered[0];
  EXPECT_EQ(ReadBytes(recovery), saved);
  EXPECT_EQ(errors, where +
                        ": Path/File access error in module KWOAPP at SaveApplication "
                        "(creating KWO.APP)\n"
                        "kwoapp: the answers are in " +
                        recovery + "\n");
  EXPECT_EQ(host_->FinishedTitle(),
            "Kwomara Application Generator (finished, press a key to close): KWO.APP could not be "
            "written; the answers are in " +
                recovery);
  ASSERT_LE(recovery.size(), 80u);
  ASSERT_NE(host_->FinishedScreen(), nullptr);
  EXPECT_EQ(TextScreenTrimmed(*host_->FinishedScreen()),
            where +
                " could not be written:\n"
                "Path/File access error in module KWOAPP at SaveApplication (creating KWO.APP)\n"
                "\n"
                "The answers are saved in\n" +
                recovery + "\n");
  const auto start = Clock::now();
  {
    Typist typist({{200, KeyDown(SDL_SCANCODE_SPACE)}});
    host_->StayOpenAfterEnd();
  }
  EXPECT_GE(Seconds(start), 0.19);
  EXPECT_LT(Seconds(start), 2.0);

  ::unsetenv("XDG_DATA_HOME");
  fs::current_path(before);
  fs::remove_all(dir);
}

}  // namespace
