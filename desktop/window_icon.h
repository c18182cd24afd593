// The window's icon, for taskbars and window lists: the logo's three letters (see app_icon.h).
#pragma once

#include <SDL.h>

#include <memory>

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The size handed to the window: taskbars show 16 to 48 pixels and scale down from it.
inline constexpr int kWindowIconSize = 48;

// A new surface of kWindowIconSize pixels square, or null when SDL cannot make one.
SurfacePtr WindowIcon();
