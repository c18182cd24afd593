// The display, keyboard and random services: the behaviours the rest of the program leans on.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/machine.h"
#include "tests/support/cells.h"
#include "tests/support/recording_host.h"

namespace {

class PlatformTest : public ::testing::Test, public MachineTest {};

// Every pixel of the cell shows the glyph in the attribute and the rest in 0.
bool CellShows(int row, int column, std::uint8_t character, int attribute) {
  return ::CellShows(TheMachine().pixels.data(), row, column, character, attribute,
                     [](int p) { return p == 0; });
}

bool CellIsEmpty(int row, int column) {
  return CellShows(row, column, ' ', 0);
}

TEST_F(PlatformTest, FontIsTheVgaCodePage437Font) {
  // Rows of "A" and of the full block as the VGA's 8x16 font has them.
  constexpr std::uint8_t kA[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                   0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(kScreenFont[0x41][y], kA[y]) << "row " << y;
    EXPECT_EQ(kScreenFont[0xDB][y], 0xFF) << "row " << y;
  }
  EXPECT_EQ(kScreenFont[0x20][8], 0);
}

TEST_F(PlatformTest, TextCellsArePaintedOpaquely) {
  EnterGraphicsMode();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) SetPixel(x, y, (x + y) % 2 ? 1 : 5);  // trail-like noise
  }
  SetForeground(15);
  MoveCursor(1, 1);
  PutText("A");
  EXPECT_TRUE(CellShows(1, 1, 'A', 15));
  EXPECT_EQ(CursorColumn(), 2);
}

TEST_F(PlatformTest, LineBreakOnRowsAboveTheBottomMovesDown) {
  EnterGraphicsMode();
  for (int row = 1; row <= 28; ++row) {
    SCOPED_TRACE(row);
    MoveCursor(row, 40);
    PutLine("x");
    EXPECT_EQ(TheMachine().cursorRow, row + 1);
    EXPECT_EQ(CursorColumn(), 1);
  }
  // Nothing scrolled: the first "x" is still on row 1.
  EXPECT_TRUE(CellShows(1, 40, 'x', 15));
}

TEST_F(PlatformTest, LineBreakOnTheLastRowScrollsTheTextAreaButNotTheLastRow) {
  EnterGraphicsMode();
  SetForeground(12);
  MoveCursor(1, 1);
  PutText("T");
  MoveCursor(2, 1);
  PutText("U");
  MoveCursor(29, 3);
  PutText("B");
  MoveCursor(30, 6);
  PutText("K");
  PutLine("L");  // on row 30, column 7
  // Row 2 moved to row 1, row 1 is gone, row 29 moved to 28 and row 29 is blank.
  EXPECT_TRUE(CellShows(1, 1, 'U', 12));
  EXPECT_TRUE(CellIsEmpty(2, 1));
  EXPECT_TRUE(CellShows(28, 3, 'B', 12));
  EXPECT_TRUE(CellIsEmpty(29, 3));
  // Row 30 keeps what was written on it.
  EXPECT_TRUE(CellShows(30, 6, 'K', 12));
  EXPECT_TRUE(CellShows(30, 7, 'L', 12));
  EXPECT_EQ(TheMachine().cursorRow, 29);
  EXPECT_EQ(CursorColumn(), 1);

  // A break on row 29, the bottom of the text area, scrolls too.
  MoveCursor(29, 1);
  PutLine("");
  EXPECT_TRUE(CellShows(27, 3, 'B', 12));
  EXPECT_EQ(TheMachine().cursorRow, 29);
}

// The text written on the graphics screen stays on record cell by cell: whatever the writes,
// breaks, scrolls and clears, every cell shows the glyph its record holds in its record's colour.
// Pixels drawn over a cell later leave its record as it was.
TEST_F(PlatformTest, TheGraphicsScreensTextIsRecordedWithItsPixels) {
  const Machine& m = TheMachine();
  const auto recordMatchesPixels = [&] {
    for (int row = 1; row <= kGraphicsRows; ++row) {
      for (int column = 1; column <= kTextColumns; ++column) {
        const TextCell& cell = m.graphicsText[(row - 1) * kTextColumns + (column - 1)];
        if (!CellShows(row, column, cell.character, cell.attribute)) {
          ADD_FAILURE() << "row " << row << " column " << column;
          return;
        }
      }
    }
  };
  EnterGraphicsMode();
  PutText("gone with the mode");
  EnterTextMode();
  EnterGraphicsMode();
  recordMatchesPixels();
  EXPECT_EQ(m.graphicsText[0].character, ' ');

  SetForeground(12);
  MoveCursor(3, 1);
  PutText("Up");
  MoveCursor(29, 75);
  SetForeground(5);
  PutText("wrapping");  // too long for the row: the break first scrolls rows 1 to 29
  MoveCursor(30, 78);
  PutLine("\xFA\xDB\xB2");  // fills row 30 to column 80; its break scrolls rows 1 to 29 again
  recordMatchesPixels();
  EXPECT_EQ(m.graphicsText[0].character, 'U');  // row 3, twice scrolled
  EXPECT_EQ(m.graphicsText[0].attribute, 12);
  EXPECT_EQ(m.graphicsText[27 * kTextColumns].character, 'w');  // row 29, once scrolled
  EXPECT_EQ(m.graphicsText[27 * kTextColumns].attribute, 5);
  EXPECT_EQ(m.graphicsText[28 * kTextColumns].character, ' ');
  EXPECT_EQ(m.graphicsText[29 * kTextColumns + 77].character, 0xFA);  // row 30 does not move

  SetPixel(0, 0, 9);  // over the "U"
  EXPECT_EQ(m.graphicsText[0].character, 'U');
  EXPECT_EQ(m.graphicsText[0].attribute, 12);

  ClearScreen();
  for (const TextCell& cell : m.graphicsText) {
    ASSERT_EQ(cell.character, ' ');
    ASSERT_EQ(cell.attribute, 0);
  }
  recordMatchesPixels();
}

TEST_F(PlatformTest, TextModeScrollsRowsOneTo24) {
  EnterTextMode();
  MoveCursor(1, 1);
  PutText("first");
  MoveCursor(25, 1);
  PutText("last");
  PutLine("");
  const Machine& m = TheMachine();
  EXPECT_EQ(m.text[0].character, ' ');        // "first" scrolled off the top
  EXPECT_EQ(m.text[24 * 80].character, 'l');  // row 25 did not move
  EXPECT_EQ(m.cursorRow, 24);
}

TEST_F(PlatformTest, PutTextBreaksOnlyWhenTheTextDoesNotFit) {
  EnterGraphicsMode();
  struct Case {
    int column;
    int length;
    int row;       // where the text starts
    int start;     // and its first column
    int column81;  // CursorColumn afterwards
  };
  const Case cases[] = {
      {71, 10, 5, 71, 1},  // exactly fits: ends in column 80, cursor past it reads 1
      {72, 10, 6, 1, 11},  // one too long: breaks first
      {1, 80, 5, 1, 1},    // a full row from column 1 never breaks first
      {75, 6, 5, 75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " length " << c.length);
    ClearScreen();
    MoveCursor(5, c.column);
    PutText(std::string(static_cast<std::size_t>(c.length), 'w'));
    EXPECT_TRUE(CellShows(c.row, c.start, 'w', 15));
    EXPECT_EQ(CursorColumn(), c.column81);
  }
}

TEST_F(PlatformTest, PixelsOutsideTheScreen) {
  EnterGraphicsMode();
  const int outside[][2] = {{640, 10}, {-1, 10}, {10, 480}, {10, -1}};
  for (const auto& p : outside) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    EXPECT_EQ(GetPixel(p[0], p[1]), -1);
    SetPixel(p[0], p[1], 9);
  }
  for (const std::uint8_t v : TheMachine().pixels) ASSERT_EQ(v, 0);
  SetPixel(639, 479, 9);
  EXPECT_EQ(GetPixel(639, 479), 9);
  EXPECT_EQ(GetPixel(0, 0), 0);
}

TEST_F(PlatformTest, GraphicsModeStartsWithTheStandardPalette) {
  EnterPictureMode();
  std::uint8_t white[256 * 3];
  std::fill(std::begin(white), std::end(white), std::uint8_t{63});
  SetDacBlock(0, 256, white);
  EnterGraphicsMode();
  SetPaletteEntry(3, {1, 2, 3});
  EnterGraphicsMode();
  const Machine& m = TheMachine();
  EXPECT_EQ(m.palette[14], (Rgb{63, 63, 21}));
  EXPECT_EQ(m.palette[3], (Rgb{0, 42, 42}));
  EXPECT_EQ(m.palette[8], (Rgb{21, 21, 21}));
  EXPECT_EQ(m.foreground, 15);
  // Entering the picture mode clears its frame.
  PictureFrame()[123] = 7;
  EnterPictureMode();
  EXPECT_EQ(TheMachine().picture[123], 0);
}

TEST_F(PlatformTest, EnteringTheTextModeResetsTheForeground) {
  EnterGraphicsMode();
  SetForeground(15);
  EnterTextMode();
  EXPECT_EQ(TheMachine().foreground, 7);
}

TEST_F(PlatformTest, RandomGeneratorValues) {
  // Unseeded, the state is 327680.
  EXPECT_EQ(RandomUnit(), 11837123.0f / 16777216.0f);
  MachineState().randomState = 0;
  EXPECT_EQ(RandomUnit(), 12820163.0f / 16777216.0f);
}

TEST_F(PlatformTest, SeedingFromTheTimeOfDay) {
  struct Case {
    TimeOfDay time;
    std::uint32_t state;
  };
  // Worked out from the IEEE double of the seconds since midnight, rounded to a single.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},          {{0, 0, 0, 1}, 0x456500},     {{12, 0, 0, 0}, 0x58E500},
      {{9, 41, 7, 35}, 0x468A00}, {{23, 59, 59, 99}, 0x570A00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.hour << ":" << c.time.minute << ":" << c.time.second
                                    << "." << c.time.hundredths);
    ResetMachine();
    host.time = c.time;
    SeedRandomFromClock();
    EXPECT_EQ(TheMachine().randomState, c.state);
  }
}

TEST_F(PlatformTest, FunctionKeysDeliverTheirMappedStrings) {
  const std::string f10 = pollkey::ExtendedKey(pollkey::kF10Scan);
  EXPECT_EQ(PollKey(), "");
  ASSERT_TRUE(PushKey(f10, true));
  EXPECT_EQ(PollKey(), f10);

  MapFunctionKey(10, "\xCF");
  ASSERT_TRUE(PushKey(f10, true));
  EXPECT_EQ(PollKey(), "\xCF");
  EXPECT_EQ(PollKey(), "");

  // A longer string comes one character per poll, cut to 15 characters, ahead of later keys.
  MapFunctionKey(1, "abcdefghijklmnopq");
  PushKey(std::string("\0;", 2), true);
  PushKey("z");
  std::string delivered;
  for (std::string k = PollKey(); !k.empty(); k = PollKey()) delivered += k;
  EXPECT_EQ(delivered, "abcdefghijklmnoz");

  // F11 and keys pushed as plain strings are never mapped.
  PushKey(pollkey::ExtendedKey(pollkey::kF10Scan), false);
  EXPECT_EQ(PollKey(), f10);
}

TEST_F(PlatformTest, KeyQueueKeepsOrderDrops253AndTheNewestWhenFull) {
  EXPECT_FALSE(PushKey("\xFD"));
  for (int i = 0; i < kKeyQueueCapacity; ++i) {
    ASSERT_TRUE(PushKey(std::string(1, static_cast<char>('a' + i % 26))));
  }
  EXPECT_FALSE(PushKey("!"));  // the newest key is the one lost
  for (int i = 0; i < kKeyQueueCapacity; ++i) {
    ASSERT_EQ(PollKey(), std::string(1, static_cast<char>('a' + i % 26))) << i;
  }
  EXPECT_EQ(PollKey(), "");
}

TEST_F(PlatformTest, BeepIsAToneAndDrawsNothing) {
  EnterGraphicsMode();
  Beep();
  EXPECT_EQ(host.events, std::vector<std::string>{"beep"});
  for (const std::uint8_t v : TheMachine().pixels) ASSERT_EQ(v, 0);
}

TEST_F(PlatformTest, EndProgramReturnsToTheTextModeWithItsStatus) {
  EnterGraphicsMode();
  EXPECT_EQ(EndStatusOf([] { EndProgram(0); }), 0);
  EXPECT_EQ(TheMachine().mode, DisplayMode::kText);
}

}  // namespace
