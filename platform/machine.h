// The machine the program runs on: the state behind the services of services.h. The platform
// layer owns it and is the only code that changes it; front-ends see it read-only (host.h).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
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
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
// The text mode as a picture: 80x25 cells of 8x16 pixels.
inline constexpr int kTextWidth = kTextColumns * kCellWidth;
inline constexpr int kTextHeight = kTextRows * kCellHeight;
inline constexpr int kKeyQueueCapacity = 1024;

// The program's own clock: the time its services have taken since it started.
using ProgramTime = std::chrono::nanoseconds;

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

// A rectangle of the current mode's picture (the text mode counts as its 640x400 cells).
struct DirtyRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
  void Add(const DirtyRect& r);
};

// Which tiles of the current mode's picture changed. A tile is one character cell, 8x16 pixels:
// 80x30 of them cover the graphics screen, 80x25 the text mode, 40x13 the 320x200 picture.
struct DirtyTiles {
  static constexpr int kWidth = kCellWidth;
  static constexpr int kHeight = kCellHeight;
  static constexpr int kColumns = kGraphicsWidth / kWidth;
  static constexpr int kRows = kGraphicsHeight / kHeight;

  // Marks every tile that the rectangle (in pixels) touches.
  void Add(const DirtyRect& pixels);
  void Add(const DirtyTiles& other);
  void Set(int column, int row) { bits[row][column >> 6] |= std::uint64_t{1} << (column & 63); }
  bool Has(int column, int row) const { return (bits[row][column >> 6] >> (column & 63)) & 1; }
  bool empty() const;

  std::array<std::array<std::uint64_t, 2>, kRows> bits{};
};

// What changed on the display since the platform last handed the changes to the front-end: the
// pixels (or text cells) written, cleared or scrolled, and the pixels that show a palette entry
// whose colour changed. Outside `tiles` every pixel shows the colour it showed before.
struct DisplayChanges {
  DirtyRect area;        // the bounding box of everything that changed
  bool palette = false;  // palette entries were set (the pixels showing them are in the area)
  bool mode = false;     // a mode change: the whole picture is new
  DirtyTiles tiles;      // the changed tiles, within the area
  bool any() const { return mode || palette || !area.empty(); }
  // A changed rectangle, in pixels.
  void Mark(const DirtyRect& pixels) {
    area.Add(pixels);
    tiles.Add(pixels);
  }
  // Takes in the later changes, for a front-end that presents less often than it is handed them.
  void Add(const DisplayChanges& later);
};

struct Machine {
  DisplayMode mode = DisplayMode::kText;

  // Graphics mode: one attribute per pixel, and the 16 palette entries the attributes show. A
  // cell's row of pixels is one aligned word.
  alignas(std::uint64_t) std::array<std::uint8_t, kGraphicsWidth * kGraphicsHeight> pixels{};
  std::array<Rgb, 16> palette{};
  // Picture mode: one palette index per pixel, and the 256-entry colour table.
  std::array<std::uint8_t, kPictureWidth * kPictureHeight> picture{};
  std::array<Rgb, 256> dac{};
  // Text mode: the 80x25 character cells.
  std::array<TextCell, kTextColumns * kTextRows> text{};
  // Graphics mode: the characters written into its 80x30 cells of 8x16 pixels, each with the
  // foreground it was written in, for whoever reads the screen as text (a screen reader). Cleared,
  // written and scrolled along with the pixels, but a record of the text written, not of what the
  // pixels show now: a cell drawn over later by SetPixel keeps its character.
  std::array<TextCell, kTextColumns * kGraphicsRows> graphicsText{};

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

  // The program's clock, advanced by the services that take time (see clock.cpp).
  ProgramTime time{};
  // Service calls so far, and their count at the last poll that found no key: a poll loop that
  // has done nothing since only waits for a key (keyboard.cpp).
  std::uint64_t activity = 0;
  std::optional<std::uint64_t> activityAtEmptyPoll;

  // A front-end asked the program to end; the next service call ends it.
  bool quitRequested = false;
  // The name the output file was last created under (empty before any), and whether a file
  // operation failed: whatever ends the program from now on ends it with status 1.
  std::string outputName;
  bool fileFailed = false;
  // The program has ended (EndProgram ran), with this status.
  bool ended = false;
  int endStatus = 0;

  // The display changes not yet handed to the front-end.
  DisplayChanges changes;
};

// The standard colours, as each mode starts with them.
const std::array<Rgb, 16>& StandardPalette();
const std::array<Rgb, 256>& StandardPicturePalette();

// A 6-bit colour component as an 8-bit one, the way the VGA's DAC output is scaled.
constexpr std::uint8_t Expand6To8(std::uint8_t c) {
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// The size of the current mode's picture (the text mode as its 640x400 cells).
int ModeWidth(DisplayMode mode);
int ModeHeight(DisplayMode mode);
