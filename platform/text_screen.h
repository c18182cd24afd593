// The text mode's 80x25 cells as UTF-8 text or as a picture, for the front-ends that show or
// record it.
#pragma once

#include <string>

#include "platform/machine.h"

// All 25 rows of 80 characters, each row ending in a line feed.
std::string TextScreenCells(const Machine& m);

// The text mode as a picture of 640x400 attribute indexes (8x16 cells, the screen font, text on
// attribute 0), shown in the standard palette: the cells of `area` (in pixels) are drawn into
// `pixels`, a whole 640x400 picture.
void DrawTextCells(const Machine& m, const DirtyRect& area, std::uint8_t* pixels);
