// The display modes, text output and pixels: the video BIOS's share of the services.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/font.h"
#include "platform/private/state.h"

namespace {

int TextRowsOfMode() {
  return MachineState().mode == DisplayMode::kGraphics ? kGraphicsRows : kTextRows;
}

// Cells from..to-1 of a row, written.
void MarkCells(int row, int from, int to) {
  if (to <= from) return;
  const int y0 = (row - 1) * kCellHeight;
  MarkArea((from - 1) * kCellWidth, y0, (to - 1) * kCellWidth, y0 + kCellHeight);
}

// Each glyph row's eight pixels as they lie in memory, left to right: all bits set where the row
// has ink, 0 elsewhere. A cell's row is then one 8-byte store.
static_assert(kCellWidth == sizeof(std::uint64_t));
const std::array<std::uint64_t, 256> kInk = [] {
  std::array<std::uint64_t, 256> ink{};
  for (int bits = 0; bits < 256; ++bits) {
    std::array<std::uint8_t, kCellWidth> pixels{};
    for (int x = 0; x < kCellWidth; ++x) pixels[x] = (bits & (0x80 >> x)) != 0 ? 0xFF : 0;
    std::memcpy(&ink[bits], pixels.data(), sizeof ink[bits]);
  }
  return ink;
}();

// The same as a little-endian word, 1 where the row has ink: the row's bit 7 - x lands in bit 0 of
// byte x. The eight copies the product makes lie 9 bits apart and never overlap.
constexpr std::uint64_t Ink(std::uint8_t bits) {
  return ((bits * std::uint64_t{0x8040201008040201}) >> 7) & std::uint64_t{0x0101010101010101};
}
static_assert(Ink(0x80) == 0x01 && Ink(0x01) == std::uint64_t{0x01} << 56 &&
              Ink(0xFF) == std::uint64_t{0x0101010101010101} && Ink(0xA5) == 0x0100010000010001);

// A cell row's first pixel, which lies on a word boundary (see Machine::pixels). (A builtin of
// GCC and clang: the emscripten C++ library has no std::assume_aligned.)
std::uint8_t* Aligned(std::uint8_t* line) {
  return static_cast<std::uint8_t*>(__builtin_assume_aligned(line, alignof(std::uint64_t)));
}

// One character cell, painted completely: the glyph in the foreground, the rest in attribute 0.
// Whether that changed it; the caller marks it as changed.
bool WriteCell(int row, int column, std::uint8_t character) {
  Machine& m = MachineState();
  if (m.mode == DisplayMode::kText) {
    m.text[(row - 1) * kTextColumns + (column - 1)] = {character,
                                                       static_cast<std::uint8_t>(m.foreground)};
    return true;
  }
  if (m.mode != DisplayMode::kGraphics) return false;
  const auto fg = static_cast<std::uint8_t>(m.foreground);
  TextCell& cell = m.graphicsText[(row - 1) * kTextColumns + (column - 1)];
  // The form draws its fields whole at every key, nearly all of them as they stand.
  if (cell.character == character && cell.attribute == fg && IsCellPainted(column - 1, row - 1)) {
    return false;
  }
  cell = {character, fg};
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  std::uint8_t anySet = 0, allSet = 0xFF;
  std::uint8_t* line = m.pixels.data() + y0 * kGraphicsWidth + x0;
  if constexpr (std::endian::native == std::endian::little) {
    // The glyph's sixteen rows read as two words, row y in byte y % 8.
    static_assert(kCellHeight == 2 * sizeof(std::uint64_t));
    std::uint64_t upper = 0, lower = 0;
    std::memcpy(&upper, &kScreenFont[character][0], sizeof upper);
    std::memcpy(&lower, &kScreenFont[character][8], sizeof lower);
    for (int y = 0; y < kCellHeight; ++y, line += kGraphicsWidth) {
      const auto bits = static_cast<std::uint8_t>((y < 8 ? upper : lower) >> (8 * (y % 8)));
      anySet |= bits;
      allSet &= bits;
      const std::uint64_t inked = Ink(bits) * fg;
      std::memcpy(Aligned(line), &inked, sizeof inked);
    }
  } else {
    for (int y = 0; y < kCellHeight; ++y, line += kGraphicsWidth) {
      const std::uint8_t bits = kScreenFont[character][y];
      anySet |= bits;
      allSet &= bits;
      const std::uint64_t inked = kInk[bits] & (fg * std::uint64_t{0x0101010101010101});
      std::memcpy(Aligned(line), &inked, sizeof inked);
    }
  }
  // The cell now shows its foreground where the glyph has ink and attribute 0 elsewhere.
  NoteCellAttributes(
      column - 1, row - 1,
      static_cast<std::uint16_t>((anySet != 0 ? 1u << fg : 0u) | (allSet != 0xFF ? 1u : 0u)));
  return true;
}

// Moves text rows 1 to bottom up by one row and clears the bottom one.
void ScrollTextArea(int bottom) {
  Machine& m = MachineState();
  if (m.mode == DisplayMode::kText) {
    auto* cells = m.text.data();
    std::memmove(cells, cells + kTextColumns, sizeof(TextCell) * kTextColumns * (bottom - 1));
    std::fill_n(cells + kTextColumns * (bottom - 1), kTextColumns, TextCell{' ', 0});
  } else if (m.mode == DisplayMode::kGraphics) {
    std::uint8_t* pixels = m.pixels.data();
    const int rowBytes = kGraphicsWidth * kCellHeight;
    // A text row at a time: each copy's source and target lie apart (memmove is
    // a byte loop under AddressSanitizer, memcpy the library's).
    for (int row = 0; row + 1 < bottom; ++row) {
      std::memcpy(pixels + row * rowBytes, pixels + (row + 1) * rowBytes, rowBytes);
    }
    std::fill_n(pixels + rowBytes * (bottom - 1), rowBytes, std::uint8_t{0});
    NoteRowsScrolled(bottom);
    auto* cells = m.graphicsText.data();
    std::memmove(cells, cells + kTextColumns, sizeof(TextCell) * kTextColumns * (bottom - 1));
    std::fill_n(cells + kTextColumns * (bottom - 1), kTextColumns, TextCell{' ', 0});
  } else {
    return;
  }
  MarkArea(0, 0, kTextColumns * kCellWidth, bottom * kCellHeight);
}

void LineBreak() {
  Machine& m = MachineState();
  const int lastRow = TextRowsOfMode();
  const int bottom = lastRow - 1;
  m.cursorColumn = 1;
  if (m.cursorRow >= lastRow) m.cursorRow = bottom;
  if (m.cursorRow == bottom) {
    ScrollTextArea(bottom);
  } else {
    ++m.cursorRow;
  }
}

void ClearText() {
  MachineState().text.fill(TextCell{' ', 0});
}

// The graphics screen all attribute 0, with no text written on it.
void ClearGraphics() {
  Machine& m = MachineState();
  m.pixels.fill(0);
  m.graphicsText.fill(TextCell{' ', 0});
  NoteGraphicsCleared();
}

}  // namespace

void EnterGraphicsMode() {
  EnterService();
  Machine& m = MachineState();
  m.mode = DisplayMode::kGraphics;
  ClearGraphics();
  m.palette = StandardPalette();
  m.foreground = 15;
  m.cursorRow = 1;
  m.cursorColumn = 1;
  MarkModeChange();
  MarkPalette();
  CurrentObserver().OnModeChange(m, DisplayMode::kGraphics);
}

void EnterTextMode() {
  EnterService();
  Machine& m = MachineState();
  m.mode = DisplayMode::kText;
  ClearText();
  m.foreground = 7;
  m.cursorRow = 1;
  m.cursorColumn = 1;
  MarkModeChange();
  CurrentObserver().OnModeChange(m, DisplayMode::kText);
}

void EnterPictureMode() {
  EnterService();
  Machine& m = MachineState();
  m.mode = DisplayMode::kPicture;
  m.picture.fill(0);
  m.dac = StandardPicturePalette();
  MarkModeChange();
  MarkPalette();
  CurrentObserver().OnModeChange(m, DisplayMode::kPicture);
}

void ClearScreen() {
  EnterService();
  Machine& m = MachineState();
  if (m.mode == DisplayMode::kText) {
    ClearText();
    MarkWholeScreen();
  } else if (m.mode == DisplayMode::kGraphics) {
    ClearGraphics();
    MarkWholeScreen();
  }
  m.cursorRow = 1;
  m.cursorColumn = 1;
  CurrentObserver().OnClearScreen(m);
}

void SetForeground(int attribute) {
  EnterService();
  MachineState().foreground = attribute & 15;
}

void MoveCursor(int row, int column) {
  EnterService();
  Machine& m = MachineState();
  m.cursorRow = std::clamp(row, 1, TextRowsOfMode());
  m.cursorColumn = std::clamp(column, 1, kTextColumns);
}

void PutText(std::string_view text) {
  EnterService();
  Machine& m = MachineState();
  const int length = static_cast<int>(text.size());
  if (kTextColumns - (m.cursorColumn - 1) < length && m.cursorColumn != 1) LineBreak();
  // A run of cells changed in one row is marked at once, where the run or the row ends.
  int from = 0;  // the run's first column, 0 while there is none
  for (const char c : text) {
    // A text longer than a row goes on at the start of the next one.
    if (m.cursorColumn > kTextColumns) {
      if (from != 0) MarkCells(m.cursorRow, from, m.cursorColumn);
      from = 0;
      LineBreak();
    }
    if (WriteCell(m.cursorRow, m.cursorColumn, static_cast<std::uint8_t>(c))) {
      if (from == 0) from = m.cursorColumn;
    } else if (from != 0) {
      MarkCells(m.cursorRow, from, m.cursorColumn);
      from = 0;
    }
    ++m.cursorColumn;
  }
  if (from != 0) MarkCells(m.cursorRow, from, m.cursorColumn);
}

void PutLine(std::string_view text) {
  PutText(text);
  LineBreak();
}

int CursorColumn() {
  EnterService();
  const Machine& m = MachineState();
  return m.cursorColumn > kTextColumns ? 1 : m.cursorColumn;
}

int GetPixel(int x, int y) {
  EnterService();
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return -1;
  return MachineState().pixels[y * kGraphicsWidth + x];
}

void SetPixel(int x, int y, int attribute) {
  EnterService();
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return;
  MachineState().pixels[y * kGraphicsWidth + x] = static_cast<std::uint8_t>(attribute & 15);
  NotePixelWritten(x, y, attribute & 15);
}

std::uint8_t* PictureFrame() {
  EnterService();
  // The caller writes through the pointer; count the whole frame as changed.
  MarkWholeScreen();
  return MachineState().picture.data();
}
