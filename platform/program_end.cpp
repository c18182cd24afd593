// The program's end: EndProgram, a front-end's quit request honoured on the program's own path,
// and the run that catches the end.
#include "platform/private/output_file.h"
#include "platform/private/state.h"
#include "platform/run.h"

void RequestQuit() {
  MachineState().quitRequested = true;
}

void EndOnQuitRequest() {
  const Machine& m = MachineState();
  if (m.ended) return;
  // After a failed save the program can only end with its failure status.
  EndProgram(m.fileFailed ? 1 : 0);
}

void EndProgram(int status) {
  Machine& m = MachineState();
  if (m.ended) throw ProgramEnd{m.endStatus};
  m.ended = true;
  m.endStatus = status;
  CloseOutputFileSilently();
  // The program always starts in the text mode; any other mode is left for it.
  if (m.mode != DisplayMode::kText) EnterTextMode();
  CurrentObserver().OnEnd(status);
  CurrentHost().End(m, TakeChanges(), status);
  throw ProgramEnd{status};
}

namespace {

int Run(Host& host, void (*program)(), const PlatformState* start) {
  struct Restore {
    ~Restore() { SetCurrentHost(nullptr); }
  } restore;
  SetCurrentHost(&host);
  if (start != nullptr) {
    RestorePlatformState(*start);
  } else {
    ResetMachine();
  }
  try {
    program();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  // The program never returns on its own; if it does, it ends like EndProgram(0).
  try {
    EndProgram(0);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace

int RunOnMachine(Host& host, void (*program)()) {
  return Run(host, program, nullptr);
}

int RunOnMachineFrom(const PlatformState& start, Host& host, void (*program)()) {
  return Run(host, program, &start);
}
