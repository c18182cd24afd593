// The random generator: a 24-bit linear congruential state, seeded from the time of day.
#include <cstring>

#include "platform/private/state.h"

void SeedRandomFromClock() {
  EnterService();
  Machine& m = MachineState();
  const TimeOfDay t = CurrentHost().ReadTimeOfDay();
  const int hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // Seconds since midnight as a single, widened to a double: its top two 16-bit words, XORed,
  // become the middle 16 bits of the state.
  const float seconds = static_cast<float>(hundredths) / 100.0f;
  const double wide = seconds;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &wide, sizeof bits);
  const auto w = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  m.randomState = (m.randomState & 255) | (w << 8);
}

float RandomUnit() {
  EnterService();
  Machine& m = MachineState();
  const std::uint64_t next = static_cast<std::uint64_t>(m.randomState) * 16598013u + 12820163u;
  m.randomState = static_cast<std::uint32_t>(next & 0xFFFFFF);
  return static_cast<float>(m.randomState) / 16777216.0f;
}
