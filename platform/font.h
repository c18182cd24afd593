// The standard VGA 8x16 screen font of code page 437: 256 glyphs of 16 rows, the leftmost pixel
// in the top bit. The table is made at build time from the console font that Debian ships.
#pragma once

#include <cstdint>

extern const std::uint8_t kScreenFont[256][16];
