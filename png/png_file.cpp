/*
 * Writes and reads 8-bit palette PNGs through libpng's full interface, and writes RGBA ones
 * through its simplified one. For palettes, the public functions own the libpng structs and
 * vectors, while the helpers make the calls that may jump. A helper's false therefore comes back
 * to a frame that can still free everything and give the reason.
 */
#include "png/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libpng's errors end in a long jump back to the function that set it up, without a word of their
// own on standard error: the caller's message says what failed.
void PngError(png_structp png, png_const_charp) {
  // libpng does not allow its error handler to return. The 1 is what setjmp then yields, which
  // takes the helper's failure branch.
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// libpng's full interface, for palette images written exactly as given (its simplified one
// would pack 16 colours into 4-bit pixels and add a gamma chunk). It reports errors by a long
// jump back to here; nothing with a destructor lives in these frames.
bool WritePalette(png_structp png, png_infop info, std::FILE* out, int width, int height,
                  png_colorp plte, int colours, png_bytepp rows) {
  // Has to come before the first call that can fail, as the jump needs a place to land.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte, colours);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Appends to the image's indexes and palette without clearing them, so the caller passes an empty
// image.
bool ReadPalette(png_structp png, png_infop info, std::FILE* in, PalettePng& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, in);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  // The row copy below relies on this check: at 8 bits a pixel is one byte, so a row is exactly
  // width bytes, while at 4 bits two pixels would share one.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    return false;
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < image.height; ++y) {
    image.indexes.insert(image.indexes.end(), rows[y], rows[y] + image.width);
  }
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i)
    image.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  return true;
}

}  // namespace

bool WritePalettePng(std::FILE* out, int width, int height, const std::uint8_t* indexes,
                     const std::vector<PngColour>& palette, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Whichever creation failed, info is null here, so png alone may need freeing.
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_color> plte;
  for (const PngColour& c : palette) plte.push_back({c.red, c.green, c.blue});
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(indexes + static_cast<std::ptrdiff_t>(y) * width);
  }
  // Cleared so that an older error is not reported as this one. A failure that leaves it at 0 is
  // reported as EIO.
  errno = 0;
  bool ok = WritePalette(png, info, out, width, height, plte.data(), static_cast<int>(plte.size()),
                         rows.data());
  // Saved before the cleanup below, which may change errno.
  int failure = ok ? 0 : errno;
  png_destroy_write_struct(&png, &info);
  // The last bytes may still sit in the stream's buffer, so a full disk may show only here.
  if (ok && std::fflush(out) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) error = std::strerror(failure != 0 ? failure : EIO);
  return ok;
}

bool WriteRgbaPng(const std::string& file, int width, int height, const std::uint8_t* rgba,
                  std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The first 0 keeps the samples as they are, the second means rows follow each other without
  // gaps.
  if (png_image_write_to_file(&image, file.c_str(), 0, rgba, 0, nullptr) == 0) {
    error = image.message;
    return false;
  }
  return true;
}

bool ReadPalettePng(const std::string& file, PalettePng& image, std::string& error) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr && ReadPalette(png, info, in, image);
  // Also frees the decoded rows, which belong to the structs; ReadPalette has copied what it needs
  // by now.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  if (!ok) error = "not an 8-bit palette PNG";
  return ok;
}
