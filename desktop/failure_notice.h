// A failed save, seen by someone who started the program from a menu: with no terminal to read
// standard error in, the window's last text screen says what it said there: which file could not
// be written and why, and where the answers went instead.
#pragma once

#include <string>
#include <vector>

#include "desktop/recovery.h"
#include "platform/machine.h"

// The notice's rows, in code page 437 and at most 80 columns each (longer lines, such as a long
// path, go on in the next row): `savePath` could not be written, the failure lines the form
// showed (`reports`), then where the answers are, or that they could not be saved either.
std::vector<std::string> FailureNotice(const std::string& savePath,
                                       const std::vector<std::string>& reports,
                                       const Recovery& recovery);

// A text screen that shows `rows` from row 1 in light grey, and nothing else; rows beyond the
// screen's 25 are left out.
void ShowOnTextScreen(Machine& screen, const std::vector<std::string>& rows);
