#include "tests/support/replay_support.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "replay/replay.h"

ReplayOutcome RunReplay(std::string_view script, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream out;
  std::ostringstream err;
  ReplayOutcome outcome;
  outcome.status = RunReplayScript(script, out, err);
  // The directory may be gone (a test removes it under the program); go back all the same.
  std::error_code ignored;
  std::filesystem::current_path(before, ignored);
  outcome.screen = out.str();
  outcome.errors = err.str();
  return outcome;
}

namespace {

// libpng reports errors by a long jump back to here.
bool ReadPng(png_structp png, png_infop info, std::FILE* in, IndexedImage& result) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, in);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    return false;
  }
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < result.height; ++y) {
    result.pixels.insert(result.pixels.end(), rows[y], rows[y] + result.width);
  }
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i) {
    // Back from 8 to 6 bits: the top six bits are the component.
    result.palette.push_back({static_cast<std::uint8_t>(plte[i].red >> 2),
                              static_cast<std::uint8_t>(plte[i].green >> 2),
                              static_cast<std::uint8_t>(plte[i].blue >> 2)});
  }
  return true;
}

}  // namespace

// Reads an 8-bit palette PNG as it is: the indexes untouched, the palette beside them.
IndexedImage ReadSnapshot(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read snapshot " + file.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  IndexedImage result;
  const bool ok = ReadPng(png, info, in, result);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  if (!ok) throw std::runtime_error("not an 8-bit palette PNG: " + file.string());
  return result;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path FreshTestDir(std::string_view name) {
  const std::filesystem::path dir = std::filesystem::path(KWO_BINARY_DIR) / "test-output" /
                                    (std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
