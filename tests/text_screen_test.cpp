/*
 * Checks that TextScreenCells gives the whole text screen as UTF-8 lines, down to its last cell.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/text_cells.h"

namespace {

TEST(TextScreen, CellsAreAllTwentyFiveRowsOfEighty) {
  auto m = BlankTextScreen();
  WriteCells(*m, 25, 80, "\xDB", 7);
  const std::string cells = TextScreenCells(*m);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 25);
  // Byte 0xDB is the full block of code page 437, three bytes in UTF-8; with the blank before it
  // and the newline that makes five.
  EXPECT_EQ(cells.substr(cells.size() - 5), " \xE2\x96\x88\n");
}

}  // namespace
