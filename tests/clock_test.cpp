// The program's clock: each service that takes time advances it by what that took on the PC, so
// every pace of the program is exact here, without a real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "intro/intro.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/form_at_key_wait.h"
#include "tests/support/recording_host.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr double kTickSeconds = 65536.0 / 1193182.0;

double Seconds(ProgramTime t) {
  return std::chrono::duration<double>(t).count();
}

struct StopAtPoll {};

// Stops the run at the first poll, noting the program's clock and the ticks so far.
class FirstPoll : public TestHost {
 public:
  void BeforePoll() override {
    timeAtPoll = TheMachine().time;
    throw StopAtPoll{};
  }
  void OnTick() override { ++ticks; }
  ProgramTime timeAtPoll{};
  int ticks = 0;
};

TEST(ProgramClock, TheIntroRunsItsTicksOnTheTimersEdges) {
  FirstPoll host;
  try {
    RunProgram(host);
  } catch (const StopAtPoll&) {
  }
  // Holds of 40, 54 and 36 ticks, a glint of 100 and a fade of 63: 293 ticks, about 16.1 s.
  EXPECT_EQ(host.ticks, 293);
  EXPECT_NEAR(Seconds(host.timeAtPoll), 293 * kTickSeconds, 1e-9);
  EXPECT_NEAR(Seconds(host.timeAtPoll), 16.09, 0.01);
}

TEST(ProgramClock, TicksComeOnTheEdgesWhateverTheWaitsBetweenThem) {
  MachineTest machine;
  EnterPictureMode();
  WaitTick();
  EXPECT_NEAR(Seconds(TheMachine().time), kTickSeconds, 1e-9);
  // A poll in between (2 ms) does not shift the next edge.
  PollKey();
  WaitTick();
  EXPECT_NEAR(Seconds(TheMachine().time), 2 * kTickSeconds, 1e-9);
  // Exactly on an edge, the wait runs to the next one.
  for (int i = 0; i < 18; ++i) WaitTick();
  EXPECT_NEAR(Seconds(TheMachine().time), 20 * kTickSeconds, 1e-9);
}

TEST(ProgramClock, AFieldsFadeIs133PaletteChangesOf4Milliseconds) {
  MachineTest machine;
  EnterFormKeyWait(machine.host, 1);
  const ProgramTime before = TheMachine().time;
  DrawField(1);
  EXPECT_EQ(TheMachine().time - before, milliseconds(4 * 133));
  // Drawn again, a seen field takes no time at all.
  const ProgramTime after = TheMachine().time;
  DrawField(1);
  EXPECT_EQ(TheMachine().time, after);
  EXPECT_EQ(machine.host.keyWaits, 0);
}

TEST(ProgramClock, TheFormsKeyLoopPolls500TimesASecondAndNeverJustWaits) {
  ScheduledKeys host;
  EnterFormKeyWait(host, 1, true);
  host.keys = {{500, "\x1B"}};
  const ProgramTime before = TheMachine().time;
  const int status = EndStatusOf(EditForm);
  SetCurrentHost(nullptr);
  EXPECT_EQ(status, 0);
  // 500 polls, each with its trail step: one second; the trail keeps every poll a timed one.
  EXPECT_EQ(TheMachine().time - before, milliseconds(1000));
  EXPECT_EQ(host.keyWaits, 0);
}

TEST(ProgramClock, APollLoopThatDoesNothingElseWaitsForAKey) {
  ScheduledKeys host;
  SetCurrentHost(&host);
  ResetMachine();
  EnterPictureMode();
  host.keys = {{3, "5"}, {9, "2"}};
  // The first empty poll is a timed one; the next, with nothing done in between, waits for the
  // key at poll 3; after the beep for it, one timed empty poll, then a wait again.
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(host.keyWaits, 0);
  EXPECT_EQ(PollKey(), "5");
  EXPECT_EQ(host.keyWaits, 1);
  Beep();
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(host.keyWaits, 1);
  EXPECT_EQ(PollKey(), "2");
  EXPECT_EQ(host.keyWaits, 2);
  EXPECT_EQ(host.polls, 9);
  SetCurrentHost(nullptr);
}

TEST(ProgramClock, AQuitRequestEndsTheProgramAtItsNextServiceCall) {
  for (const bool failedSave : {false, true}) {
    SCOPED_TRACE(failedSave ? "after a failed save" : "in the form");
    MachineTest machine;
    EnterGraphicsMode();
    MachineState().fileFailed = failedSave;
    RequestQuit();
    const int status = EndStatusOf([] { SetPixel(1, 1, 7); });
    // The end is the program's own: the status its failure calls for, the text mode restored.
    EXPECT_EQ(status, failedSave ? 1 : 0);
    EXPECT_EQ(TheMachine().mode, DisplayMode::kText);
    EXPECT_EQ(GetPixel(1, 1), 0);  // nothing was drawn after the request
  }
}

}  // namespace
