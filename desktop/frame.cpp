#include "desktop/frame.h"

#include <algorithm>
#include <cstring>

#include "platform/text_screen.h"

std::uint32_t ArgbOf(Rgb c) {
  return 0xFF000000u | (std::uint32_t{Expand6To8(c.red)} << 16) |
         (std::uint32_t{Expand6To8(c.green)} << 8) | std::uint32_t{Expand6To8(c.blue)};
}

void FrameImage::Resize(DisplayMode mode) {
  mode_ = mode;
  width_ = ModeWidth(mode);
  height_ = ModeHeight(mode);
  const auto size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  shadow_.assign(size, 0);
  cells_.assign(mode == DisplayMode::kText ? size : 0, 0);
  pixels_.assign(size, 0);
  valid_ = false;
}

const std::vector<FrameImage::RowRun>& FrameImage::Update(const Machine& m,
                                                          const DisplayChanges& changes) {
  runs_.clear();
  const DirtyRect& dirty = changes.area;
  bool paletteChanged = changes.palette || changes.mode;
  if (m.mode != mode_ || !valid_) {
    Resize(m.mode);
    paletteChanged = true;
  }
  if (width_ == 0) return runs_;

  const std::uint8_t* source = m.pixels.data();
  if (m.mode == DisplayMode::kGraphics) {
    for (int i = 0; i < 16; ++i) colours_[i] = ArgbOf(m.palette[i]);
  } else if (m.mode == DisplayMode::kPicture) {
    source = m.picture.data();
    for (int i = 0; i < 256; ++i) colours_[i] = ArgbOf(m.dac[i]);
  } else {
    // The text mode's cells drawn as pixels, in the standard colours.
    DrawTextCells(m, paletteChanged ? DirtyRect{0, 0, width_, height_} : dirty, cells_.data());
    source = cells_.data();
    for (int i = 0; i < 16; ++i) colours_[i] = ArgbOf(StandardPalette()[i]);
  }

  // A new palette recolours every pixel; otherwise only rows inside the dirty rectangle can have
  // changed, and of those only the ones whose indexes differ are converted again.
  int top = 0, bottom = height_;
  if (!paletteChanged) {
    if (dirty.empty()) return runs_;
    top = std::clamp(dirty.top, 0, height_);
    bottom = std::clamp(dirty.bottom, 0, height_);
  }
  const auto w = static_cast<std::size_t>(width_);
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* in = source + y * w;
    std::uint8_t* shadow = shadow_.data() + y * w;
    if (!paletteChanged && std::memcmp(in, shadow, w) == 0) continue;
    std::memcpy(shadow, in, w);
    std::uint32_t* out = pixels_.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) out[x] = colours_[in[x]];
    if (!runs_.empty() && runs_.back().bottom == y) {
      runs_.back().bottom = y + 1;
    } else {
      runs_.push_back({y, y + 1});
    }
  }
  valid_ = true;
  return runs_;
}

bool ScreenLayout::exact() const {
  return sourceWidth * factorX == target.w && sourceHeight * factorY == target.h;
}

ScreenLayout LayoutScreen(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  ScreenLayout l;
  l.sourceWidth = sourceWidth;
  l.sourceHeight = sourceHeight;
  if (sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return l;
  // Both modes fill a 4:3 monitor.
  int w = outputWidth, h = outputHeight;
  if (static_cast<long long>(w) * 3 > static_cast<long long>(h) * 4) {
    w = std::max(1, (h * 4 + 1) / 3);
  } else {
    h = std::max(1, (w * 3 + 2) / 4);
  }
  w = std::min(w, outputWidth);
  h = std::min(h, outputHeight);
  l.target = {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
  l.factorX = std::max(1, (w + sourceWidth - 1) / sourceWidth);
  l.factorY = std::max(1, (h + sourceHeight - 1) / sourceHeight);
  return l;
}

WindowSize ChooseWindowSize(int areaWidth, int areaHeight) {
  // The largest 4:3 size, in steps of 4x3 so that it keeps the proportion exactly.
  const int unit = std::max(0, std::min(areaWidth / 4, areaHeight / 3));
  WindowSize size{4 * unit, 3 * unit};
  const int whole = std::min(areaWidth / kGraphicsWidth, areaHeight / kGraphicsHeight);
  if (whole >= 1 && kGraphicsWidth * whole * 100 >= size.w * kWholeFactorShare) {
    size = {kGraphicsWidth * whole, kGraphicsHeight * whole};
  }
  if (size.w < kMinimumWindow.w) size = kMinimumWindow;
  return size;
}
