/*
 * Checks how the machine's text cells become lines for a terminal, with and without colour codes.
 * Each test starts from spaces in attribute 7, writes a few cells and compares the whole output,
 * in which code page 437 bytes have become UTF-8.
 */
#include "desktop/terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {

void Write(Machine& m, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    // Rows and columns count from 1, the array from 0: with 80 columns, row 3, column 3 is cell 2
    // * 80 + 2 = 162.
    m.text[(row - 1) * kTextColumns + (column - 1)] = {static_cast<std::uint8_t>(c), attribute};
    ++column;
  }
}

std::unique_ptr<Machine> BlankTextScreen() {
  auto m = std::make_unique<Machine>();
  m->text.fill(TextCell{' ', 7});
  return m;
}

TEST(TerminalText, PlainLinesWithoutTrailingBlanksOrEmptyRows) {
  auto m = BlankTextScreen();
  Write(*m, 1, 1, "Hello", 7);
  Write(*m, 3, 3, "W\x82rld \xB2 ", 15);  // a trailing blank in the row's own text too
  Write(*m, 5, 80, "x", 7);
  EXPECT_EQ(TextScreenForTerminal(*m, false),
            "Hello\n\n  W\xC3\xA9rld \xE2\x96\x93\n\n" + std::string(79, ' ') + "x\n");
}

TEST(TerminalText, ColoursForLightGreyAndBrightWhiteEndingEachRow) {
  auto m = BlankTextScreen();
  Write(*m, 1, 1, "Hi", 7);
  Write(*m, 1, 3, "KWO", 15);
  Write(*m, 2, 1, "ok", 15);
  EXPECT_EQ(TextScreenForTerminal(*m, true),
            "\x1b[37;40mHi\x1b[97;40mKWO\x1b[0m\n"
            "\x1b[97;40mok\x1b[0m\n");
}

TEST(TerminalText, AnEmptyScreenPrintsNothing) {
  auto m = BlankTextScreen();
  EXPECT_EQ(TextScreenForTerminal(*m, true), "");
  EXPECT_EQ(TextScreenForTerminal(*m, false), "");
}

}  // namespace
