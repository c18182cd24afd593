#include "desktop/frame.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(FrameImage, ColoursExpandSixBitsToEight) {
  EXPECT_EQ(ArgbOf({0, 0, 0}), 0xFF000000u);
  EXPECT_EQ(ArgbOf({63, 63, 63}), 0xFFFFFFFFu);
  EXPECT_EQ(ArgbOf({42, 42, 42}), 0xFFAAAAAAu);  // 42 << 2 | 42 >> 4 = 168 | 2
  EXPECT_EQ(ArgbOf({63, 21, 21}), 0xFFFF5555u);  // 21 << 2 | 1 = 85
  EXPECT_EQ(ArgbOf({1, 16, 32}), 0xFF044182u);   // 4, 64 | 1, 128 | 2
}

TEST(FrameImage, ConvertsOnlyRowsThatChangedAndEverythingOnANewPalette) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kGraphics;
  m->palette[0] = {0, 0, 0};
  m->palette[4] = {42, 0, 0};
  m->palette[9] = {21, 21, 63};
  FrameImage image;
  // The first update converts the whole screen.
  auto runs = image.Update(*m, DisplayChanges{{}, false});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].top, 0);
  EXPECT_EQ(runs[0].bottom, 480);
  EXPECT_EQ(image.width(), 640);

  // Two pixels on rows 10 and 300; the dirty rectangle spans everything between.
  m->pixels[10 * 640 + 5] = 4;
  m->pixels[300 * 640 + 600] = 9;
  runs = image.Update(*m, DisplayChanges{{5, 10, 601, 301}, false});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].top, 10);
  EXPECT_EQ(runs[0].bottom, 11);
  EXPECT_EQ(runs[1].top, 300);
  EXPECT_EQ(runs[1].bottom, 301);
  EXPECT_EQ(image.pixels()[10 * 640 + 5], 0xFFAA0000u);
  EXPECT_EQ(image.pixels()[300 * 640 + 600], 0xFF5555FFu);

  // Nothing new inside the rectangle: nothing to upload.
  EXPECT_TRUE(image.Update(*m, DisplayChanges{{0, 0, 640, 480}, false}).empty());

  // A palette change recolours the pixels already on the screen.
  m->palette[4] = {63, 63, 21};
  runs = image.Update(*m, DisplayChanges{{}, true});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].bottom - runs[0].top, 480);
  EXPECT_EQ(image.pixels()[10 * 640 + 5], 0xFFFFFF55u);
}

TEST(FrameImage, PictureModeUsesTheColourTable) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kPicture;
  m->dac[200] = {63, 0, 31};
  m->picture[199 * 320 + 319] = 200;
  FrameImage image;
  image.Update(*m, DisplayChanges{{0, 0, 320, 200}, true});
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 200);
  EXPECT_EQ(image.pixels()[199 * 320 + 319], 0xFFFF007Du);  // 31 << 2 | 1 = 125
}

TEST(FrameImage, TextModeIsItsCellsInTheStandardColours) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kText;
  m->text.fill(TextCell{' ', 7});
  m->text[24 * 80 + 79] = {0xDB, 15};  // a full block, white, in the last cell
  m->text[0] = {'-', 12};
  FrameImage image;
  image.Update(*m, DisplayChanges{{}, false, true});
  ASSERT_EQ(image.width(), 640);
  ASSERT_EQ(image.height(), 400);
  EXPECT_EQ(image.pixels()[399 * 640 + 639], 0xFFFFFFFFu);
  EXPECT_EQ(image.pixels()[384 * 640 + 632], 0xFFFFFFFFu);
  EXPECT_EQ(image.pixels()[383 * 640 + 639], 0xFF000000u);
  // The minus sign's bar in light red (63, 21, 21), on black.
  EXPECT_EQ(image.pixels()[7 * 640 + 1], 0xFFFF5555u);
  EXPECT_EQ(image.pixels()[0], 0xFF000000u);
  // A changed cell is drawn again from its area alone.
  m->text[24 * 80 + 79] = {' ', 7};
  const auto& runs = image.Update(*m, DisplayChanges{{632, 384, 640, 400}, false});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].top, 384);
  EXPECT_EQ(image.pixels()[399 * 640 + 639], 0xFF000000u);
}

}  // namespace
