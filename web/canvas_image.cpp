/*
 * Converts the machine's screen from palette indexes to RGBA and reports which rectangles differ
 * from the last update. The display mode selects the index buffer and its palette; text cells are
 * first drawn into a persistent index buffer. Each index in the area is then compared with the one
 * last shown, so only differing pixels are converted and only their tiles returned. This relies on
 * the RGBA pixels and remembered indexes being written together and kept across calls.
 */
#include "web/canvas_image.h"

#include <algorithm>
#include <array>

#include "platform/text_screen.h"

namespace {

using Colour = std::array<std::uint8_t, 4>;

// A palette as the RGBA bytes of its entries.
template <std::size_t N>
std::vector<Colour> Colours(const std::array<Rgb, N>& palette) {
  std::vector<Colour> out(N);
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = {Expand6To8(palette[i].red), Expand6To8(palette[i].green), Expand6To8(palette[i].blue),
              255};
  }
  return out;
}

}  // namespace

std::vector<DirtyRect> CanvasImage::Update(const Machine& m, const DisplayChanges& changes) {
  const int w = ModeWidth(m.mode);
  const int h = ModeHeight(m.mode);
  // Decided before the stored size is overwritten below. The size starts at 0 x 0, so the first
  // update is a whole one.
  const bool whole = w != width_ || h != height_ || changes.mode || changes.palette;
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    rgba_.assign(static_cast<std::size_t>(w) * h * 4, 0);
    shown_.assign(static_cast<std::size_t>(w) * h, 0);
  }
  DirtyRect r = whole ? DirtyRect{0, 0, w, h} : changes.area;
  r = {std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w),
       std::clamp(r.bottom, 0, h)};
  if (r.empty()) return {};

  const std::uint8_t* indexes = nullptr;
  std::vector<Colour> colours;
  switch (m.mode) {
    case DisplayMode::kGraphics:
      indexes = m.pixels.data();
      colours = Colours(m.palette);
      break;
    case DisplayMode::kPicture:
      indexes = m.picture.data();
      colours = Colours(m.dac);
      break;
    case DisplayMode::kText:
      // Cells are drawn whole.
      r.left -= r.left % kCellWidth;
      // Rounds down here and up below: with cells 16 high, rows 5 to 18 become 0 to 32. Cells
      // outside the area keep their earlier drawing.
      r.top -= r.top % kCellHeight;
      r.right = std::min(w, (r.right + kCellWidth - 1) / kCellWidth * kCellWidth);
      r.bottom = std::min(h, (r.bottom + kCellHeight - 1) / kCellHeight * kCellHeight);
      text_.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
      DrawTextCells(m, r, text_.data());
      indexes = text_.data();
      colours = Colours(StandardPalette());
      break;
  }

  // Pixels whose index changed, and the tiles they lie in.
  const int tileColumns = (w + kTile - 1) / kTile;
  const int tileRows = (h + kTile - 1) / kTile;
  std::vector<bool> changed(static_cast<std::size_t>(tileColumns) * tileRows, false);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    for (int x = r.left; x < r.right; ++x) {
      const std::uint8_t index = indexes[row + x];
      // After a palette change equal indexes can have new colours, so a whole update skips
      // nothing.
      if (!whole && index == shown_[row + x]) continue;
      shown_[row + x] = index;
      const Colour& c = colours[index % colours.size()];
      std::copy(c.begin(), c.end(), rgba_.begin() + static_cast<std::ptrdiff_t>(row + x) * 4);
      changed[static_cast<std::size_t>(y / kTile) * tileColumns + x / kTile] = true;
    }
  }
  if (whole) return {r};

  // Runs of changed tiles along each row of tiles.
  std::vector<DirtyRect> out;
  for (int ty = 0; ty < tileRows; ++ty) {
    for (int tx = 0; tx < tileColumns; ++tx) {
      if (!changed[static_cast<std::size_t>(ty) * tileColumns + tx]) continue;
      int end = tx + 1;
      while (end < tileColumns && changed[static_cast<std::size_t>(ty) * tileColumns + end]) ++end;
      // Right and bottom are exclusive and clipped to the screen: at 200 rows the seventh tile row
      // spans 192 to 200, not 224.
      out.push_back(
          {tx * kTile, ty * kTile, std::min(w, end * kTile), std::min(h, (ty + 1) * kTile)});
      // The loop's increment then passes over tile `end`, already known to be unchanged or past
      // the last column.
      tx = end;
    }
  }
  return out;
}
