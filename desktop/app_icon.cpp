#include "desktop/app_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "desktop/intro_picture.h"
#include "platform/machine.h"

namespace {

// Each logo letter is drawn in a ramp of 32 colour entries of its own: the K's, the W's, the O's.
constexpr std::array<int, 3> kLetterRamps = {128, 160, 192};
constexpr int kRampLength = 32;
// The picture is shown at 4:3, so each of its pixels is 1.2 times as tall as it is wide.
constexpr double kPixelHeight = 1.2;

// How an icon pixel shows the picture's pixels under it. A pixel whose area is less than `faint`
// covered by taken entries stays black; one covered `solid` or more shows their average colour at
// full strength, with fading in between. Each colour is lifted `lift` of the way towards full
// brightness. Faint 0, solid 1 and lift 0 give the plain average.
struct Rendering {
  double faint = 0.0, solid = 1.0, lift = 0.0;
};
// The letters at small sizes: crisp edges instead of a blur of dark rim and black, and the lit
// faces of the strokes rather than their shading.
constexpr Rendering kLetters = {0.25, 0.5, 0.7};

struct Picture {
  std::array<std::uint8_t, kIntroPicturePixels> index{};
  std::array<std::array<std::uint8_t, 3>, 256> colour{};
};

Picture IntroPicture() {
  Picture p;
  std::copy_n(kIntroPicture, kIntroPicturePixels, p.index.begin());
  const std::uint8_t* palette = kIntroPicture + kIntroPicturePixels;
  for (int e = 0; e < 256; ++e) {
    for (int c = 0; c < 3; ++c) p.colour[e][c] = Expand6To8(palette[3 * e + c]);
  }
  return p;
}

struct Box {
  int left = kIntroPictureWidth, top = kIntroPictureHeight, right = 0,
      bottom = 0;  // right, bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The pixels of the picture drawn in entries first to first + count - 1, and where they lie.
Box Extent(const Picture& p, int first, int count) {
  Box b;
  for (int y = 0; y < kIntroPictureHeight; ++y) {
    for (int x = 0; x < kIntroPictureWidth; ++x) {
      const int e = p.index[y * kIntroPictureWidth + x];
      if (e < first || e >= first + count) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x + 1);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b;
}

class Icon {
 public:
  explicit Icon(int size) : size_(size), rgba_(static_cast<std::size_t>(size) * size * 4, 0) {}

  // Lays the picture's pixels of box onto the icon's rectangle of w x h pixels at (x, y). Only
  // colour entries first to first + count - 1 are taken; the rest counts as black.
  void Draw(const Picture& p, const Box& from, int first, int count, int x, int y, int w, int h,
            const Rendering& r) {
    const double sx = static_cast<double>(from.width()) / w;
    const double sy = static_cast<double>(from.height()) / h;
    for (int v = 0; v < h; ++v) {
      const double y0 = from.top + v * sy, y1 = y0 + sy;
      const int yEnd = std::min(from.bottom, static_cast<int>(std::ceil(y1)));
      for (int u = 0; u < w; ++u) {
        const double x0 = from.left + u * sx, x1 = x0 + sx;
        const int xEnd = std::min(from.right, static_cast<int>(std::ceil(x1)));
        // The taken entries' colours under the pixel, weighted by the area each covers.
        std::array<double, 3> sum{};
        double covered = 0.0;
        for (int py = static_cast<int>(y0); py < yEnd; ++py) {
          const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
          for (int px = static_cast<int>(x0); px < xEnd; ++px) {
            const double wx = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
            const int e = p.index[py * kIntroPictureWidth + px];
            if (e < first || e >= first + count) continue;
            covered += wx * wy;
            for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p.colour[e][c];
          }
        }
        std::uint8_t* out = At(x + u, y + v);
        out[3] = 255;
        if (covered <= 0.0) continue;
        const double share = covered / (sx * sy);
        const double strength = std::clamp((share - r.faint) / (r.solid - r.faint), 0.0, 1.0);
        const double brightest = std::max({sum[0], sum[1], sum[2]}) / covered;
        const double lift =
            brightest > 0.0 ? (brightest + r.lift * (255.0 - brightest)) / brightest : 1.0;
        for (int c = 0; c < 3; ++c) {
          const double value = sum[c] / covered * lift * strength;
          out[c] = static_cast<std::uint8_t>(std::lround(std::min(255.0, value)));
        }
      }
    }
  }

  void FillBlack() {
    for (int y = 0; y < size_; ++y) {
      for (int x = 0; x < size_; ++x) At(x, y)[3] = 255;
    }
  }

  std::vector<std::uint8_t> Take() { return std::move(rgba_); }

 private:
  std::uint8_t* At(int x, int y) { return &rgba_[(static_cast<std::size_t>(y) * size_ + x) * 4]; }

  int size_;
  std::vector<std::uint8_t> rgba_;
};

// The three letters on black, each as large as its half of the icon allows at the picture's
// proportions: K top left, W top right, O centred below.
std::vector<std::uint8_t> LetterIcon(const Picture& p, int size) {
  Icon icon(size);
  icon.FillBlack();
  const int margin = size / 32;
  const int cell = (size - 2 * margin) / 2;
  const std::array<std::array<int, 2>, 3> cells = {
      {{margin, margin}, {margin + cell, margin}, {margin + cell / 2, margin + cell}}};
  for (int i = 0; i < 3; ++i) {
    const Box box = Extent(p, kLetterRamps[i], kRampLength);
    const double scale =
        std::min(static_cast<double>(cell) / box.width(), cell / (box.height() * kPixelHeight));
    int w = std::max(1, static_cast<int>(std::lround(box.width() * scale)));
    // At 16 pixels a letter is 8 rows tall; the W needs the cell's width for its strokes.
    if (size < 32) w = cell - 1;
    const int h = std::max(1, static_cast<int>(std::lround(box.height() * kPixelHeight * scale)));
    icon.Draw(p, box, kLetterRamps[i], kRampLength, cells[i][0] + (cell - w) / 2,
              cells[i][1] + (cell - h) / 2, w, h, kLetters);
  }
  return icon.Take();
}

}  // namespace

std::vector<std::uint8_t> AppIconPixels(int size) {
  return LetterIcon(IntroPicture(), size);
}
