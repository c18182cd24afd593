// The machine's screen as the page's canvas shows it: RGBA pixels at the current mode's own
// resolution (the text mode as its 640x400 cells), each attribute or palette index in its colour
// as the VGA's DAC puts it out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

class CanvasImage {
 public:
  // The canvas is updated in tiles of this size: the trail's four mirrored points change a few
  // pixels far apart, which a single rectangle around them would make most of the screen.
  static constexpr int kTile = 32;

  // Brings the pixels up to date after `changes` and returns the rectangles to put on the canvas
  // (none when nothing shows differently): the whole screen after a mode or palette change, else
  // the tiles whose pixels changed.
  std::vector<DirtyRect> Update(const Machine& m, const DisplayChanges& changes);

  int width() const { return width_; }
  int height() const { return height_; }
  // width() x height() pixels of red, green, blue and an opaque alpha, row after row.
  const std::uint8_t* rgba() const { return rgba_.data(); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
  // The indexes the pixels show now.
  std::vector<std::uint8_t> shown_;
  // The text mode's picture of attribute indexes, kept between updates of some of its cells.
  std::vector<std::uint8_t> text_;
};
