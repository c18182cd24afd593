// What the platform hands the front-end as changed: the tiles that pixel and text writes touch,
// and for a palette change the tiles that show the changed entry, so that a front-end can draw
// just those and still show every pixel in its colour.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "platform/machine.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {

using Tiles = std::set<std::pair<int, int>>;  // (column, row) from 0

class DisplayChangesTest : public ::testing::Test {
 protected:
  DisplayChangesTest() {
    SetCurrentHost(&host_);
    ResetMachine();
  }
  ~DisplayChangesTest() override { SetCurrentHost(nullptr); }

  // The changes handed over and not yet taken, as tiles; both are cleared.
  DisplayChanges Take() {
    DisplayChanges all = host_.handed;
    all.Add(TakeChanges());
    host_.handed = {};
    return all;
  }
  Tiles TakeTiles() {
    const DisplayChanges c = Take();
    Tiles tiles;
    for (int row = 0; row < DirtyTiles::kRows; ++row) {
      for (int column = 0; column < DirtyTiles::kColumns; ++column) {
        if (c.tiles.Has(column, row)) tiles.insert({column, row});
      }
    }
    return tiles;
  }

  TestHost host_;
};

TEST_F(DisplayChangesTest, WritesMarkTheTilesTheyTouch) {
  EnterGraphicsMode();
  EXPECT_EQ(TakeTiles().size(), 80u * 30u);
  SetPixel(100, 37, 3);
  DisplayChanges c = Take();
  EXPECT_EQ(c.area.left, 100);
  EXPECT_EQ(c.area.bottom, 38);
  EXPECT_FALSE(c.palette);

  SetPixel(100, 37, 3);
  SetPixel(639, 479, 1);
  MoveCursor(5, 3);
  PutText("ab");
  EXPECT_EQ(TakeTiles(), (Tiles{{12, 2}, {79, 29}, {2, 4}, {3, 4}}));
  // Off the screen: nothing.
  SetPixel(640, 10, 1);
  EXPECT_TRUE(TakeTiles().empty());
  ClearScreen();
  EXPECT_EQ(TakeTiles().size(), 80u * 30u);
}

TEST_F(DisplayChangesTest, APaletteChangeMarksTheTilesThatShowTheAttribute) {
  EnterGraphicsMode();
  // Attribute 14 in two cells with ink and one blank cell, and in one pixel.
  SetForeground(14);
  MoveCursor(5, 3);
  PutText("a b");
  SetPixel(300, 400, 14);
  TakeTiles();
  SetPaletteEntry(14, {1, 2, 3});
  DisplayChanges c = Take();
  EXPECT_TRUE(c.palette);
  EXPECT_EQ(c.area.left, 16);
  EXPECT_EQ(c.area.right, 304);
  SetPaletteEntry(14, {1, 2, 4});
  EXPECT_EQ(TakeTiles(), (Tiles{{2, 4}, {4, 4}, {37, 25}}));
  // The same colour again changes no pixel.
  SetPaletteEntry(14, {1, 2, 4});
  EXPECT_TRUE(TakeTiles().empty());

  // Written over in another attribute, the cells no longer show 14; the lone pixel still does.
  SetForeground(15);
  MoveCursor(5, 3);
  PutText("a b");
  TakeTiles();
  SetPaletteEntry(14, {9, 9, 9});
  EXPECT_EQ(TakeTiles(), (Tiles{{37, 25}}));
  // Attribute 0 is everywhere but under the ink of the cells.
  SetPaletteEntry(0, {1, 1, 1});
  EXPECT_EQ(TakeTiles().size(), 80u * 30u);

  // A scroll carries the cells' attributes up with them.
  ClearScreen();
  SetForeground(14);
  MoveCursor(29, 10);
  PutLine("x");
  TakeTiles();
  SetPaletteEntry(14, {2, 2, 2});
  EXPECT_EQ(TakeTiles(), (Tiles{{9, 27}}));
}

// A cell written again as it stands changes no pixel and is not handed over; one that a pixel was
// written into, or that a scroll brought in blank, is painted again.
TEST_F(DisplayChangesTest, ACellWrittenAsItStandsIsNotMarkedUnlessItWasDrawnInto) {
  EnterGraphicsMode();
  SetForeground(14);
  MoveCursor(5, 3);
  PutText("abc");
  TakeTiles();
  MoveCursor(5, 3);
  PutText("abc");
  EXPECT_TRUE(TakeTiles().empty());
  MoveCursor(5, 3);
  PutText("aXc");
  EXPECT_EQ(TakeTiles(), (Tiles{{3, 4}}));

  // A pixel in the background of "c" (tile 4, 4), and "a" in another foreground.
  const int x = 4 * 8, y = 4 * 16;
  ASSERT_EQ(GetPixel(x, y), 0);
  SetPixel(x, y, 3);
  SetForeground(15);
  MoveCursor(5, 3);
  PutText("a");
  TakeTiles();
  SetForeground(14);
  MoveCursor(5, 3);
  PutText("aXc");
  EXPECT_EQ(TakeTiles(), (Tiles{{2, 4}, {4, 4}}));
  EXPECT_EQ(GetPixel(x, y), 0);
  const std::array<std::uint8_t, kGraphicsWidth* kGraphicsHeight> written = TheMachine().pixels;

  // Scrolled up a row, the cells keep what they show; the row below them is blank now.
  MoveCursor(29, 1);
  PutLine("");
  TakeTiles();
  MoveCursor(4, 3);
  PutText("aXc");
  EXPECT_TRUE(TakeTiles().empty());
  MoveCursor(5, 3);
  PutText("aXc");
  EXPECT_EQ(TakeTiles(), (Tiles{{2, 4}, {3, 4}, {4, 4}}));
  // Both rows show what the first one showed before the scroll.
  for (int row = 0; row < kCellHeight; ++row) {
    for (int column = 16; column < 40; ++column) {
      const int before = (4 * kCellHeight + row) * kGraphicsWidth + column;
      ASSERT_EQ(TheMachine().pixels[before - kCellHeight * kGraphicsWidth], written[before])
          << "pixel " << column << "," << 3 * kCellHeight + row;
      ASSERT_EQ(TheMachine().pixels[before], written[before])
          << "pixel " << column << "," << 4 * kCellHeight + row;
    }
  }

  // Cleared, every cell is written afresh.
  ClearScreen();
  TakeTiles();
  MoveCursor(5, 3);
  PutText("aXc");
  EXPECT_EQ(TakeTiles(), (Tiles{{2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(DisplayChangesTest, TheTextModeShowsNoPaletteAndThePictureMarksWhereEntriesShow) {
  EnterTextMode();
  TakeTiles();
  SetPaletteEntry(3, {1, 1, 1});
  DisplayChanges c = Take();
  EXPECT_TRUE(c.palette);
  EXPECT_TRUE(c.tiles.empty());

  EnterPictureMode();
  std::uint8_t* picture = PictureFrame();
  picture[50 * 320 + 100] = 7;   // tile (12, 3)
  picture[199 * 320 + 319] = 8;  // tile (39, 12), in the half tile at the bottom
  TakeTiles();
  // Entries 6 to 8 set, entry 6 to the colour it had: only the pixels of 7 and 8 change.
  const Rgb six = TheMachine().dac[6];
  const std::uint8_t block[9] = {six.red, six.green, six.blue, 1, 2, 3, 4, 5, 6};
  SetDacBlock(6, 3, block);
  EXPECT_EQ(TakeTiles(), (Tiles{{12, 3}, {39, 12}}));
  SetDacBlock(6, 3, block);
  EXPECT_TRUE(TakeTiles().empty());
}

}  // namespace
