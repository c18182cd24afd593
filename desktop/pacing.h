// Pacing on a monotonic clock: absolute deadlines, so that waits do not drift and a late step is
// caught up at once instead of lost.
#pragma once

#include <chrono>
#include <optional>

using PaceClock = std::chrono::steady_clock;

// Steps of given lengths laid end to end from the first one booked.
class StepPacer {
 public:
  // Lag beyond which the schedule starts afresh from now rather than run the missed steps as a
  // burst (after the program was stopped, or a long stretch without steps).
  static constexpr PaceClock::duration kMaxLag = std::chrono::milliseconds(100);

  // Books the next step and returns the time it is due to end.
  PaceClock::time_point Book(PaceClock::time_point now, PaceClock::duration step) {
    if (!deadline_ || now - *deadline_ > kMaxLag) deadline_ = now;
    *deadline_ += step;
    return *deadline_;
  }
  // The next step starts a new schedule (a mode change: what ran before sets no pace).
  void Restart() { deadline_.reset(); }

 private:
  std::optional<PaceClock::time_point> deadline_;
};

// The PC's system timer: 1193182 / 65536 ticks a second, counted from the program's start.
class TickClock {
 public:
  static constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

  explicit TickClock(PaceClock::time_point start) : start_(start) {}
  // The next tick edge strictly after now.
  PaceClock::time_point NextEdge(PaceClock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double ticks = elapsed < 0 ? -1.0 : elapsed * kTicksPerSecond;
    // Rounding to the clock's resolution must not give an edge that has already passed.
    for (auto next = static_cast<long long>(ticks) + 1;; ++next) {
      const auto edge =
          start_ + std::chrono::duration_cast<PaceClock::duration>(
                       std::chrono::duration<double>(static_cast<double>(next) / kTicksPerSecond));
      if (edge > now) return edge;
    }
  }

 private:
  PaceClock::time_point start_;
};
