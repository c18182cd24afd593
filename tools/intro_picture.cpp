// Writes the intro's picture as the intro leaves it on the screen, for the icon to be drawn from:
// 320 x 200 palette indexes row by row from the top left, then the 256 colours of the final
// palette as 6-bit red, green and blue.
//   intro_picture OUTPUT
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "intro/intro.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: intro_picture OUTPUT\n");
    return 2;
  }
  std::array<std::uint8_t, kPicturePixels> picture{};
  UnpackPicture(picture.data());
  const std::array<std::uint8_t, 768> palette = FinalIntroPalette();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(picture.data()), picture.size());
  out.write(reinterpret_cast<const char*>(palette.data()), palette.size());
  out.close();
  if (!out) {
    std::fprintf(stderr, "intro_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
