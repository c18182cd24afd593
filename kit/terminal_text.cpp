#include "kit/terminal_text.h"

#include "platform/cp437.h"

namespace {

// The terminal's colour numbers for the PC's attributes 0 to 7 (the PC counts blue as 1, the
// terminal red).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourOf(int attribute) {
  // The two greys of ordinary text are the terminal's own text colour, plain and bold, so that
  // they read on whatever background the terminal has.
  if (attribute == 7) return "\x1b[0m";
  if (attribute == 15) return "\x1b[0;1m";
  const int ansi = kAnsiOf[attribute & 7];
  const int base = (attribute & 8) ? 90 : 30;
  return "\x1b[0;" + std::to_string(base + ansi) + "m";
}

const TextCell& Cell(const Machine& m, int row, int column) {
  return m.text[row * kTextColumns + column];
}

// The length of a row without its trailing blanks (code 0 shows as a blank too).
int RowLength(const Machine& m, int row) {
  int length = kTextColumns;
  while (length > 0) {
    const std::uint8_t c = Cell(m, row, length - 1).character;
    if (c != ' ' && c != 0) break;
    --length;
  }
  return length;
}

}  // namespace

std::string TextScreenTrimmed(const Machine& m, bool colours) {
  int rows = kTextRows;
  while (rows > 0 && RowLength(m, rows - 1) == 0) --rows;
  std::string out;
  for (int row = 0; row < rows; ++row) {
    const int length = RowLength(m, row);
    int attribute = -1;
    for (int column = 0; column < length; ++column) {
      const TextCell& cell = Cell(m, row, column);
      if (colours && cell.attribute != attribute) {
        attribute = cell.attribute;
        out += ColourOf(attribute);
      }
      AppendUtf8(out, Cp437ToUnicode(cell.character));
    }
    if (colours && attribute >= 0) out += kTerminalReset;
    out += '\n';
  }
  return out;
}
