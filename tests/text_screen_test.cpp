#include "platform/text_screen.h"
#include "kit/terminal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

void Write(Machine& m, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    m.text[(row - 1) * kTextColumns + (column - 1)] = {static_cast<std::uint8_t>(c), attribute};
    ++column;
  }
}

std::unique_ptr<Machine> BlankTextScreen() {
  auto m = std::make_unique<Machine>();
  m->text.fill(TextCell{' ', 7});
  return m;
}

TEST(TextScreen, PlainLinesWithoutTrailingBlanksOrEmptyRows) {
  auto m = BlankTextScreen();
  Write(*m, 1, 1, "Hello", 7);
  Write(*m, 3, 3, "W\x82rld \xB2 ", 15);  // a trailing blank in the row's own text too
  Write(*m, 5, 80, "x", 7);
  EXPECT_EQ(TextScreenTrimmed(*m, false),
            "Hello\n\n  W\xC3\xA9rld \xE2\x96\x93\n\n" + std::string(79, ' ') + "x\n");
}

TEST(TextScreen, ColoursKeepTheTerminalsBackgroundAndEndEachRow) {
  auto m = BlankTextScreen();
  Write(*m, 1, 1, "Hi", 7);
  Write(*m, 1, 3, "KWO", 15);
  Write(*m, 2, 1, "ok", 15);
  Write(*m, 2, 3, "!", 12);
  // Light grey is the terminal's own text colour, white its bold form, light red bright red; no
  // background is ever set, so the text reads on light and dark themes alike.
  EXPECT_EQ(TextScreenTrimmed(*m, true),
            "\x1b[0mHi\x1b[0;1mKWO\x1b[0m\n"
            "\x1b[0;1mok\x1b[0;91m!\x1b[0m\n");
}

TEST(TextScreen, CellsAreAllTwentyFiveRowsOfEighty) {
  auto m = BlankTextScreen();
  Write(*m, 25, 80, "\xDB", 7);
  const std::string cells = TextScreenCells(*m);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 25);
  EXPECT_EQ(cells.substr(cells.size() - 5), " \xE2\x96\x88\n");
}

TEST(TextScreen, AnEmptyScreenPrintsNothing) {
  auto m = BlankTextScreen();
  EXPECT_EQ(TextScreenTrimmed(*m, true), "");
  EXPECT_EQ(TextScreenTrimmed(*m, false), "");
}

}  // namespace
