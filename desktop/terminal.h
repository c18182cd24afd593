// The text mode lives in the terminal the program was started from.
#pragma once

#include <string>

#include "platform/machine.h"

// The 80x25 text screen as the terminal shows it: each row without its trailing blanks, the
// empty rows at the bottom left out. With colours, every run of cells is written in its
// attribute's colour on black and each row ends with the terminal's own colours again; without,
// plain lines with no escape sequences (for a file or a pipe).
std::string TextScreenForTerminal(const Machine& m, bool colours);

// What clears a terminal and homes its cursor.
inline constexpr const char* kTerminalClear = "\x1b[H\x1b[2J";
// Back to the terminal's own colours.
inline constexpr const char* kTerminalReset = "\x1b[0m";

// True when standard output is a terminal that understands escape sequences.
bool StdoutIsTerminal();
