// The window's icon, for taskbars and window lists: the logo's three letters (see app_icon.h).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The size handed to SDL, which gives a window one: taskbars show 16 to 48 pixels and scale down
// from it.
inline constexpr int kWindowIconSize = 48;
// The sizes of the icon theme's files, which the window's icon property on X holds too, so that
// a taskbar, a window switcher or a dock picks the one it shows without scaling.
inline constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};

// A new surface of kWindowIconSize pixels square, or null when SDL cannot make one.
SurfacePtr WindowIcon();
// The X window icon property (_NET_WM_ICON): for each size, smallest first, its width and height,
// then its pixels row by row as 0xAARRGGBB, one 32-bit item each (an unsigned long, as Xlib
// takes them). Only the sizes that fit into maxItems items, so that the display takes it in one
// request.
std::vector<unsigned long> IconProperty(std::size_t maxItems);
