/*
 * Checks the icon's pixels at every size in kIconSizes, then takes those pixels as the reference
 * for the two forms given to the window system, an SDL surface and an array of longs. The first
 * test sorts each pixel by hue and grows one extent per hue, so a letter's place, height and
 * solidity follow from its extent and count. The other two show only that the conversions agree
 * with AppIconPixels, not that the picture itself is right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "desktop/app_icon.h"
#include "desktop/window_icon.h"
#include "intro/intro.h"
#include "platform/machine.h"

namespace {

enum class Hue { kNone, kRed, kGreen, kBlue };

struct Pixel {
  int r, g, b, a;
};

Pixel At(const std::vector<std::uint8_t>& rgba, int size, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A pixel clearly of one of the logo's colours: bright, and that component at least 1.5 times
// each of the others.
Hue HueOf(const Pixel& p) {
  const int top = std::max({p.r, p.g, p.b});
  if (top < 96) return Hue::kNone;
  // The factor 1.5 is kept in integers: (200, 130, 0) gives 400 > 390 and is red, (200, 134, 0)
  // gives 400 against 402 and has no hue. At most one of the three tests can hold, so their order
  // is free.
  if (2 * p.r > 3 * std::max(p.g, p.b)) return Hue::kRed;
  if (2 * p.g > 3 * std::max(p.r, p.b)) return Hue::kGreen;
  if (2 * p.b > 3 * std::max(p.r, p.g)) return Hue::kBlue;
  return Hue::kNone;
}

struct Extent {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};

TEST(AppIcon, EverySizeShowsTheLogosLettersLargeAndInTheirOwnColours) {
  for (int size : kIconSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<std::uint8_t> icon = AppIconPixels(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4);
    // Where each colour lies: red K top left, green W top right, blue O in the lower half.
    std::array<Extent, 4> of;
    int opaque = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const Pixel p = At(icon, size, x, y);
        if (p.a == 255) ++opaque;
        // Pixels without a hue are gathered in slot 0 as well, which is not looked at afterwards.
        Extent& e = of[static_cast<int>(HueOf(p))];
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        ++e.count;
      }
    }
    EXPECT_EQ(opaque, size * size) << "the letters stand on a whole black square";
    const int half = size / 2;
    const Extent& k = of[static_cast<int>(Hue::kRed)];
    const Extent& w = of[static_cast<int>(Hue::kGreen)];
    const Extent& o = of[static_cast<int>(Hue::kBlue)];
    EXPECT_TRUE(k.right < half && k.bottom < half) << "K beyond the top left quarter";
    EXPECT_TRUE(w.left >= half && w.bottom < half) << "W beyond the top right quarter";
    EXPECT_TRUE(o.top >= half) << "O above the lower half";
    // Each letter nearly as tall as its half of the icon, and solid enough to read.
    for (const Extent* e : {&k, &w, &o}) {
      // Both ends are inclusive, hence the + 1. At size 48 half is 24, so a letter must span 18
      // rows and cover 115 pixels.
      EXPECT_GE(e->bottom - e->top + 1, half * 3 / 4);
      EXPECT_GE(e->count, half * half / 5);
    }
    // The O is a ring: the middle of its extent is dark.
    const Pixel middle = At(icon, size, (o.left + o.right) / 2, (o.top + o.bottom) / 2);
    EXPECT_LT(std::max({middle.r, middle.g, middle.b}), 96) << "the O has no hole";
  }
}

TEST(WindowIcon, SurfaceHoldsTheSmallIconsPixels) {
  const SurfacePtr surface = WindowIcon();
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->w, kWindowIconSize);
  ASSERT_EQ(surface->h, kWindowIconSize);
  const std::vector<std::uint8_t> expected = AppIconPixels(kWindowIconSize);
  int differing = 0;
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
      Uint32 value = 0;
      // The bytes go into the value in memory order, as SDL_GetRGBA expects, so the surface's
      // format may put its channels in any order as long as a pixel has four bytes.
      std::copy_n(row + x * 4, 4, reinterpret_cast<std::uint8_t*>(&value));
      Uint8 r, g, b, a;
      SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
      const Pixel e = At(expected, kWindowIconSize, x, y);
      if (r != e.r || g != e.g || b != e.b || a != e.a) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(WindowIcon, PropertyHoldsEverySizeAsWidthHeightAndArgbPixels) {
  const std::vector<unsigned long> property = IconProperty(1 << 20);
  std::size_t at = 0;
  for (int size : kIconSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    ASSERT_LE(at + 2, property.size());
    EXPECT_EQ(property[at], static_cast<unsigned long>(size));
    EXPECT_EQ(property[at + 1], static_cast<unsigned long>(size));
    at += 2;
    const std::vector<std::uint8_t> rgba = AppIconPixels(size);
    ASSERT_LE(at + rgba.size() / 4, property.size());
    int differing = 0;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
      // Alpha is widened before the shift: 255 << 24 does not fit an int, and a sign spread into
      // the upper half of a 64-bit long would spoil the comparison.
      const unsigned long argb = static_cast<unsigned long>(rgba[4 * i + 3]) << 24 |
                                 static_cast<unsigned long>(rgba[4 * i]) << 16 |
                                 static_cast<unsigned long>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
      if (property[at + i] != argb) ++differing;
    }
    EXPECT_EQ(differing, 0);
    at += rgba.size() / 4;
  }
  EXPECT_EQ(at, property.size());
  // Where the display takes less in one request, the largest sizes are left out.
  const std::vector<unsigned long> small = IconProperty(4000);
  // The three blocks take 258 + 1026 + 2306 = 3590 elements, within 4000. A limit of 100 has no
  // room even for the first.
  ASSERT_EQ(small.size(), 2u + 16 * 16 + 2 + 32 * 32 + 2 + 48 * 48);
  EXPECT_EQ(small[2 + 16 * 16], 32u);
  EXPECT_TRUE(IconProperty(100).empty());
}

}  // namespace
