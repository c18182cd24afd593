// Reads a gzip-compressed PSF font of 256 8x16 glyphs and writes it as a C++ glyph table.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2table FONT.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "psf2table: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char buffer[4096];
  int n = 0;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(in);

  // PSF1: magic 0x36 0x04, a mode byte, the glyph height; then the glyphs, one byte per row.
  const bool psf1 = data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04;
  std::size_t offset = 4;
  std::size_t height = psf1 ? data[3] : 0;
  if (!psf1 && data.size() >= 32 && data[0] == 0x72 && data[1] == 0xb5 && data[2] == 0x4a &&
      data[3] == 0x86) {
    // PSF2: a little-endian header with its own size, glyph count, glyph size and dimensions.
    auto word = [&](std::size_t at) {
      return static_cast<std::size_t>(data[at]) | static_cast<std::size_t>(data[at + 1]) << 8 |
             static_cast<std::size_t>(data[at + 2]) << 16 |
             static_cast<std::size_t>(data[at + 3]) << 24;
    };
    offset = word(8);
    height = word(24);
    if (word(28) != 8) height = 0;
  }
  if (height != 16 || data.size() < offset + 256 * 16) {
    std::fprintf(stderr, "psf2table: %s is not an 8x16 PSF font of 256 glyphs\n", argv[1]);
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from " << argv[1] << " by psf2table; do not edit.\n"
      << "#include \"platform/font.h\"\n\nconst std::uint8_t kScreenFont[256][16] = {\n";
  for (int glyph = 0; glyph < 256; ++glyph) {
    out << "    {";
    for (int row = 0; row < 16; ++row) {
      out << static_cast<int>(data[offset + static_cast<std::size_t>(glyph) * 16 + row])
          << (row < 15 ? ", " : "");
    }
    out << "},\n";
  }
  out << "};\n";
  return out ? 0 : 1;
}
