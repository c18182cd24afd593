// The text mode in a terminal: the screen as the lines a terminal shows, in the PC's colours or
// plain, for the front-ends that leave their last text screen in the terminal they ran from.
#pragma once

#include <string>

#include "platform/machine.h"

// The screen as a terminal shows it: each row without its trailing blanks, the empty rows at the
// bottom left out. With colours, every run of cells is written in its attribute's colour and each
// row ends with the terminal's own colours again. The terminal's own background stays, so the text
// reads on light and dark themes alike: light grey is the terminal's own text colour and white its
// bold form; without colours, plain lines with no escape sequences (for a file or a pipe).
std::string TextScreenTrimmed(const Machine& m, bool colours = false);

// Back to the terminal's own colours.
inline constexpr const char* kTerminalReset = "\x1b[0m";
// What clears a terminal and homes its cursor.
inline constexpr const char* kTerminalClear = "\x1b[H\x1b[2J";
