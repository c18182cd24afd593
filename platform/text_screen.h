// The text mode's 80x25 cells as UTF-8 text, for the front-ends that show or record it.
#pragma once

#include <string>

#include "platform/machine.h"

// All 25 rows of 80 characters, each row ending in a line feed.
std::string TextScreenCells(const Machine& m);

// The screen as a terminal shows it: each row without its trailing blanks, the empty rows at the
// bottom left out. With colours, every run of cells is written in its attribute's colour and each
// row ends with the terminal's own colours again. The terminal's own background stays, so the text
// reads on light and dark themes alike: light grey is the terminal's own text colour and white its
// bold form; without colours, plain lines with no escape sequences (for a file or a pipe).
std::string TextScreenTrimmed(const Machine& m, bool colours = false);

// The text mode as a picture of 640x400 attribute indexes (8x16 cells, the screen font, text on
// attribute 0), shown in the standard palette: the cells of `area` (in pixels) are drawn into
// `pixels`, a whole 640x400 picture.
void DrawTextCells(const Machine& m, const DirtyRect& area, std::uint8_t* pixels);

// Back to the terminal's own colours.
inline constexpr const char* kTerminalReset = "\x1b[0m";
