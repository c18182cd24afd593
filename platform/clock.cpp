// The program's clock. Every service that takes time advances it by what that took on the PC
// (a key poll, a fade's palette change, a wait for the timer tick, a wait for a key), and the
// front-end is handed each wait to let the wall clock catch up with it, the way an emulator paces
// its machine by emulated time. Nothing here reads a real clock.
#include <algorithm>

#include "platform/private/state.h"

namespace {

// Wide enough for a tick count times the timer's divisor in nanoseconds.
__extension__ typedef __int128 Wide;

// The PC's system timer: 1,193,182 Hz divided by 65,536, counted from the program's start.
constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTimerDivisor = 65536;

// The time of tick edge n, rounded up to whole nanoseconds.
ProgramTime TickEdge(std::int64_t n) {
  const auto scaled = static_cast<Wide>(n) * kTimerDivisor * 1000000000;
  return ProgramTime(static_cast<std::int64_t>((scaled + kTimerHz - 1) / kTimerHz));
}

}  // namespace

ProgramTime NextTickEdge(ProgramTime t) {
  // The count of edges at or before t, then the first edge after it.
  const auto scaled = static_cast<Wide>(std::max<std::int64_t>(t.count(), 0)) * kTimerHz;
  auto n = static_cast<std::int64_t>(scaled / (static_cast<Wide>(kTimerDivisor) * 1000000000));
  while (TickEdge(n) <= t) ++n;
  return TickEdge(n);
}

void ResetClock() {
  MachineState().time = ProgramTime{};
}

void WaitOnHost(const WaitRequest& wait) {
  Machine& m = MachineState();
  // The front-end reads the changes where they lie (it only reads the machine while it waits),
  // and they are cleared once it has them.
  const ProgramTime end = CurrentHost().Wait(m, m.changes, wait);
  ClearChanges();
  // A timed wait always lasts its time; a key wait lasts as long as it took.
  m.time = wait.untilKey ? std::max(end, wait.from) : wait.until;
  HonourQuitRequest();
}

void WaitTick() {
  EnterService();
  Machine& m = MachineState();
  WaitOnHost({.from = m.time, .until = NextTickEdge(m.time)});
  CurrentObserver().OnTick();
}
