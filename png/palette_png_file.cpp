// A palette PNG written to a named file, by whichever writer the build has (libpng's, or the web
// build's uncompressed one).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png/png_file.h"

bool WritePalettePng(const std::string& file, int width, int height, const std::uint8_t* indexes,
                     const std::vector<PngColour>& palette, std::string& error) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = WritePalettePng(out, width, height, indexes, palette, error);
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}
