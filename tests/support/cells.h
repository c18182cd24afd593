// Reading text cells back from a 640-pixel-wide screen of attributes, by the screen font.
#pragma once

#include <cstdint>
#include <string>

#include "platform/font.h"
#include "platform/machine.h"

// Whether the glyph lights pixel (x, y) of its 8x16 cell.
inline bool GlyphBit(std::uint8_t character, int x, int y) {
  return (kScreenFont[character][y] & (0x80 >> x)) != 0;
}

// The attribute of pixel (x, y) of text cell (row, column), both counted from 1.
inline int CellPixel(const std::uint8_t* pixels, int row, int column, int x, int y) {
  return pixels[((row - 1) * kCellHeight + y) * kGraphicsWidth + (column - 1) * kCellWidth + x];
}

// Whether the cell shows the glyph: every pixel of it in the attribute, every other pixel one
// that `background` accepts.
template <typename Background>
bool CellShows(const std::uint8_t* pixels, int row, int column, std::uint8_t glyph, int attribute,
               Background background) {
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const int p = CellPixel(pixels, row, column, x, y);
      if (GlyphBit(glyph, x, y) ? p != attribute : !background(p)) return false;
    }
  }
  return true;
}

// The text a row shows from the column on, read glyph by glyph ('?' where no glyph matches); the
// blank comes before the other empty glyphs (codes 0 and 255).
inline std::string CellText(const std::uint8_t* pixels, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    int found = -1;
    for (int k = 0; k < 256 && found < 0; ++k) {
      const auto c = static_cast<std::uint8_t>((k + 32) % 256);
      bool same = true;
      for (int y = 0; y < kCellHeight && same; ++y) {
        for (int x = 0; x < kCellWidth && same; ++x) {
          same = (CellPixel(pixels, row, column + i, x, y) != 0) == GlyphBit(c, x, y);
        }
      }
      if (same) found = c;
    }
    text += static_cast<char>(found < 0 ? '?' : found);
  }
  return text;
}
