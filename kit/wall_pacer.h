// The program's clock laid onto the wall clock, for the front-ends that wait on a real clock (the
// desktop window, the web page): the platform says when, in the program's time, a wait ends; the
// front-end sleeps until the monotonic clock gets there, so waits do not drift and a late step is
// caught up at once instead of lost.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/machine.h"

using PaceClock = std::chrono::steady_clock;

class WallPacer {
 public:
  // Lag beyond which the program's time is laid afresh onto the wall clock rather than run the
  // missed steps as a burst (after the program was stopped, or a long stretch without waits).
  static constexpr PaceClock::duration kMaxLag = std::chrono::milliseconds(100);

  // The wall time at which the program's clock reaches `until`, for a wait that begins at program
  // time `from` with the wall clock at `now`.
  PaceClock::time_point Deadline(PaceClock::time_point now, ProgramTime from, ProgramTime until) {
    if (!origin_ || now - (*origin_ + from) > kMaxLag) origin_ = now - from;
    return *origin_ + until;
  }
  // The program's time at wall time `now`, for a wait without a deadline that began at `from`.
  ProgramTime ProgramTimeAt(PaceClock::time_point now, ProgramTime from) const {
    if (!origin_) return from;
    return std::max(from, std::chrono::duration_cast<ProgramTime>(now - *origin_));
  }
  // The next deadline lays the program's time afresh onto the wall clock.
  void Restart() { origin_.reset(); }
  bool laid() const { return origin_.has_value(); }

 private:
  // The wall time of the program's time 0.
  std::optional<PaceClock::time_point> origin_;
};
