// Palette PNG files without libpng, for the replay runner built for Node.js: the same image,
// palette and pixel rows, with the picture data in uncompressed (stored) deflate blocks. Viewers
// read it as they read the native runner's files; only the compressed bytes differ.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png/png_file.h"

namespace {

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    c = kTable[(c ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out += type;
  out += data;
  PutBigEndian(out, Crc32(out, start));
}

// A zlib stream of stored blocks: no compression, at most 65,535 bytes a block.
std::string StoredZlib(const std::string& raw) {
  std::string out = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(out, (b << 16) | a);
  return out;
}

// The whole file.
std::string PalettePngBytes(int width, int height, const std::uint8_t* indexes,
                            const std::vector<PngColour>& colours) {
  std::string header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no interlace

  std::string palette;
  for (const PngColour& c : colours) {
    palette += static_cast<char>(c.red);
    palette += static_cast<char>(c.green);
    palette += static_cast<char>(c.blue);
  }

  // Each row behind its filter byte 0: the indexes as they are.
  std::string rows;
  rows.reserve(static_cast<std::size_t>(width + 1) * height);
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    rows.append(reinterpret_cast<const char*>(indexes) + static_cast<std::ptrdiff_t>(y) * width,
                static_cast<std::size_t>(width));
  }

  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "PLTE", palette);
  PutChunk(png, "IDAT", StoredZlib(rows));
  PutChunk(png, "IEND", {});

  return png;
}

}  // namespace

// The same messages as the libpng writer's: the system's reason when the file cannot be made or
// written.
bool WritePalettePng(std::FILE* out, int width, int height, const std::uint8_t* indexes,
                     const std::vector<PngColour>& colours, std::string& error) {
  const std::string png = PalettePngBytes(width, height, indexes, colours);
  errno = 0;
  if (std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fflush(out) != 0) {
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}
