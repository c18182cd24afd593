#include "desktop/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

// The terminal's colour numbers for the PC's attributes 0 to 7 (the PC counts blue as 1, the
// terminal red).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourOf(int attribute) {
  const int ansi = kAnsiOf[attribute & 7];
  const int base = (attribute & 8) ? 90 : 30;
  return "\x1b[" + std::to_string(base + ansi) + ";40m";
}

}  // namespace

std::string TextScreenForTerminal(const Machine& m, bool colours) {
  int rows = kTextRows;
  auto rowLength = [&m](int row) {
    int length = kTextColumns;
    // Code 0 shows as a blank too.
    while (length > 0) {
      const std::uint8_t c = m.text[row * kTextColumns + length - 1].character;
      if (c != ' ' && c != 0) break;
      --length;
    }
    return length;
  };
  while (rows > 0 && rowLength(rows - 1) == 0) --rows;

  std::string out;
  for (int row = 0; row < rows; ++row) {
    const int length = rowLength(row);
    int attribute = -1;
    for (int column = 0; column < length; ++column) {
      const TextCell& cell = m.text[row * kTextColumns + column];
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

bool StdoutIsTerminal() {
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}
