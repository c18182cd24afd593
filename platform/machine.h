// The machine the program runs on: the state behind the services of services.h. The platform
// layer owns it; front-ends read it to present the screen and feed it keys through PushKey.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"

enum class DisplayMode { kText, kGraphics, kPicture };

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 480;
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;      // text mode
inline constexpr int kGraphicsRows = 30;  // graphics mode text grid
inline constexpr int kKeyQueueCapacity = 1024;

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
};

// One entry of the keyboard queue, as a key press left it: the key string it delivers, and
// whether a function-key mapping may replace it (a real F1 to F10 press).
struct QueuedKey {
  std::string keys;
  bool mappable = false;
};

// The pixel rectangle changed since a front-end last took it (empty when nothing changed).
struct DirtyRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

struct Machine {
  DisplayMode mode = DisplayMode::kText;

  // Graphics mode: one attribute per pixel, and the 16 palette entries the attributes show.
  std::array<std::uint8_t, kGraphicsWidth * kGraphicsHeight> pixels{};
  std::array<Rgb, 16> palette{};
  // Picture mode: one palette index per pixel, and the 256-entry colour table.
  std::array<std::uint8_t, kPictureWidth * kPictureHeight> picture{};
  std::array<Rgb, 256> dac{};
  // Text mode: the 80x25 character cells.
  std::array<TextCell, kTextColumns * kTextRows> text{};

  // Text state of the text and graphics modes.
  int cursorRow = 1;
  int cursorColumn = 1;  // may stand at 81 right after a write into column 80
  int foreground = 7;

  // Keyboard: the typed-ahead keys, the rest of a mapped function key's string being delivered,
  // and the strings F1 to F10 are mapped to.
  std::array<QueuedKey, kKeyQueueCapacity> keyRing{};
  int keyHead = 0;
  int keyCount = 0;
  std::string pendingKeys;
  std::array<std::string, 10> functionKeys{};

  std::uint32_t randomState = 327680;

  // Presentation bookkeeping: every change of what the screen shows bumps the version; pixel
  // changes also grow the dirty rectangle, palette changes set paletteChanged.
  std::uint64_t version = 0;
  DirtyRect dirty;
  bool paletteChanged = false;
};

// The one machine of the run.
Machine& TheMachine();

// Puts the machine back into its power-on state (text mode, empty queue, unseeded generator).
void ResetMachine();

// A key press from a front-end. Returns false when the key is dropped: the character 253, or a
// full queue (the newest key is the one lost, as on the PC).
bool PushKey(std::string_view keys, bool mappable = false);
bool KeyWaiting();

// The front-end's share of presenting: the changes since the last call, cleared by it.
DirtyRect TakeDirtyRect();
bool TakePaletteChanged();

// The standard colours, as each mode starts with them.
const std::array<Rgb, 16>& StandardPalette();
const std::array<Rgb, 256>& StandardPicturePalette();

// A 6-bit colour component as an 8-bit one, the way the VGA's DAC output is scaled.
constexpr std::uint8_t Expand6To8(std::uint8_t c) {
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}
