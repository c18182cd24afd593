// The program's icon, made from the intro picture as the intro leaves it. Up to 48 pixels it shows
// the logo's three coloured letters, K and W above and O below, large enough to read in a taskbar
// or a menu; from 64 pixels on it shows the whole picture at 4:3 with transparent bars above and
// below.
#pragma once

#include <cstdint>
#include <vector>

// The largest size drawn as the three letters.
inline constexpr int kLargestLetterIcon = 48;

// The icon at size x size pixels, four bytes each (red, green, blue, alpha), row by row from the
// top left.
std::vector<std::uint8_t> AppIconPixels(int size);
