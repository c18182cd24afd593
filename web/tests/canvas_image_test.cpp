// The canvas picture the page paints from. After any run of display changes, a canvas that took
// only the rectangles handed to it must show every pixel of the machine's screen in its palette's
// colour; the trail's scattered points must not make those rectangles most of the screen.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "animation/trail.h"
#include "platform/text_screen.h"
#include "tests/support/recording_frontend.h"
#include "web/canvas_image.h"

namespace {

class CanvasImageTest : public ::testing::Test, public MachineTest {
 protected:
  CanvasImageTest() { SetCurrentFrontend(&pageFrontend); }

  // Hands the changes since the last look to the canvas picture and puts the rectangles it
  // returns on a stand-in for the page's canvas, as the page does; returns the pixels put.
  long Look() {
    DisplayChanges changes = std::exchange(pageFrontend.handed, {});
    changes.Add(TakeChanges());
    const std::vector<DirtyRect> rects = image.Update(TheMachine(), changes);
    if (image.width() != width || image.height() != height) {
      // Resizing a canvas clears it.
      width = image.width();
      height = image.height();
      canvas.assign(static_cast<std::size_t>(width) * height * 4, 0);
    }
    long put = 0;
    for (const DirtyRect& r : rects) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
          for (int i = 0; i < 4; ++i) canvas[at + i] = image.rgba()[at + i];
        }
      }
      put += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    }
    return put;
  }

  // The canvas against the machine's screen, worked out afresh.
  void ExpectCanvasShowsScreen() {
    const Machine& m = TheMachine();
    ASSERT_EQ(width, ModeWidth(m.mode));
    ASSERT_EQ(height, ModeHeight(m.mode));
    std::vector<std::uint8_t> text(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    if (m.mode == DisplayMode::kText)
      DrawTextCells(m, {0, 0, kTextWidth, kTextHeight}, text.data());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * width + x;
        const Rgb c = m.mode == DisplayMode::kGraphics  ? m.palette[m.pixels[p]]
                      : m.mode == DisplayMode::kPicture ? m.dac[m.picture[p]]
                                                        : StandardPalette()[text[p]];
        const std::uint8_t* shown = &canvas[p * 4];
        ASSERT_TRUE(shown[0] == Expand6To8(c.red) && shown[1] == Expand6To8(c.green) &&
                    shown[2] == Expand6To8(c.blue) && shown[3] == 255)
            << "pixel (" << x << ", " << y << ")";
      }
    }
  }

  TestFrontend pageFrontend;
  CanvasImage image;
  std::vector<std::uint8_t> canvas;
  int width = 0;
  int height = 0;
};

TEST_F(CanvasImageTest, TrailPaintsOnlyTheTilesItChanges) {
  EnterGraphicsMode();
  SetForeground(12);
  MoveCursor(1, 3);
  PutText("Kwomara");
  Look();
  ExpectCanvasShowsScreen();
  TrailInit();
  // Long enough for the trail to erase its oldest points; a look every frame's worth of steps.
  long mostPut = 0;
  for (int frame = 0; frame < 300; ++frame) {
    for (int step = 0; step < 8; ++step) TrailStep();
    mostPut = std::max(mostPut, Look());
    if (frame % 50 == 49) ExpectCanvasShowsScreen();
  }
  ExpectCanvasShowsScreen();
  // Four mirrored points, new and erased, over eight steps: a few tiles, not the screen.
  EXPECT_LE(mostPut, 32L * CanvasImage::kTile * CanvasImage::kTile);
  EXPECT_EQ(Look(), 0) << "nothing changed, nothing to paint";
}

TEST_F(CanvasImageTest, PaletteAndModeChangesRepaintTheWholeScreen) {
  EnterGraphicsMode();
  SetPixel(100, 100, 3);
  Look();
  SetPaletteEntry(3, {63, 0, 0});
  EXPECT_EQ(Look(), 640L * 480);
  ExpectCanvasShowsScreen();

  EnterTextMode();
  PutLine("Exiting...");
  EXPECT_EQ(Look(), 640L * 400);
  ExpectCanvasShowsScreen();
  // A few cells later on: their tiles alone.
  MoveCursor(12, 40);
  PutText("KWO");
  EXPECT_LE(Look(), 2L * CanvasImage::kTile * CanvasImage::kTile);
  ExpectCanvasShowsScreen();

  EnterPictureMode();
  std::uint8_t* frame = PictureFrame();
  for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
    frame[i] = static_cast<std::uint8_t>(i % 251);
  }
  SetPixel(0, 0, 1);  // nothing outside the graphics mode
  const std::uint8_t grey[3] = {20, 40, 60};
  SetDacBlock(7, 1, grey);
  EXPECT_EQ(Look(), 320L * 200);
  ExpectCanvasShowsScreen();
}

}  // namespace
