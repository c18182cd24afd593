// The trail left running: ten million steps from each of several seeds keep the point within
// half a pixel of the screen, its speed within one pixel per step, and leave lit only images of
// the last 1000 positions. Each seed is a test of its own, so that ctest runs them side by side;
// each prints the steps per second it ran at.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/trail.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {

constexpr long kSteps = 10'000'000;
constexpr int kPixels = kGraphicsWidth * kGraphicsHeight;
// The trail's colours, one per image: the point, left-right, top-bottom, both ways.
constexpr int kColours[4] = {1, 2, 4, 5};

int ImageIndex(int colour) {
  for (int k = 0; k < 4; ++k) {
    if (kColours[k] == colour) return k;
  }
  return -1;
}

// The pixel index of image k of a position, or -1 off the screen; nearest pixel, ties to even.
int ImagePixel(float x, float y, int k) {
  const float ix = (k == 1 || k == 3) ? 639.0f - x : x;
  const float iy = (k == 2 || k == 3) ? 479.0f - y : y;
  const long px = std::lrint(ix);
  const long py = std::lrint(iy);
  if (px < 0 || px >= kGraphicsWidth || py < 0 || py >= kGraphicsHeight) return -1;
  return static_cast<int>(py * kGraphicsWidth + px);
}

// How many of the last 1000 positions have their image k on each pixel.
class RecentImages {
 public:
  RecentImages() : count_(4 * kPixels, 0) {}

  // Takes in the newest position; the one 1000 steps older leaves.
  void Push(float x, float y) {
    if (size_ == kTrailLength) Change(ringX_[oldest_], ringY_[oldest_], -1);
    const int slot = (oldest_ + size_) % kTrailLength;
    ringX_[slot] = x;
    ringY_[slot] = y;
    if (size_ == kTrailLength) {
      oldest_ = (oldest_ + 1) % kTrailLength;
    } else {
      ++size_;
    }
    Change(x, y, +1);
  }

  // A pixel may be background, or show the colour of an image that a recent position has there.
  bool Allowed(int pixel, int value) const {
    if (value == 0) return true;
    const int k = ImageIndex(value);
    return k >= 0 && count_[k * kPixels + pixel] > 0;
  }

  // The oldest position still held (the one the next push drops once 1000 are held).
  float OldestX() const { return ringX_[oldest_]; }
  float OldestY() const { return ringY_[oldest_]; }

 private:
  void Change(float x, float y, int by) {
    for (int k = 0; k < 4; ++k) {
      const int p = ImagePixel(x, y, k);
      if (p >= 0) count_[k * kPixels + p] += by;
    }
  }

  std::vector<int> count_;
  std::array<float, kTrailLength> ringX_{};
  std::array<float, kTrailLength> ringY_{};
  int oldest_ = 0;
  int size_ = 0;
};

struct Seed {
  const char* name;
  TimeOfDay clock;
};

class TrailSoak : public ::testing::TestWithParam<Seed> {};

TEST_P(TrailSoak, TenMillionStepsStayInBoundsAndLeaveOnlyTheLastThousandLit) {
  MachineTest machine;
  machine.host.time = GetParam().clock;
  SeedRandomFromClock();
  TrailInit();
  EnterGraphicsMode();
  const std::uint8_t* pixels = TheMachine().pixels.data();
  const TrailRecord& t = TrailState;

  RecentImages recent;
  long failures = 0;
  auto fail = [&](long step, const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << "step " << step << ": " << what;
  };
  auto checkPixelsOf = [&](long step, float x, float y) {
    for (int k = 0; k < 4; ++k) {
      const int p = ImagePixel(x, y, k);
      if (p >= 0 && !recent.Allowed(p, pixels[p])) {
        fail(step, "pixel " + std::to_string(p % 640) + "," + std::to_string(p / 640) + " shows " +
                       std::to_string(pixels[p]));
      }
    }
  };
  auto checkWholeScreen = [&](long step) {
    for (int p = 0; p < kPixels; ++p) {
      if (!recent.Allowed(p, pixels[p])) {
        fail(step, "pixel " + std::to_string(p % 640) + "," + std::to_string(p / 640) + " shows " +
                       std::to_string(pixels[p]));
      }
    }
  };

  const auto start = std::chrono::steady_clock::now();
  for (long step = 1; step <= kSteps && failures < 10; ++step) {
    // The position the step removes: the oldest of the last 1000 (none during the first 1000).
    const bool full = step > kTrailLength;
    const float goneX = full ? recent.OldestX() : 0.0f;
    const float goneY = full ? recent.OldestY() : 0.0f;
    TrailStep();
    if (!(t.posX >= -0.50001f && t.posX <= 639.5f && t.posY >= -0.50001f && t.posY <= 479.5f)) {
      fail(step, "position " + std::to_string(t.posX) + "," + std::to_string(t.posY));
    }
    if (!(std::fabs(t.velX) <= 1.0f && std::fabs(t.velY) <= 1.0f)) {
      fail(step, "velocity " + std::to_string(t.velX) + "," + std::to_string(t.velY));
    }
    if (std::fabs(t.accX) != 0.02f || std::fabs(t.accY) != 0.02f) {
      fail(step, "acceleration " + std::to_string(t.accX) + "," + std::to_string(t.accY));
    }
    recent.Push(t.posX, t.posY);
    // A step changes only the pixels of the newest and the removed position; the whole screen
    // is looked at now and then in case it touched any other.
    checkPixelsOf(step, t.posX, t.posY);
    if (full) checkPixelsOf(step, goneX, goneY);
    if (step % 500'000 == 0) checkWholeScreen(step);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The trail's own pace, without the checks, on the same screen.
  constexpr long kBareSteps = 2'000'000;
  const auto bareStart = std::chrono::steady_clock::now();
  for (long step = 0; step < kBareSteps; ++step) TrailStep();
  const double bareSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();

  const double checkedRate = static_cast<double>(kSteps) / seconds;
  const double bareRate = static_cast<double>(kBareSteps) / bareSeconds;
  std::printf(
      "trail soak, seed %s: %ld steps checked in %.2f s (%.0f steps per second); "
      "the trail alone %.0f steps per second (%.1f ns a step)\n",
      GetParam().name, kSteps, seconds, checkedRate, bareRate, 1e9 / bareRate);
  RecordProperty("checked_steps_per_second", std::to_string(static_cast<long>(checkedRate)));
  RecordProperty("trail_steps_per_second", std::to_string(static_cast<long>(bareRate)));
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrailSoak,
                         ::testing::Values(Seed{"Midnight", {0, 0, 0, 0}},
                                           Seed{"Morning", {7, 15, 0, 0}},
                                           Seed{"Noon", {12, 34, 56, 78}},
                                           Seed{"LastTick", {23, 59, 59, 99}}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
