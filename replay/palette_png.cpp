// Palette PNG snapshots through libpng.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "replay/palette_png.h"
#include "replay/replay.h"

namespace {

// libpng reports errors by a long jump back to here.
bool WritePngImage(png_structp png, png_infop info, std::FILE* out, int width, int height,
                   std::vector<png_color>& plte, std::vector<png_bytep>& rows) {
  // setjmp gives 0 when first reached; an error in a libpng call below jumps back here with a
  // nonzero value. The caller owns plte and rows, so the jump skips no destructor of theirs.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  // At 8 bits a pixel without interlacing, a row is width bytes, one index each, just as the rows
  // point to them.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void WritePaletteSnapshot(const std::string& file, int width, int height,
                          const std::uint8_t* pixels, const Rgb* colours, int colourCount) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(errno)};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Frees png when only info could not be made; a null png is accepted too.
    png_destroy_write_struct(&png, nullptr);
    std::fclose(out);
    throw ReplayOutputError{"cannot write " + file + ": out of memory"};
  }
  std::vector<png_color> plte(static_cast<std::size_t>(colourCount));
  for (int i = 0; i < colourCount; ++i) {
    plte[i] = {Expand6To8(colours[i].red), Expand6To8(colours[i].green),
               Expand6To8(colours[i].blue)};
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The rows point into pixels without copying: at width 320, row 2 starts at byte 640. The cast
    // only meets libpng's non-const row type.
    rows[y] = const_cast<png_bytep>(pixels + static_cast<std::ptrdiff_t>(y) * width);
  }
  bool failed = !WritePngImage(png, info, out, width, height, plte, rows);
  png_destroy_write_struct(&png, &info);
  // fclose writes out what stdio still buffers, so a full disk may show only here, after libpng
  // has succeeded.
  if (std::fclose(out) != 0) failed = true;
  if (failed) throw ReplayOutputError{"cannot write " + file};
}
