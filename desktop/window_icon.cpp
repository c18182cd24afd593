/*
 * Repacks the RGBA bytes of AppIconPixels in two ways: as an SDL surface of one size, and as a
 * flat list of ARGB items holding several sizes.
 */
#include "desktop/window_icon.h"

#include <cstring>
#include <vector>

#include "desktop/app_icon.h"

SurfacePtr WindowIcon() {
  const std::vector<std::uint8_t> rgba = AppIconPixels(kWindowIconSize);
  // RGBA32 is the byte order red, green, blue, alpha on every machine.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, kWindowIconSize, kWindowIconSize, 32,
                                                    SDL_PIXELFORMAT_RGBA32));
  if (surface == nullptr) return surface;
  const std::size_t row = static_cast<std::size_t>(kWindowIconSize) * 4;
  for (int y = 0; y < kWindowIconSize; ++y) {
    // Copied row by row, as the surface's pitch may be longer than the 192 bytes of pixels in a
    // row.
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch, &rgba[y * row],
                row);
  }
  return surface;
}

std::vector<unsigned long> IconProperty(std::size_t maxItems) {
  std::vector<unsigned long> items;
  for (const int size : kIconSizes) {
    const std::size_t pixels = static_cast<std::size_t>(size) * size;
    // The two size items count as well: 16 square takes 258 items and 32 square 1026, so a limit
    // of 1283 stops after the first.
    if (items.size() + 2 + pixels > maxItems) break;
    const std::vector<std::uint8_t> rgba = AppIconPixels(size);
    items.push_back(static_cast<unsigned long>(size));
    items.push_back(static_cast<unsigned long>(size));
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* p = &rgba[4 * i];
      items.push_back(static_cast<unsigned long>(p[3]) << 24 |
                      static_cast<unsigned long>(p[0]) << 16 |
                      static_cast<unsigned long>(p[1]) << 8 | p[2]);
    }
  }
  return items;
}
