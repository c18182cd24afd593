// Writes the program's icon at one size as a PNG, made from the intro picture (see app_icon.h).
//   make_icon SIZE OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/app_icon.h"
#include "png/png_file.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png\n");
    return 2;
  }
  const std::vector<std::uint8_t> rgba = AppIconPixels(size);
  std::string error;
  if (!WriteRgbaPng(argv[2], size, size, rgba.data(), error)) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
