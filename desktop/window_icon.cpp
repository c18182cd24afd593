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
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch, &rgba[y * row],
                row);
  }
  return surface;
}
