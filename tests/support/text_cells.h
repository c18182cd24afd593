// A text-mode screen made by hand for tests: blank cells, and text written into them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine.h"

// Writes text into the cells from (row, column) on, both counted from 1, in one attribute.
inline void WriteCells(Machine& m, int row, int column, std::string_view text,
                       std::uint8_t attribute) {
  for (const char c : text) {
    m.text[(row - 1) * kTextColumns + (column - 1)] = {static_cast<std::uint8_t>(c), attribute};
    ++column;
  }
}

// A machine whose text screen is blank, light grey on black.
inline std::unique_ptr<Machine> BlankTextScreen() {
  auto m = std::make_unique<Machine>();
  m->text.fill(TextCell{' ', 7});
  return m;
}
