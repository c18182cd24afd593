// Where the screen image goes in the window, and the window's pixels drawn from it. Kept free of
// SDL so that it can be measured and tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kit/screen_image.h"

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

// The window's pixels drawn from the frame as LayoutScreen lays it out: each source pixel a
// block of whole factors, then, where the blocks overshoot the letterbox, filtered down to it
// linearly, as a renderer's linear texture filter does. A part of the frame can be drawn again
// on its own: every output pixel depends only on the (at most two by two) source pixels it reads.
class FrameScaler {
 public:
  void SetLayout(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);
  const ScreenLayout& layout() const { return layout_; }
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }

  // The output pixels that read any pixel of the source rectangle.
  ScreenRect OutputOf(const ScreenRect& source) const;
  // Draws that part of the letterbox from the frame (sourceWidth x sourceHeight pixels) into
  // `out`, whose rows are `pitch` pixels apart.
  void Draw(const std::uint32_t* frame, const ScreenRect& output, std::uint32_t* out,
            int pitch) const;
  // The whole output: the bars black, the letterbox drawn.
  void DrawAll(const std::uint32_t* frame, std::uint32_t* out, int pitch) const;

 private:
  // The two source pixels an output column (or row) reads, and the second one's weight in 256ths.
  struct Tap {
    int first = 0, second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> Taps(int source, int factor, int target);

  ScreenLayout layout_;
  int outputWidth_ = 0, outputHeight_ = 0;
  std::vector<Tap> columns_, rows_;  // one for each column and row of the letterbox
};
