// The desktop program's own work: one second of the idle form (500 polls, each followed by a
// trail step, and 60 frames made ready for the display), presenting one refresh's worth of trail
// steps and one step of a field's fade, writing one text cell.
#ifdef KWO_DESKTOP_BENCH
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "desktop/frame.h"
#include "desktop/presenter.h"
#include "form/questionnaire.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/form_at_key_wait.h"
#include "tests/support/recording_host.h"

namespace {

class QuietHost : public TestHost {
 public:
  void BeforePoll() override {}
  TimeOfDay ReadTimeOfDay() override { return {21, 15, 30, 42}; }
  // Keeps the changes handed over at waits for the next present.
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override {
    handed.Add(changes);
    return TestHost::Wait(m, changes, wait);
  }
  // Everything changed since the last call.
  DisplayChanges Take() {
    handed.Add(TakeChanges());
    return std::exchange(handed, DisplayChanges{});
  }
  DisplayChanges handed;
};

// The form screen as the key wait finds it: frame, first field revealed, a trail of 1000 steps.
void SetUpForm(QuietHost& host) {
  EnterFormKeyWait(host, 2);
  DrawField(1);
  for (int i = 0; i < 1000; ++i) TrailStep();
}

// One iteration is one second of the idle form; its time as a share of a second is the share of
// one core it takes.
void BM_IdleFormSecond(benchmark::State& state) {
  QuietHost host;
  SetUpForm(host);
  ScreenImage image;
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
  SetCurrentHost(nullptr);
}
BENCHMARK(BM_IdleFormSecond)->Unit(benchmark::kMillisecond);

// Presenting in an offscreen window of the default size, 1280x960, so that no display is needed:
// the changes converted, scaled into the window's pixels (or, asked for acceleration, uploaded
// and scaled by a renderer) and presented. Each iteration makes the changes first: `steps` calls
// of `change`.
template <typename Prepare, typename Change>
void PresentChanges(benchmark::State& state, bool accelerated, Prepare prepare, int steps,
                    Change change) {
  if (accelerated) setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
  std::string error;
  if (!StartVideo("offscreen", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    QuietHost host;
    SetUpForm(host);
    Presenter presenter;
    if (!presenter.Open(error)) {
      state.SkipWithError(error.c_str());
    } else {
      for (Uint32 id = 1; id < 10000; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_SetWindowSize(w, 1280, 960);
      }
      prepare();
      presenter.Show();
      SDL_PumpEvents();
      presenter.Present(TheMachine(), host.Take());
      const std::clock_t cpuStart = std::clock();
      for (auto _ : state) {
        for (int i = 0; i < steps; ++i) change();
        presenter.Present(TheMachine(), host.Take());
      }
      const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
      state.counters["cpu_us"] = 1e6 * cpuSeconds / static_cast<double>(state.iterations());
      state.counters["window_pixels"] = presenter.usesWindowPixels() ? 1 : 0;
    }
    SetCurrentHost(nullptr);
  }
  StopVideo();
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
}

// A refresh of the idle form: the changes of 8 trail steps (500 a second at 60 presents).
void BM_PresentTrailRefresh(benchmark::State& state) {
  PresentChanges(
      state, state.range(0) != 0, [] {}, 8, TrailStep);
}
BENCHMARK(BM_PresentTrailRefresh)
    ->ArgName("accelerated")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// A step of a field's fade: attribute 14 one level brighter, then the two trail steps that pace it.
void BM_PresentFadeStep(benchmark::State& state) {
  // The second field drawn in 14, as its fade begins.
  const auto prepare = [] {
    const FormField& f = FieldTable[2];
    SetForeground(14);
    MoveCursor(f.row, 1);
    PutText(f.label);
    MoveCursor(f.row, f.column);
    PutText("[" + std::string(static_cast<std::size_t>(f.width), '\xFA') + "]");
  };
  int level = 0;
  PresentChanges(state, state.range(0) != 0, prepare, 1, [&level] {
    level = (level + 1) % 64;
    SetPaletteEntry(14, {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                         static_cast<std::uint8_t>(level)});
    TrailStep();
    TrailStep();
  });
}
BENCHMARK(BM_PresentFadeStep)
    ->ArgName("accelerated")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Writing one 8x16 text cell on the graphics screen.
// One cell written: a new character each time round the row, so that every write paints; or the
// same character again, as the form's redraws mostly are, which leaves the cell alone.
void PutTextCell(benchmark::State& state, bool same) {
  QuietHost host;
  SetCurrentHost(&host);
  ResetMachine();
  EnterGraphicsMode();
  int column = 1;
  const char* glyphs[2] = {"\xB2", "\xB1"};
  int lap = 0;
  for (auto _ : state) {
    MoveCursor(10, column);
    PutText(glyphs[lap]);
    column = column % 80 + 1;
    if (column == 1 && !same) lap ^= 1;
  }
  benchmark::DoNotOptimize(TheMachine().pixels[9 * 16 * 640]);
  SetCurrentHost(nullptr);
}
void BM_PutTextCell(benchmark::State& state) {
  PutTextCell(state, false);
}
BENCHMARK(BM_PutTextCell);
void BM_PutTextSameCell(benchmark::State& state) {
  PutTextCell(state, true);
}
BENCHMARK(BM_PutTextSameCell);

}  // namespace
#endif
