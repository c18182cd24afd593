#include "web/canvas_image.h"

#include <algorithm>
#include <array>

#include "platform/text_screen.h"

namespace {

// A palette as the RGBA bytes of its entries.
template <std::size_t N>
std::array<std::array<std::uint8_t, 4>, N> Colours(const std::array<Rgb, N>& palette) {
  std::array<std::array<std::uint8_t, 4>, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = {Expand6To8(palette[i].red), Expand6To8(palette[i].green), Expand6To8(palette[i].blue),
              255};
  }
  return out;
}

template <std::size_t N>
void Convert(const std::uint8_t* indexes, const std::array<Rgb, N>& palette, int width,
             const DirtyRect& r, std::uint8_t* rgba) {
  const auto colours = Colours(palette);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* from = indexes + static_cast<std::ptrdiff_t>(y) * width;
    std::uint8_t* to = rgba + static_cast<std::ptrdiff_t>(y) * width * 4;
    for (int x = r.left; x < r.right; ++x) {
      const auto& c = colours[from[x] % N];
      std::copy(c.begin(), c.end(), to + x * 4);
    }
  }
}

}  // namespace

DirtyRect CanvasImage::Update(const Machine& m, const DisplayChanges& changes) {
  const int w = ModeWidth(m.mode);
  const int h = ModeHeight(m.mode);
  DirtyRect r = changes.area;
  if (w != width_ || h != height_ || changes.mode || changes.palette) r = {0, 0, w, h};
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    rgba_.assign(static_cast<std::size_t>(w) * h * 4, 0);
  }
  r = {std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w),
       std::clamp(r.bottom, 0, h)};
  if (r.empty()) return {};

  switch (m.mode) {
    case DisplayMode::kGraphics:
      Convert(m.pixels.data(), m.palette, w, r, rgba_.data());
      break;
    case DisplayMode::kPicture:
      Convert(m.picture.data(), m.dac, w, r, rgba_.data());
      break;
    case DisplayMode::kText:
      // Cells are drawn whole.
      r.left -= r.left % kCellWidth;
      r.top -= r.top % kCellHeight;
      r.right = std::min(w, (r.right + kCellWidth - 1) / kCellWidth * kCellWidth);
      r.bottom = std::min(h, (r.bottom + kCellHeight - 1) / kCellHeight * kCellHeight);
      text_.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
      DrawTextCells(m, r, text_.data());
      Convert(text_.data(), StandardPalette(), w, r, rgba_.data());
      break;
  }
  return r;
}
