// The machine's screen (any of its modes, the text mode as its 640x400 cells) as true-colour
// pixels ready for the display, and where it goes in the
// window. Kept free of SDL so that it can be measured and tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

// Pixels 0xAARRGGBB, one row after the other.
class FrameImage {
 public:
  struct RowRun {
    int top = 0, bottom = 0;  // bottom exclusive
  };

  // Brings the image up to date with the machine: the rows that differ from what was converted
  // last time (all rows after a mode or palette change). The runs of changed rows are returned
  // for uploading.
  const std::vector<RowRun>& Update(const Machine& m, const DisplayChanges& changes);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint32_t* pixels() const { return pixels_.data(); }
  DisplayMode mode() const { return mode_; }

 private:
  void Resize(DisplayMode mode);

  DisplayMode mode_ = DisplayMode::kText;
  bool valid_ = false;
  int width_ = 0, height_ = 0;
  std::array<std::uint32_t, 256> colours_{};
  std::vector<std::uint8_t> shadow_;  // the indexes the image was converted from
  std::vector<std::uint8_t> cells_;   // the text mode's cells as attribute indexes
  std::vector<std::uint32_t> pixels_;
  std::vector<RowRun> runs_;
};

// The colour a palette entry shows, as 0xFFRRGGBB.
std::uint32_t ArgbOf(Rgb c);

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// How a screen of the mode is laid into an output of the given size: letterboxed at 4:3 (the
// 320x200 picture with the VGA's tall pixels, the 640x480 screen with square ones), first
// enlarged by whole factors to at least the letterbox's size, then scaled smoothly down to it.
struct ScreenLayout {
  ScreenRect target;             // the letterboxed area of the output
  int factorX = 1, factorY = 1;  // whole enlargement of the source
  bool exact() const;            // whole factors alone fill the target: no smoothing needed
  int sourceWidth = 0, sourceHeight = 0;
};
ScreenLayout LayoutScreen(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

struct WindowSize {
  int w = 0, h = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// The smallest window worth showing the screen in.
inline constexpr WindowSize kMinimumWindow{320, 240};
// A whole multiple of 640x480 is chosen over the largest 4:3 size when it is at least this share
// (in per cent) of that size's width: sharp pixels are worth a slightly smaller window.
inline constexpr int kWholeFactorShare = 85;
// The window's size for an area (real pixels): the largest 4:3 size that fits it, or the largest
// whole multiple of 640x480 that fits when that comes close to it; never below kMinimumWindow.
WindowSize ChooseWindowSize(int areaWidth, int areaHeight);
