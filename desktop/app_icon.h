// The program's icon, made from the intro picture as the intro leaves it: at every size the logo's
// three coloured letters on black, K and W above and O below, large enough to read in a taskbar,
// a menu or a software centre.
#pragma once

#include <cstdint>
#include <vector>

// The icon at size x size pixels, four bytes each (red, green, blue, alpha), row by row from the
// top left.
std::vector<std::uint8_t> AppIconPixels(int size);
