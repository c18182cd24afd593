// The cost of one trail step, which sets the pace of the key wait and of the first-focus fade.
#include <benchmark/benchmark.h>

#include "animation/trail.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {

class QuietHost : public TestHost {
 public:
  void BeforePoll() override {}
};

void BM_TrailStep(benchmark::State& state) {
  QuietHost host;
  SetCurrentHost(&host);
  ResetMachine();
  EnterGraphicsMode();
  TrailInit();
  for (auto _ : state) {
    TrailStep();
    benchmark::DoNotOptimize(TrailState.posX);
  }
  SetCurrentHost(nullptr);
}
BENCHMARK(BM_TrailStep);

}  // namespace
