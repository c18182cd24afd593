// Writes the program's icon at one size as a PNG, made from the intro picture (see app_icon.h);
// maskable, the icon kept inside the circle an installed page's icon may be cut to (of a diameter
// of four fifths of the size), on black to the edges.
//   make_icon [--maskable] SIZE OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/app_icon.h"
#include "png/png_file.h"

namespace {

// The icon at 9/16 of the size, in the middle of an opaque black square: a square that wide fits
// the safe circle (its half diagonal, 0.398 of the size, inside the radius of 0.4).
std::vector<std::uint8_t> MaskablePixels(int size) {
  const int inner = size * 9 / 16;
  const int at = (size - inner) / 2;
  const std::vector<std::uint8_t> icon = AppIconPixels(inner);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::size_t p = 0; p < out.size(); p += 4) out[p + 3] = 255;
  for (int y = 0; y < inner; ++y) {
    for (int x = 0; x < inner; ++x) {
      const std::uint8_t* from = &icon[(static_cast<std::size_t>(y) * inner + x) * 4];
      std::uint8_t* to = &out[(static_cast<std::size_t>(y + at) * size + x + at) * 4];
      // Over black: each colour weighed by the icon's coverage.
      for (int c = 0; c < 3; ++c)
        to[c] = static_cast<std::uint8_t>((from[c] * from[3] + 127) / 255);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool maskable = argc == 4 && std::strcmp(argv[1], "--maskable") == 0;
  const int first = maskable ? 2 : 1;
  const int size = argc == first + 2 ? std::atoi(argv[first]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon [--maskable] SIZE OUTPUT.png\n");
    return 2;
  }
  const std::vector<std::uint8_t> rgba = maskable ? MaskablePixels(size) : AppIconPixels(size);
  std::string error;
  if (!WriteRgbaPng(argv[first + 1], size, size, rgba.data(), error)) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[first + 1], error.c_str());
    return 1;
  }
  return 0;
}
