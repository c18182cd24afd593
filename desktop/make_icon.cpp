// Writes the program's icon at one size as a PNG, made from the intro picture (see app_icon.h).
//   make_icon SIZE OUTPUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "desktop/app_icon.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png\n");
    return 2;
  }
  const std::vector<std::uint8_t> rgba = AppIconPixels(size);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], image.message);
    return 1;
  }
  return 0;
}
