// The replay runner's snapshots of the screen.
#pragma once

#include <string>

#include "replay/output.h"

// Writes the screen of the current mode: a palette PNG in the graphics and picture modes, 25
// lines of 80 characters of UTF-8 text in the text mode.
// `trace`, when given, is the trace being written, which a snapshot may not empty.
void WriteSnapshot(const std::string& file, const ReplayOutput* trace = nullptr);
