/*
 * Fits a source image into an output at 4:3 and draws it there in software. LayoutScreen picks the
 * letterbox and the whole enlargement; SetLayout turns them into one table of taps for the columns
 * and one for the rows. OutputOf and Draw both read these tables, so SetLayout has to come first,
 * and a changed source rectangle passed through OutputOf gives the area Draw must redo.
 */
#include "desktop/frame.h"

#include <algorithm>

// 640x480 in a 1280x960 target is exact at 2 by 2; 320x200 there gets factors 4 and 5, and 200 * 5
// = 1000 overshoots 960.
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
  // An output wider than 4:3 is bounded by its height, any other by its width, rounded to the
  // nearest pixel. 1920x1080 gives a target of 1440x1080 at x = 240.
  if (static_cast<long long>(w) * 3 > static_cast<long long>(h) * 4) {
    w = std::max(1, (h * 4 + 1) / 3);
  } else {
    h = std::max(1, (w * 3 + 2) / 4);
  }
  w = std::min(w, outputWidth);
  h = std::min(h, outputHeight);
  l.target = {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
  // Division rounded up, so the enlarged picture is never smaller than the target and the filter
  // only has to shrink: 640 into 1440 gives 3, that is 1920.
  l.factorX = std::max(1, (w + sourceWidth - 1) / sourceWidth);
  l.factorY = std::max(1, (h + sourceHeight - 1) / sourceHeight);
  return l;
}

WindowSize ChooseWindowSize(int areaWidth, int areaHeight) {
  // The largest 4:3 size, in steps of 4x3 so that it keeps the proportion exactly.
  const int unit = std::max(0, std::min(areaWidth / 4, areaHeight / 3));
  WindowSize size{4 * unit, 3 * unit};
  const int whole = std::min(areaWidth / kGraphicsWidth, areaHeight / kGraphicsHeight);
  // Both candidates are 4:3, so comparing widths is enough. An area of 1400x1000 allows 1332x999,
  // and 1280x960 is within the share and wins; in 1200x900, 640 is too far below 1200 and the full
  // size stays.
  if (whole >= 1 && kGraphicsWidth * whole * 100 >= size.w * kWholeFactorShare) {
    size = {kGraphicsWidth * whole, kGraphicsHeight * whole};
  }
  if (size.w < kMinimumWindow.w) size = kMinimumWindow;
  return size;
}

std::vector<FrameScaler::Tap> FrameScaler::Taps(int source, int factor, int target) {
  // Output pixel i samples the enlarged picture (source * factor pixels) at the centre of its
  // own span, (i + 1/2) * enlarged / target - 1/2, between two enlarged pixels; the edges clamp.
  const long long enlarged = static_cast<long long>(source) * factor;
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(target, 0)));
  for (int i = 0; i < target; ++i) {
    // Kept in whole numbers to stay exact. With source 2, factor 2 and target 3 the positions are
    // 1, 9 and 17 sixths: the outer outputs read one source pixel each, the middle one mixes both
    // at weight 128.
    const long long position = (2LL * i + 1) * enlarged - target;  // in 1 / (2 * target)
    Tap& t = taps[static_cast<std::size_t>(i)];
    if (position <= 0) continue;
    const long long at = position / (2LL * target);
    const long long next = std::min(at + 1, enlarged - 1);
    t.first = static_cast<int>(at / factor);
    t.second = static_cast<int>(next / factor);
    if (t.second != t.first) {
      // Rounded to 256ths, as the renderer's filter rounds it.
      const long long fraction = position % (2LL * target);
      t.weight = static_cast<std::uint32_t>((fraction * 256 + target) / (2LL * target));
    }
    // A second pixel without weight must not count as read, or OutputOf would return outputs that
    // do not depend on it.
    if (t.weight == 0) t.second = t.first;
  }
  return taps;
}

void FrameScaler::SetLayout(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  // The tables depend on these four sizes alone, so a repeated call costs nothing.
  if (layout_.sourceWidth == sourceWidth && layout_.sourceHeight == sourceHeight &&
      outputWidth_ == outputWidth && outputHeight_ == outputHeight) {
    return;
  }
  layout_ = LayoutScreen(sourceWidth, sourceHeight, outputWidth, outputHeight);
  outputWidth_ = outputWidth;
  outputHeight_ = outputHeight;
  columns_ = Taps(sourceWidth, layout_.factorX, layout_.target.w);
  rows_ = Taps(sourceHeight, layout_.factorY, layout_.target.h);
}

ScreenRect FrameScaler::OutputOf(const ScreenRect& source) const {
  // The taps run monotonically: the first output that reads the rectangle's first pixel to the
  // last that reads its last one.
  const auto span = [](const std::vector<Tap>& taps, int from, int to, int& first, int& end) {
    // These starting values describe an empty span, which the caller turns into an empty rectangle
    // when no tap reads the source range.
    first = static_cast<int>(taps.size());
    end = 0;
    const auto reads = [&](const Tap& t) { return t.second >= from && t.first < to; };
    int i = 0;
    const int n = static_cast<int>(taps.size());
    // Binary search for the first tap whose second pixel reaches `from`.
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (taps[static_cast<std::size_t>(mid)].second < from) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (i = lo; i < n && reads(taps[static_cast<std::size_t>(i)]); ++i) {
      first = std::min(first, i);
      end = i + 1;
    }
  };
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  span(columns_, source.x, source.x + source.w, x0, x1);
  span(rows_, source.y, source.y + source.h, y0, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  return {layout_.target.x + x0, layout_.target.y + y0, x1 - x0, y1 - y0};
}

namespace {

// a * (256 - w) + b * w in 256ths, rounded, for the three colour bytes at once.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  if (w == 0) return a;
  // The weight may round up to 256, which leaves b alone. Even then red and blue fit their 16-bit
  // lanes with the rounding added (255 * 256 + 128 = 65408), so neither spills into the other.
  const std::uint32_t v = 256 - w;
  const std::uint32_t redBlue = ((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8;
  const std::uint32_t green = ((a & 0xFF00u) * v + (b & 0xFF00u) * w + 0x8000u) >> 8;
  return 0xFF000000u | (redBlue & 0xFF00FFu) | (green & 0xFF00u);
}

}  // namespace

void FrameScaler::Draw(const std::uint32_t* frame, const ScreenRect& output, std::uint32_t* out,
                       int pitch) const {
  const ScreenRect& t = layout_.target;
  // Clipping to the letterbox keeps the tap lookups in range, since the tables hold entries for
  // its columns and rows only.
  const int x0 = std::max(output.x, t.x), x1 = std::min(output.x + output.w, t.x + t.w);
  const int y0 = std::max(output.y, t.y), y1 = std::min(output.y + output.h, t.y + t.h);
  if (x0 >= x1 || y0 >= y1) return;
  const auto width = static_cast<std::size_t>(layout_.sourceWidth);
  const Tap* columns = columns_.data() - t.x;
  for (int y = y0; y < y1; ++y) {
    const Tap& r = rows_[static_cast<std::size_t>(y - t.y)];
    const std::uint32_t* above = frame + static_cast<std::size_t>(r.first) * width;
    const std::uint32_t* below = frame + static_cast<std::size_t>(r.second) * width;
    std::uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch;
    // A row without vertical blending needs one source row, which saves two of the three mixes per
    // pixel.
    if (r.weight == 0) {
      for (int x = x0; x < x1; ++x) {
        const Tap& c = columns[x];
        line[x] = Mix(above[c.first], above[c.second], c.weight);
      }
    } else {
      for (int x = x0; x < x1; ++x) {
        const Tap& c = columns[x];
        line[x] = Mix(Mix(above[c.first], above[c.second], c.weight),
                      Mix(below[c.first], below[c.second], c.weight), r.weight);
      }
    }
  }
}

void FrameScaler::DrawAll(const std::uint32_t* frame, std::uint32_t* out, int pitch) const {
  const ScreenRect& t = layout_.target;
  for (int y = 0; y < outputHeight_; ++y) {
    std::uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch;
    // Rows above and below the letterbox are wholly black; the others get only their side bars
    // here, and Draw fills the middle. Pixels between the output's width and the pitch stay
    // untouched.
    if (y < t.y || y >= t.y + t.h) {
      std::fill_n(line, outputWidth_, 0xFF000000u);
      continue;
    }
    std::fill_n(line, t.x, 0xFF000000u);
    std::fill(line + t.x + t.w, line + outputWidth_, 0xFF000000u);
  }
  Draw(frame, t, out, pitch);
}
