// The replay runner's picture snapshots: an 8-bit palette PNG of the screen's attribute or
// palette indexes, with the palette's 6-bit colours shown as the VGA's DAC puts them out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/services.h"

// Writes width x height indexes (row after row) and the first colourCount colours; throws
// ReplayOutputError when the file cannot be written.
void WritePaletteSnapshot(const std::string& file, int width, int height,
                          const std::uint8_t* pixels, const Rgb* colours, int colourCount);
