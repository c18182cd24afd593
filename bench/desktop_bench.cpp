// The desktop program's own work: one second of the idle form (500 polls, each followed by a
// trail step, and 60 frames made ready for the display), presenting one frame, writing one text
// cell.
#ifdef KWO_DESKTOP_BENCH
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "desktop/frame.h"
#include "desktop/presenter.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/recording_frontend.h"

namespace {

class QuietFrontend : public TestFrontend {
 public:
  void BeforePoll() override {}
  TimeOfDay ReadTimeOfDay() override { return {21, 15, 30, 42}; }
};

// The form screen as the key wait finds it: frame, first field revealed, a trail of 1000 steps.
void SetUpForm(QuietFrontend& frontend) {
  SetCurrentFrontend(&frontend);
  ResetMachine();
  ResetProgramState();
  SeedRandomFromClock();
  TrailInit();
  EnterGraphicsMode();
  SetPaletteEntry(14, {0, 0, 0});
  LoadQuestionnaire(2);
  DrawFrame();
  DrawField(1);
  for (int i = 0; i < 1000; ++i) TrailStep();
}

// One iteration is one second of the idle form; its time as a share of a second is the share of
// one core it takes.
void BM_IdleFormSecond(benchmark::State& state) {
  QuietFrontend frontend;
  SetUpForm(frontend);
  FrameImage image;
  image.Update(TheMachine(), TakeChanges());
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    int polls = 0;
    for (int frame = 1; frame <= 60; ++frame) {
      for (; polls < frame * 500 / 60; ++polls) {
        benchmark::DoNotOptimize(PollKey());
        TrailStep();
      }
      benchmark::DoNotOptimize(image.Update(TheMachine(), TakeChanges()));
    }
  }
  // Processor seconds per simulated second, in percent of one core.
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["core_percent"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
  SetCurrentFrontend(nullptr);
}
BENCHMARK(BM_IdleFormSecond)->Unit(benchmark::kMillisecond);

// Presenting one frame of the idle form (the changes of 8 trail steps converted, uploaded,
// enlarged and presented) in an offscreen window, so that no display is needed.
void BM_PresentFrame(benchmark::State& state) {
  std::string error;
  if (!StartVideo("offscreen", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    QuietFrontend frontend;
    SetUpForm(frontend);
    Presenter presenter;
    if (!presenter.Open(error)) {
      state.SkipWithError(error.c_str());
    } else {
      presenter.Show();
      presenter.Present(TheMachine(), TakeChanges());
      for (auto _ : state) {
        for (int i = 0; i < 8; ++i) TrailStep();
        presenter.Present(TheMachine(), TakeChanges());
      }
    }
    SetCurrentFrontend(nullptr);
  }
  StopVideo();
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

// Writing one 8x16 text cell on the graphics screen.
void BM_PutTextCell(benchmark::State& state) {
  QuietFrontend frontend;
  SetCurrentFrontend(&frontend);
  ResetMachine();
  EnterGraphicsMode();
  int column = 1;
  for (auto _ : state) {
    MoveCursor(10, column);
    PutText("\xB2");
    column = column % 80 + 1;
  }
  benchmark::DoNotOptimize(TheMachine().pixels[9 * 16 * 640]);
  SetCurrentFrontend(nullptr);
}
BENCHMARK(BM_PutTextCell);

}  // namespace
#endif
