// The machine's screen (any of its modes, the text mode as its 640x400 cells) as true-colour
// pixels, kept up to date from the display changes: the one picture that the window and the page
// both show, so that neither converts the palette itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The changed tiles of a picture of the given size as rectangles of pixels, clipped to it: each
// row's runs of tiles, a run joined with the same run of the rows below.
void TileRects(const DirtyTiles& tiles, int width, int height, std::vector<ScreenRect>& out);

// How a pixel is laid out in its 32 bits: the word 0xAARRGGBB (SDL's ARGB8888, an X11 image), or
// the bytes red, green, blue, alpha in memory order (a canvas's ImageData).
enum class PixelLayout { kArgbWord, kRgbaBytes };

// The colour a palette entry shows, as the VGA's DAC puts it out, opaque.
std::uint32_t PixelOf(Rgb c, PixelLayout layout = PixelLayout::kArgbWord);

class ScreenImage {
 public:
  explicit ScreenImage(PixelLayout layout = PixelLayout::kArgbWord) : layout_(layout) {}

  // Brings the image up to date with the machine: the changed tiles (everything after a mode
  // change, and the first time). Returns the rectangles converted afresh; outside them the
  // colours are what they were, since the changes name every pixel that shows a new colour (a
  // palette change names just the tiles that show its entry).
  const std::vector<ScreenRect>& Update(const Machine& m, const DisplayChanges& changes);
  // The next update converts everything afresh.
  void Invalidate() { valid_ = false; }

  int width() const { return width_; }
  int height() const { return height_; }
  // width() x height() pixels in the image's layout, row after row.
  const std::uint32_t* pixels() const { return pixels_.data(); }
  DisplayMode mode() const { return mode_; }
  PixelLayout layout() const { return layout_; }

 private:
  void Resize(DisplayMode mode);
  void Convert(const Machine& m, const ScreenRect& r);

  PixelLayout layout_;
  DisplayMode mode_ = DisplayMode::kText;
  bool valid_ = false;
  int width_ = 0, height_ = 0;
  std::array<std::uint32_t, 256> colours_{};
  std::vector<std::uint8_t> cells_;  // the text mode's cells as attribute indexes
  std::vector<std::uint32_t> pixels_;
  std::vector<ScreenRect> rects_;
};
