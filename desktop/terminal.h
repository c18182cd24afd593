// The text mode lives in the terminal the program was started from, when there is one.
#pragma once

#include "platform/text_screen.h"

// What clears a terminal and homes its cursor.
inline constexpr const char* kTerminalClear = "\x1b[H\x1b[2J";

// True when standard output is a terminal that understands escape sequences.
bool StdoutIsTerminal();
