// The text mode lives in the terminal the program was started from, when there is one.
#pragma once

#include "kit/terminal_text.h"

// True when standard output is a terminal that understands escape sequences.
bool StdoutIsTerminal();
