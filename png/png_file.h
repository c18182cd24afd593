// PNG files of the program's screens and pictures: 8-bit palette images (the replay runner's
// snapshots and what tests read back), and RGBA images (the icons).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// Writes one index byte a pixel, rows from the top, with its palette. False, with the reason in
// error, when the file cannot be written.
bool WritePalettePng(const std::string& file, int width, int height, const std::uint8_t* indexes,
                     const std::vector<PngColour>& palette, std::string& error);
// The same into a stream open for writing, flushed and left open.
bool WritePalettePng(std::FILE* out, int width, int height, const std::uint8_t* indexes,
                     const std::vector<PngColour>& palette, std::string& error);

// Writes four bytes a pixel (red, green, blue, alpha), rows from the top.
bool WriteRgbaPng(const std::string& file, int width, int height, const std::uint8_t* rgba,
                  std::string& error);

struct PalettePng {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexes;
  std::vector<PngColour> palette;
};
// Reads an 8-bit palette PNG as it is: the indexes untouched, the palette beside them. False,
// with the reason, for anything else.
bool ReadPalettePng(const std::string& file, PalettePng& image, std::string& error);
