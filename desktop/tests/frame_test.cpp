#include "desktop/frame.h"

#include "app/kwoapp.h"
#include "platform/pc_keys.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ScreenLayout, LetterboxesAt4To3AndEnlargesByWholeFactors) {
  struct Row {
    const char* name;
    int sourceW, sourceH, outW, outH;
    ScreenRect target;
    int fx, fy;
    bool exact;
  };
  const Row rows[] = {
      {"graphics at twice its size", 640, 480, 1280, 960, {0, 0, 1280, 960}, 2, 2, true},
      {"graphics at its own size", 640, 480, 640, 480, {0, 0, 640, 480}, 1, 1, true},
      {"graphics in a wide window: bars left and right",
       640,
       480,
       1920,
       1080,
       {240, 0, 1440, 1080},
       3,
       3,
       false},
      {"graphics in a tall window: bars above and below",
       640,
       480,
       1000,
       1000,
       {0, 125, 1000, 750},
       2,
       2,
       false},
      {"graphics exact inside bars", 640, 480, 700, 480, {30, 0, 640, 480}, 1, 1, true},
      // 320x200 fills the same 4:3 area: pixels 5:6, so rows are enlarged more than columns.
      {"picture in 1280x960", 320, 200, 1280, 960, {0, 0, 1280, 960}, 4, 5, false},
      {"picture exact at 5x6", 320, 200, 1600, 1200, {0, 0, 1600, 1200}, 5, 6, true},
      {"picture in 640x480", 320, 200, 640, 480, {0, 0, 640, 480}, 2, 3, false},
      {"odd size rounds to the nearest pixel", 640, 480, 1001, 700, {34, 0, 933, 700}, 2, 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ScreenLayout l = LayoutScreen(r.sourceW, r.sourceH, r.outW, r.outH);
    EXPECT_EQ(l.target, r.target);
    EXPECT_EQ(l.factorX, r.fx);
    EXPECT_EQ(l.factorY, r.fy);
    EXPECT_EQ(l.exact(), r.exact);
  }
}

TEST(ChooseWindowSize, LargestFourToThreeOrAWholeFactorCloseToIt) {
  struct Row {
    const char* name;
    int areaW, areaH;
    WindowSize size;
  };
  const Row rows[] = {
      {"twice the screen fills 1280x1024 exactly", 1280, 1024, {1280, 960}},
      {"a panel takes 30 rows of 1080: twice is 91 % of 1400", 1920, 1050, {1280, 960}},
      {"three times", 2560, 1440, {1920, 1440}},
      {"four times is 89 % of 2880", 3840, 2160, {2560, 1920}},
      {"1600x900: once is far too small, the largest 4:3 instead", 1600, 900, {1200, 900}},
      {"1600x900 less a frame of 2x25", 1598, 875, {1164, 873}},
      {"1280x1024 less a frame: twice no longer fits", 1278, 999, {1276, 957}},
      {"a laptop's 1366x768", 1366, 768, {1024, 768}},
      {"width decides", 1279, 2000, {1276, 957}},
      {"twice is just 85 % of 1504", 1504, 1128, {1280, 960}},
      {"twice is just under 85 % of 1508", 1508, 1131, {1508, 1131}},
      {"smaller than the screen itself: the largest 4:3 still", 600, 400, {532, 399}},
      {"never below the minimum", 200, 100, {320, 240}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const WindowSize got = ChooseWindowSize(r.areaW, r.areaH);
    EXPECT_EQ(got.w, r.size.w);
    EXPECT_EQ(got.h, r.size.h);
    if (r.areaW >= kMinimumWindow.w && r.areaH >= kMinimumWindow.h) {
      EXPECT_LE(got.w, r.areaW);
      EXPECT_LE(got.h, r.areaH);
    }
    EXPECT_EQ(got.w * 3, got.h * 4);
  }
}

// A frame of pseudo-random colours.
std::vector<std::uint32_t> Noise(int w, int h, std::uint32_t seed) {
  std::vector<std::uint32_t> f(static_cast<std::size_t>(w) * h);
  for (auto& p : f) {
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8);
  }
  return f;
}

TEST(FrameScaler, WholeFactorsMakeBlocksInsideBlackBars) {
  FrameScaler s;
  s.SetLayout(640, 480, 1300, 960);  // 2x, with bars of 10 columns
  ASSERT_TRUE(s.layout().exact());
  const auto frame = Noise(640, 480, 1);
  std::vector<std::uint32_t> out(1300 * 960, 0x12345678u);
  s.DrawAll(frame.data(), out.data(), 1300);
  for (int y = 0; y < 960; y += 7) {
    EXPECT_EQ(out[y * 1300 + 9], 0xFF000000u);
    EXPECT_EQ(out[y * 1300 + 1290], 0xFF000000u);
    for (int x = 10; x < 1290; x += 3) {
      ASSERT_EQ(out[y * 1300 + x], frame[(y / 2) * 640 + (x - 10) / 2]) << x << "," << y;
    }
  }
  // A pixel is read by its block alone.
  EXPECT_EQ(s.OutputOf({5, 7, 1, 1}), (ScreenRect{20, 14, 2, 2}));
}

TEST(FrameScaler, SmoothingBlendsNeighboursAsALinearFilter) {
  // 320x200 in 1280x960: columns exact at 4x, rows enlarged 5x to 1000 and filtered to 960.
  FrameScaler s;
  s.SetLayout(320, 200, 1280, 960);
  ASSERT_FALSE(s.layout().exact());
  std::vector<std::uint32_t> frame(320 * 200, 0xFF000000u);
  std::fill(frame.begin() + 320, frame.begin() + 640, 0xFFFFFFFFu);  // row 1 white
  std::vector<std::uint32_t> out(1280 * 960);
  s.DrawAll(frame.data(), out.data(), 1280);
  // Output row 4 samples the enlarged rows at 4.1875: rows 4 (of source row 0) and 5 (of row 1),
  // the second weighing 48/256: 255 * 48 / 256 rounds to 48.
  EXPECT_EQ(out[3 * 1280 + 100], 0xFF000000u);
  EXPECT_EQ(out[4 * 1280 + 100], 0xFF303030u);
  EXPECT_EQ(out[6 * 1280 + 100], 0xFFFFFFFFu);
  // Row 4 reads source rows 0 and 1; row 10 reads row 1 and 2.
  EXPECT_EQ(s.OutputOf({0, 0, 1, 1}), (ScreenRect{0, 0, 4, 5}));
}

// Drawing only the output of the changed source rectangles leaves the window as a full redraw of
// the new frame would: nothing stale at the edges of a change, in any layout.
TEST(FrameScaler, RedrawingWhatAChangeReadsEqualsAFullRedraw) {
  struct Layout {
    int sw, sh, ow, oh;
  };
  const Layout layouts[] = {{640, 480, 1280, 960}, {640, 480, 1920, 1080}, {640, 480, 1001, 700},
                            {320, 200, 1280, 960}, {640, 400, 800, 600},   {640, 480, 500, 400}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.ow) + "x" + std::to_string(l.oh));
    FrameScaler s;
    s.SetLayout(l.sw, l.sh, l.ow, l.oh);
    auto frame = Noise(l.sw, l.sh, 7);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(l.ow) * l.oh);
    std::vector<std::uint32_t> fresh(window.size());
    s.DrawAll(frame.data(), window.data(), l.ow);
    std::uint32_t seed = 3;
    for (int step = 0; step < 20; ++step) {
      seed = seed * 1103515245u + 12345u;
      const int x = static_cast<int>(seed >> 8) % l.sw, y = static_cast<int>(seed >> 4) % l.sh;
      const ScreenRect changed{x, y, std::min(1 + step % 9, l.sw - x),
                               std::min(1 + step % 5, l.sh - y)};
      for (int yy = changed.y; yy < changed.y + changed.h; ++yy) {
        for (int xx = changed.x; xx < changed.x + changed.w; ++xx)
          frame[yy * l.sw + xx] ^= 0xFFFFFFu;
      }
      s.Draw(frame.data(), s.OutputOf(changed), window.data(), l.ow);
      s.DrawAll(frame.data(), fresh.data(), l.ow);
      ASSERT_EQ(window, fresh) << "after step " << step;
    }
  }
}

// The whole program run with a front-end that draws only what it is handed as changed, a
// refresh's worth at a time, into a window of its own: after every refresh the frame and the
// window equal a fresh drawing of the machine's screen at every pixel, through the intro's
// colour-table effects, the form's fades, trail steps, typing and the text mode at the end.
class MirrorHost : public TestHost {
 public:
  MirrorHost(int width, int height) : window_(static_cast<std::size_t>(width) * height) {
    width_ = width;
    height_ = height;
  }
  void BeforePoll() override {
    ++polls_;
    for (const auto& [poll, key] : script_) {
      if (poll == polls_) PushKey(key);
    }
  }
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override {
    pending_.Add(changes);
    // About a refresh: eight polls, or four steps of a fade.
    if (++waits_ % 8 == 0) Present(m);
    return TestHost::Wait(m, changes, wait);
  }
  void End(const Machine& m, const DisplayChanges& changes, int) override {
    pending_.Add(changes);
    Present(m);
  }

  int presents = 0;
  std::vector<std::string> faults;

 private:
  void Present(const Machine& m) {
    const auto& changed = image_.Update(m, pending_);
    const bool relaid = scaler_.layout().sourceWidth != image_.width() ||
                        scaler_.layout().sourceHeight != image_.height();
    scaler_.SetLayout(image_.width(), image_.height(), width_, height_);
    if (relaid) {
      scaler_.DrawAll(image_.pixels(), window_.data(), width_);
    } else {
      for (const ScreenRect& r : changed) {
        scaler_.Draw(image_.pixels(), scaler_.OutputOf(r), window_.data(), width_);
      }
    }
    pending_ = {};
    ++presents;

    ScreenImage fresh;
    fresh.Update(m, DisplayChanges{});
    const std::size_t size = static_cast<std::size_t>(fresh.width()) * fresh.height();
    if (!std::equal(fresh.pixels(), fresh.pixels() + size, image_.pixels())) {
      faults.push_back("frame differs at present " + std::to_string(presents));
    }
    std::vector<std::uint32_t> expected(window_.size());
    scaler_.DrawAll(fresh.pixels(), expected.data(), width_);
    if (expected != window_)
      faults.push_back("window differs at present " + std::to_string(presents));
  }

  const std::vector<std::pair<int, std::string>> script_ = {{1, "2"},
                                                            {400, "Z"},
                                                            {420, "o"},
                                                            {430, std::string(pollkey::kDown)},
                                                            {900, "A"},
                                                            {950, "\b"},
                                                            {1000, std::string(pollkey::kUp)},
                                                            {1300, "\x1b"}};
  int polls_ = 0, waits_ = 0;
  int width_, height_;
  DisplayChanges pending_;
  ScreenImage image_;
  FrameScaler scaler_;
  std::vector<std::uint32_t> window_;
};

TEST(IncrementalPresenting, TheWindowEqualsAFreshDrawingAfterEveryRefresh) {
  for (const auto& [w, h] : {std::pair{1280, 960}, std::pair{1001, 700}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    MirrorHost host(w, h);
    host.time = {9, 30, 0, 0};
    EXPECT_EQ(RunProgram(host), 0);
    EXPECT_GT(host.presents, 100);
    EXPECT_EQ(host.faults, std::vector<std::string>{});
  }
}

}  // namespace
