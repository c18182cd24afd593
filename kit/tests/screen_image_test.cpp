// The screen image the window and the page show. After any run of display changes, an image
// updated from the changes alone equals one drawn afresh, and only the changed tiles are
// converted: the trail's scattered points, a palette entry's own tiles.
#include "kit/screen_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "animation/trail.h"
#include "tests/support/recording_host.h"

namespace {

TEST(ScreenImage, ColoursExpandSixBitsToEightInEitherLayout) {
  EXPECT_EQ(PixelOf({0, 0, 0}), 0xFF000000u);
  EXPECT_EQ(PixelOf({63, 63, 63}), 0xFFFFFFFFu);
  EXPECT_EQ(PixelOf({42, 42, 42}), 0xFFAAAAAAu);  // 42 << 2 | 42 >> 4 = 168 | 2
  EXPECT_EQ(PixelOf({63, 21, 21}), 0xFFFF5555u);  // 21 << 2 | 1 = 85
  EXPECT_EQ(PixelOf({1, 16, 32}), 0xFF044182u);   // 4, 64 | 1, 128 | 2
  // A canvas takes the bytes red, green, blue, alpha.
  const std::uint32_t rgba = PixelOf({1, 16, 32}, PixelLayout::kRgbaBytes);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &rgba, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[1], 0x41);
  EXPECT_EQ(bytes[2], 0x82);
  EXPECT_EQ(bytes[3], 0xFF);
}

DisplayChanges Changed(std::initializer_list<DirtyRect> rects) {
  DisplayChanges c;
  for (const DirtyRect& r : rects) c.Mark(r);
  return c;
}

TEST(TileRects, RunsOfTilesJoinedWithTheSameRunsBelow) {
  struct Row {
    const char* name;
    std::vector<DirtyRect> marked;
    int width, height;
    std::vector<ScreenRect> rects;
  };
  const Row rows[] = {
      {"nothing", {}, 640, 480, {}},
      {"one pixel is its tile", {{9, 17, 10, 18}}, 640, 480, {{8, 16, 8, 16}}},
      {"a text cell", {{8, 16, 16, 32}}, 640, 480, {{8, 16, 8, 16}}},
      {"a row of cells across both words of the row",
       {{480, 32, 560, 48}},
       640,
       480,
       {{480, 32, 80, 16}}},
      {"the same run on three rows is one rectangle",
       {{16, 0, 40, 48}},
       640,
       480,
       {{16, 0, 24, 48}}},
      {"runs that differ stay apart",
       {{0, 0, 16, 16}, {0, 16, 24, 32}, {100, 20, 101, 21}},
       640,
       480,
       {{0, 0, 16, 16}, {0, 16, 24, 16}, {96, 16, 8, 16}}},
      {"a run joins below the rectangle it continues, not a later one",
       {{0, 0, 8, 32}, {32, 16, 40, 32}, {0, 32, 8, 48}},
       640,
       480,
       {{0, 0, 8, 48}, {32, 16, 8, 16}}},
      {"the picture's last row of tiles is half a tile",
       {{0, 190, 320, 200}},
       320,
       200,
       {{0, 176, 320, 24}}},
      {"the whole screen", {{0, 0, 640, 480}}, 640, 480, {{0, 0, 640, 480}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DisplayChanges c;
    for (const DirtyRect& d : r.marked) c.Mark(d);
    std::vector<ScreenRect> rects;
    TileRects(c.tiles, r.width, r.height, rects);
    EXPECT_EQ(rects, r.rects);
  }
}

TEST(ScreenImage, ConvertsTheChangedTilesAndEverythingOnAModeChange) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kGraphics;
  m->palette[0] = {0, 0, 0};
  m->palette[4] = {42, 0, 0};
  m->palette[9] = {21, 21, 63};
  ScreenImage image;
  // The first update converts the whole screen.
  auto rects = image.Update(*m, DisplayChanges{});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (ScreenRect{0, 0, 640, 480}));
  EXPECT_EQ(image.width(), 640);

  // Two pixels on rows 10 and 300: only their tiles, not the rectangle that spans them.
  m->pixels[10 * 640 + 5] = 4;
  m->pixels[300 * 640 + 600] = 9;
  rects = image.Update(*m, Changed({{5, 10, 6, 11}, {600, 300, 601, 301}}));
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (ScreenRect{0, 0, 8, 16}));
  EXPECT_EQ(rects[1], (ScreenRect{600, 288, 8, 16}));
  EXPECT_EQ(image.pixels()[10 * 640 + 5], 0xFFAA0000u);
  EXPECT_EQ(image.pixels()[300 * 640 + 600], 0xFF5555FFu);

  // Nothing changed: nothing to convert.
  EXPECT_TRUE(image.Update(*m, DisplayChanges{}).empty());

  // A new colour for attribute 4 is shown where the changes say it shows.
  m->palette[4] = {63, 63, 21};
  image.Update(*m, Changed({{0, 0, 8, 16}}));
  EXPECT_EQ(image.pixels()[10 * 640 + 5], 0xFFFFFF55u);

  DisplayChanges mode;
  mode.mode = true;
  m->palette[9] = {0, 0, 0};
  EXPECT_EQ(image.Update(*m, mode).size(), 1u);
  EXPECT_EQ(image.pixels()[300 * 640 + 600], 0xFF000000u);
}

TEST(ScreenImage, PictureModeUsesTheColourTable) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kPicture;
  m->dac[200] = {63, 0, 31};
  m->picture[199 * 320 + 319] = 200;
  ScreenImage image;
  image.Update(*m, Changed({{0, 0, 320, 200}}));
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 200);
  EXPECT_EQ(image.pixels()[199 * 320 + 319], 0xFFFF007Du);  // 31 << 2 | 1 = 125
}

TEST(ScreenImage, TextModeIsItsCellsInTheStandardColours) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kText;
  m->text.fill(TextCell{' ', 7});
  m->text[24 * 80 + 79] = {0xDB, 15};  // a full block, white, in the last cell
  m->text[0] = {'-', 12};
  ScreenImage image;
  DisplayChanges mode;
  mode.mode = true;
  image.Update(*m, mode);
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
  const auto& rects = image.Update(*m, Changed({{632, 384, 640, 400}}));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (ScreenRect{632, 384, 8, 16}));
  EXPECT_EQ(image.pixels()[399 * 640 + 639], 0xFF000000u);
}

// The screen as a page's canvas takes it: only the rectangles the image returns are put on it.
class CanvasTest : public ::testing::Test, public MachineTest {
 protected:
  // Hands the changes since the last look to the image and copies the rectangles it returns onto
  // a stand-in for the canvas; returns the pixels put.
  long Look() {
    DisplayChanges changes = std::exchange(host.handed, {});
    changes.Add(TakeChanges());
    const std::vector<ScreenRect>& rects = image.Update(TheMachine(), changes);
    if (image.width() != width || image.height() != height) {
      // Resizing a canvas clears it.
      width = image.width();
      height = image.height();
      canvas.assign(static_cast<std::size_t>(width) * height, 0);
    }
    long put = 0;
    for (const ScreenRect& r : rects) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        std::copy_n(image.pixels() + row + r.x, r.w, canvas.begin() + row + r.x);
      }
      put += static_cast<long>(r.w) * r.h;
    }
    return put;
  }

  // The canvas against the machine's screen drawn afresh.
  ::testing::AssertionResult CanvasShowsScreen() {
    ScreenImage fresh(PixelLayout::kRgbaBytes);
    fresh.Update(TheMachine(), DisplayChanges{});
    if (fresh.width() != width || fresh.height() != height) {
      return ::testing::AssertionFailure() << "canvas " << width << "x" << height;
    }
    for (std::size_t p = 0; p < canvas.size(); ++p) {
      if (canvas[p] != fresh.pixels()[p]) {
        return ::testing::AssertionFailure() << "pixel (" << p % width << ", " << p / width << ")";
      }
    }
    return ::testing::AssertionSuccess();
  }

  ScreenImage image{PixelLayout::kRgbaBytes};
  std::vector<std::uint32_t> canvas;
  int width = 0;
  int height = 0;
};

TEST_F(CanvasTest, TheTrailPaintsOnlyTheTilesItChanges) {
  EnterGraphicsMode();
  SetForeground(12);
  MoveCursor(1, 3);
  PutText("Kwomara");
  Look();
  EXPECT_TRUE(CanvasShowsScreen());
  TrailInit();
  // Long enough for the trail to erase its oldest points; a look every frame's worth of steps.
  long mostPut = 0;
  for (int frame = 0; frame < 300; ++frame) {
    for (int step = 0; step < 8; ++step) TrailStep();
    mostPut = std::max(mostPut, Look());
    if (frame % 50 == 49) {
      ASSERT_TRUE(CanvasShowsScreen()) << "frame " << frame;
    }
  }
  EXPECT_TRUE(CanvasShowsScreen());
  // Four mirrored points, new and erased, over eight steps: a few tiles, not the screen.
  EXPECT_LE(mostPut, 64L * DirtyTiles::kWidth * DirtyTiles::kHeight);
  EXPECT_EQ(Look(), 0) << "nothing changed, nothing to paint";
}

TEST_F(CanvasTest, APaletteChangePaintsOnlyTheTilesShowingItsEntry) {
  EnterGraphicsMode();
  SetPixel(100, 100, 3);
  SetPixel(500, 300, 3);
  SetPixel(200, 200, 4);
  Look();
  SetPaletteEntry(3, {63, 0, 0});
  EXPECT_EQ(Look(), 2L * DirtyTiles::kWidth * DirtyTiles::kHeight);
  EXPECT_TRUE(CanvasShowsScreen());
  // An entry nothing shows paints nothing.
  SetPaletteEntry(9, {0, 63, 0});
  EXPECT_EQ(Look(), 0);
  EXPECT_TRUE(CanvasShowsScreen());
}

TEST_F(CanvasTest, ModeChangesPaintTheWholeScreenThenTheirChangesAlone) {
  EnterTextMode();
  PutLine("Exiting...");
  EXPECT_EQ(Look(), 640L * 400);
  EXPECT_TRUE(CanvasShowsScreen());
  MoveCursor(12, 40);
  PutText("KWO");
  EXPECT_EQ(Look(), 3L * DirtyTiles::kWidth * DirtyTiles::kHeight);
  EXPECT_TRUE(CanvasShowsScreen());

  EnterPictureMode();
  std::uint8_t* frame = PictureFrame();
  for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
    frame[i] = static_cast<std::uint8_t>(i % 251);
  }
  SetPixel(0, 0, 1);  // nothing outside the graphics mode
  EXPECT_EQ(Look(), 320L * 200);
  EXPECT_TRUE(CanvasShowsScreen());
  const std::uint8_t grey[3] = {20, 40, 60};
  SetDacBlock(7, 1, grey);
  EXPECT_GT(Look(), 0);
  EXPECT_TRUE(CanvasShowsScreen());
}

}  // namespace
