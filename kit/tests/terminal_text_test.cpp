#include "kit/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text_cells.h"

namespace {

TEST(TerminalText, PlainLinesWithoutTrailingBlanksOrEmptyRows) {
  auto m = BlankTextScreen();
  WriteCells(*m, 1, 1, "Hello", 7);
  WriteCells(*m, 3, 3, "W\x82rld \xB2 ", 15);  // a trailing blank in the row's own text too
  WriteCells(*m, 5, 80, "x", 7);
  EXPECT_EQ(TextScreenTrimmed(*m, false),
            "Hello\n\n  W\xC3\xA9rld \xE2\x96\x93\n\n" + std::string(79, ' ') + "x\n");
}

TEST(TerminalText, ColoursKeepTheTerminalsBackgroundAndEndEachRow) {
  auto m = BlankTextScreen();
  WriteCells(*m, 1, 1, "Hi", 7);
  WriteCells(*m, 1, 3, "KWO", 15);
  WriteCells(*m, 2, 1, "ok", 15);
  WriteCells(*m, 2, 3, "!", 12);
  // Light grey is the terminal's own text colour, white its bold form, light red bright red; no
  // background is ever set, so the text reads on light and dark themes alike.
  EXPECT_EQ(TextScreenTrimmed(*m, true),
            "\x1b[0mHi\x1b[0;1mKWO\x1b[0m\n"
            "\x1b[0;1mok\x1b[0;91m!\x1b[0m\n");
}

TEST(TerminalText, AnEmptyScreenPrintsNothing) {
  auto m = BlankTextScreen();
  EXPECT_EQ(TextScreenTrimmed(*m, true), "");
  EXPECT_EQ(TextScreenTrimmed(*m, false), "");
}

}  // namespace
