// The page's reading of the form for its screen reader and its leave question, as it reads it
// at a key wait that follows a change: the focused field's question and answer, and whether any
// answers are typed. At the worst place for it: the last line of a continued question, every
// field drawn and only the last one answered, so that every row above is looked at.
#include <benchmark/benchmark.h>

#include <string>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/recording_host.h"
#include "web/screen_text.h"

namespace {

void BM_ReadFormText(benchmark::State& state) {
  TestHost host;
  SetCurrentHost(&host);
  ResetMachine();
  ResetProgramState();
  EnterGraphicsMode();
  LoadQuestionnaire(2);
  DrawFrame();
  for (int i = 1; i <= kFieldCount; ++i) DrawField(i);
  FieldTable[kFieldCount].answer = "x";
  DrawField(kFieldCount);
  const FormField& last = FieldTable[kFieldCount];
  SetForeground(15);
  MoveCursor(last.row, last.column + static_cast<int>(last.answer.size()) + 1);
  PutText("\xDB");
  const Machine& m = TheMachine();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScreenText(m, ""));
    benchmark::DoNotOptimize(AnswersTyped(m));
  }
  SetCurrentHost(nullptr);
}
BENCHMARK(BM_ReadFormText);

}  // namespace
