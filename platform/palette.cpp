// The palettes: the graphics mode's 16 attribute entries and the picture mode's 256-entry colour
// table, with the colours each mode starts with.
#include <algorithm>

#include "platform/private/state.h"

namespace {

// A fade's palette change, followed by its two trail steps.
constexpr ProgramTime kPaletteChangeTime = std::chrono::milliseconds(4);

std::uint8_t Component(int c) {
  return static_cast<std::uint8_t>(c & 63);
}

// The VGA's power-on colour table of the 256-colour mode: the 16 standard colours, 16 greys, then
// 24 hues at three saturations in three brightnesses, and 8 blacks.
std::array<Rgb, 256> MakeStandardPicturePalette() {
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = StandardPalette()[i];
  constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // Each group of 24 walks the colour wheel with five levels from the low to the high component.
  constexpr std::uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
  };
  // Indexes into the five levels for (red, green, blue) around the wheel from blue.
  constexpr std::uint8_t kWheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
  };
  int index = 32;
  for (const auto& brightness : kLevels) {
    for (const auto& level : brightness) {
      for (const auto& w : kWheel) p[index++] = {level[w[0]], level[w[1]], level[w[2]]};
    }
  }
  return p;
}

}  // namespace

const std::array<Rgb, 16>& StandardPalette() {
  static constexpr std::array<Rgb, 16> kStandard = {{
      {0, 0, 0},
      {0, 0, 42},
      {0, 42, 0},
      {0, 42, 42},
      {42, 0, 0},
      {42, 0, 42},
      {42, 21, 0},
      {42, 42, 42},
      {21, 21, 21},
      {21, 21, 63},
      {21, 63, 21},
      {21, 63, 63},
      {63, 21, 21},
      {63, 21, 63},
      {63, 63, 21},
      {63, 63, 63},
  }};
  return kStandard;
}

const std::array<Rgb, 256>& StandardPicturePalette() {
  static const std::array<Rgb, 256> kStandard = MakeStandardPicturePalette();
  return kStandard;
}

void SetPaletteEntry(int attribute, Rgb colour) {
  EnterService();
  Machine& m = MachineState();
  const Rgb c{Component(colour.red), Component(colour.green), Component(colour.blue)};
  Rgb& entry = m.palette[attribute & 15];
  const bool recoloured = entry != c;
  entry = c;
  if (recoloured) {
    MarkAttributeColour(attribute & 15);
  } else {
    MarkPalette();
  }
  CurrentObserver().OnPaletteEntry(attribute & 15, c);
  WaitOnHost({.from = m.time, .until = m.time + kPaletteChangeTime});
}

void SetDacBlock(int first, int count, const std::uint8_t* triples) {
  EnterService();
  Machine& m = MachineState();
  first = std::clamp(first, 0, 255);
  count = std::clamp(count, 0, 256 - first);
  std::array<bool, 256> changed{};
  for (int i = 0; i < count; ++i) {
    const Rgb c{Component(triples[3 * i]), Component(triples[3 * i + 1]),
                Component(triples[3 * i + 2])};
    Rgb& entry = m.dac[first + i];
    changed[first + i] = entry != c;
    entry = c;
  }
  MarkDacColours(changed);
  CurrentObserver().OnDacBlock(first, count, triples);
}
