/*
 * Turns the machine's indexed pixels into 32-bit colours and tells the caller which rectangles
 * were redone. An update first fits the buffers to the mode, then refills the colour table, then
 * picks the rectangles and converts them; the order matters because conversion reads both the
 * table and the buffer width. Changed tiles are merged into rectangles, while a mode change or an
 * invalid image redoes the whole screen as one. The returned list is a member that the next update
 * overwrites.
 */
#include "kit/screen_image.h"

#include <algorithm>
#include <cstring>

#include "platform/text_screen.h"

std::uint32_t PixelOf(Rgb c, PixelLayout layout) {
  const std::uint8_t red = Expand6To8(c.red), green = Expand6To8(c.green),
                     blue = Expand6To8(c.blue);
  if (layout == PixelLayout::kArgbWord) {
    return 0xFF000000u | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) |
           std::uint32_t{blue};
  }
  // The bytes in memory order, whatever the machine's byte order.
  const std::uint8_t bytes[4] = {red, green, blue, 255};
  // Copying the bytes keeps red first in memory; on a little-endian machine the word then reads
  // 0xFFBBGGRR.
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void TileRects(const DirtyTiles& tiles, int width, int height, std::vector<ScreenRect>& out) {
  out.clear();
  // At least one clean tile separates two runs, so an even number of columns holds at most half as
  // many runs: 8 columns, 4 runs.
  constexpr int kMostRuns = DirtyTiles::kColumns / 2;
  const int columns =
      std::min(DirtyTiles::kColumns, (width + DirtyTiles::kWidth - 1) / DirtyTiles::kWidth);
  const int rows =
      std::min(DirtyTiles::kRows, (height + DirtyTiles::kHeight - 1) / DirtyTiles::kHeight);
  // The rectangles that reach down to the current row, which its runs may extend.
  std::array<std::size_t, kMostRuns> open{}, reaching{};
  int openCount = 0;
  for (int row = 0; row < rows; ++row) {
    const int y = row * DirtyTiles::kHeight;
    const int h = std::min(DirtyTiles::kHeight, height - y);
    int reachingCount = 0;
    for (int column = 0; column < columns;) {
      if (!tiles.Has(column, row)) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns && tiles.Has(column, row)) ++column;
      const int x = first * DirtyTiles::kWidth;
      const int w = std::min(column * DirtyTiles::kWidth, width) - x;
      // The end of the list stands for no match, and it is also the index a newly pushed rectangle
      // gets. Indexes stay good when the vector reallocates, as pointers would not.
      std::size_t index = out.size();
      for (int i = 0; i < openCount; ++i) {
        if (out[open[i]].x == x && out[open[i]].w == w) index = open[i];
      }
      if (index == out.size()) {
        out.push_back({x, y, w, h});
      } else {
        out[index].h += h;
      }
      reaching[reachingCount++] = index;
    }
    // Only rectangles that this row touched stay open, so after a clean row the same columns start
    // a new rectangle.
    open = reaching;
    openCount = reachingCount;
  }
}

void ScreenImage::Resize(DisplayMode mode) {
  mode_ = mode;
  width_ = ModeWidth(mode);
  height_ = ModeHeight(mode);
  const auto size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  cells_.assign(mode == DisplayMode::kText ? size : 0, 0);
  pixels_.assign(size, 0);
  valid_ = false;
}

void ScreenImage::Convert(const Machine& m, const ScreenRect& r) {
  const std::uint8_t* source = m.pixels.data();
  if (m.mode == DisplayMode::kPicture) {
    source = m.picture.data();
  } else if (m.mode == DisplayMode::kText) {
    // The text mode's cells drawn as pixels.
    DrawTextCells(m, DirtyRect{r.x, r.y, r.x + r.w, r.y + r.h}, cells_.data());
    source = cells_.data();
  }
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    const std::uint8_t* in = source + row;
    std::uint32_t* out = pixels_.data() + row;
    for (int x = r.x; x < r.x + r.w; ++x) out[x] = colours_[in[x]];
  }
}

const std::vector<ScreenRect>& ScreenImage::Update(const Machine& m,
                                                   const DisplayChanges& changes) {
  rects_.clear();
  bool whole = changes.mode;
  if (m.mode != mode_ || !valid_) {
    Resize(m.mode);
    whole = true;
  }
  // A mode without width leaves the image invalid, so the next update sizes it again.
  if (width_ == 0) return rects_;

  if (m.mode == DisplayMode::kGraphics) {
    for (int i = 0; i < 16; ++i) colours_[i] = PixelOf(m.palette[i], layout_);
  } else if (m.mode == DisplayMode::kPicture) {
    for (int i = 0; i < 256; ++i) colours_[i] = PixelOf(m.dac[i], layout_);
  } else {
    for (int i = 0; i < 16; ++i) colours_[i] = PixelOf(StandardPalette()[i], layout_);
  }
  if (whole) {
    rects_.push_back({0, 0, width_, height_});
  } else {
    TileRects(changes.tiles, width_, height_, rects_);
  }
  for (const ScreenRect& r : rects_) Convert(m, r);
  valid_ = true;
  return rects_;
}
