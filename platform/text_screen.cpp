/*
 * Turns the machine's text cells into UTF-8 text or into a picture of attribute indexes. Both
 * functions look cells up by zero-based row and column and leave the machine as it is.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/font.h"

namespace {

const TextCell& Cell(const Machine& m, int row, int column) {
  return m.text[row * kTextColumns + column];
}

}  // namespace

std::string TextScreenCells(const Machine& m) {
  std::string out;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      AppendUtf8(out, Cp437ToUnicode(Cell(m, row, column).character));
    }
    out += '\n';
  }
  return out;
}

void DrawTextCells(const Machine& m, const DirtyRect& area, std::uint8_t* pixels) {
  // Near edges round down and far edges up, so a partly covered cell is drawn whole: left 5 and
  // right 17 give columns 0 to 2. The clamps keep an area reaching past the screen inside the
  // cells and the picture.
  const int firstColumn = std::clamp(area.left / kCellWidth, 0, kTextColumns);
  const int endColumn = std::clamp((area.right + kCellWidth - 1) / kCellWidth, 0, kTextColumns);
  const int firstRow = std::clamp(area.top / kCellHeight, 0, kTextRows);
  const int endRow = std::clamp((area.bottom + kCellHeight - 1) / kCellHeight, 0, kTextRows);
  for (int row = firstRow; row < endRow; ++row) {
    for (int column = firstColumn; column < endColumn; ++column) {
      const TextCell& cell = Cell(m, row, column);
      const auto fg = static_cast<std::uint8_t>(cell.attribute & 15);
      for (int y = 0; y < kCellHeight; ++y) {
        const std::uint8_t bits = kScreenFont[cell.character][y];
        std::uint8_t* line = pixels + (row * kCellHeight + y) * kTextWidth + column * kCellWidth;
        // Bit 7 is the leftmost pixel.
        for (int x = 0; x < kCellWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : 0;
      }
    }
  }
}
