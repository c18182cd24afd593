// The display, keyboard, tone, timer and random services, on the machine model of machine.h.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/font.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/private/output_file.h"

namespace {

// The display, keyboard and random services below work on this one object. Those that change the
// display write the new content first, then record it in dirty, paletteChanged or version, and
// tell the front-end last, so that its callback finds the finished state. It outlives a run, which
// is why ResetMachine has to set it back.
Machine gMachine;
// Null until SetCurrentFrontend is called. The services call through it without a test, so it must
// be set before the program runs.
Frontend* gFrontend = nullptr;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// The picture mode also gets the text mode's row count, so cursor arithmetic still has a range
// there.
int TextRowsOfMode() {
  return gMachine.mode == DisplayMode::kGraphics ? kGraphicsRows : kTextRows;
}

// Grows the pending rectangle to the bounding box of old and new. Right and bottom are exclusive:
// pixels (10, 20) and then (100, 5) leave {10, 5, 101, 21}. An empty rectangle is replaced, not
// joined, because its edges mean nothing. The version rises even when the rectangle stays the
// same, since the content inside it may differ.
void MarkDirty(int left, int top, int right, int bottom) {
  DirtyRect& d = gMachine.dirty;
  if (d.empty()) {
    d = {left, top, right, bottom};
  } else {
    d.left = std::min(d.left, left);
    d.top = std::min(d.top, top);
    d.right = std::max(d.right, right);
    d.bottom = std::max(d.bottom, bottom);
  }
  ++gMachine.version;
}

void MarkPaletteChanged() {
  gMachine.paletteChanged = true;
  ++gMachine.version;
}

// Keeps the low six bits, the width of a VGA colour component. Larger values wrap instead of
// saturating: 63 stays 63, but 64 becomes 0.
std::uint8_t Component(int c) {
  return static_cast<std::uint8_t>(c & 63);
}

// One character cell, painted completely: the glyph in the foreground, the rest in attribute 0.
void WriteCell(int row, int column, std::uint8_t character) {
  if (gMachine.mode == DisplayMode::kText) {
    // Rows and columns count from 1, the array from 0. Text cells have no dirty rectangle; the
    // version alone tells of the change.
    gMachine.text[(row - 1) * kTextColumns + (column - 1)] = {
        character, static_cast<std::uint8_t>(gMachine.foreground)};
    ++gMachine.version;
    return;
  }
  // The picture mode has no character cells, so nothing is drawn there, though PutText still moves
  // the cursor.
  if (gMachine.mode != DisplayMode::kGraphics) return;
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  const auto fg = static_cast<std::uint8_t>(gMachine.foreground);
  for (int y = 0; y < kCellHeight; ++y) {
    const std::uint8_t bits = kScreenFont[character][y];
    std::uint8_t* line = &gMachine.pixels[(y0 + y) * kGraphicsWidth + x0];
    // The top bit of a glyph byte is the leftmost pixel: 0xC0 paints the first two pixels and sets
    // the other six to 0.
    for (int x = 0; x < kCellWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : 0;
  }
  MarkDirty(x0, y0, x0 + kCellWidth, y0 + kCellHeight);
}

// Moves text rows 1 to bottom up by one row and clears the bottom one.
void ScrollTextArea(int bottom) {
  if (gMachine.mode == DisplayMode::kText) {
    auto* cells = gMachine.text.data();
    // Source and destination overlap, hence memmove. With bottom 24, rows 2 to 24 move to rows 1
    // to 23 and row 24 is blanked; whatever lies below it stays.
    std::memmove(cells, cells + kTextColumns, sizeof(TextCell) * kTextColumns * (bottom - 1));
    std::fill_n(cells + kTextColumns * (bottom - 1), kTextColumns, TextCell{' ', 0});
    ++gMachine.version;
    return;
  }
  if (gMachine.mode != DisplayMode::kGraphics) return;
  std::uint8_t* pixels = gMachine.pixels.data();
  const int rowBytes = kGraphicsWidth * kCellHeight;
  std::memmove(pixels, pixels + rowBytes, static_cast<std::size_t>(rowBytes) * (bottom - 1));
  std::fill_n(pixels + rowBytes * (bottom - 1), rowBytes, std::uint8_t{0});
  MarkDirty(0, 0, kGraphicsWidth, bottom * kCellHeight);
}

// The last row stays out of the scrolling. On a 25-row screen a break on row 23 moves to row 24, a
// break on row 24 scrolls rows 1 to 24 and stays there, and a break on row 25, reached through
// MoveCursor, goes back to row 24 and scrolls as well.
void LineBreak() {
  const int lastRow = TextRowsOfMode();
  const int bottom = lastRow - 1;
  gMachine.cursorColumn = 1;
  if (gMachine.cursorRow >= lastRow) gMachine.cursorRow = bottom;
  if (gMachine.cursorRow == bottom) {
    ScrollTextArea(bottom);
  } else {
    ++gMachine.cursorRow;
  }
}

void ClearText() {
  gMachine.text.fill(TextCell{' ', 0});
  ++gMachine.version;
}

// Clears the undelivered rest of a mapped text and the mappings too, or they would reach into the
// next run.
void ResetKeyboard() {
  for (QueuedKey& k : gMachine.keyRing) k = {};
  gMachine.keyHead = 0;
  gMachine.keyCount = 0;
  gMachine.pendingKeys.clear();
  for (std::string& s : gMachine.functionKeys) s.clear();
}

// The VGA's power-on colour table of the 256-colour mode: the 16 standard colours, 16 greys, then
// 24 hues at three saturations in three brightnesses, and 8 blacks.
std::array<Rgb, 256> MakeStandardPicturePalette() {
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = StandardPalette()[i];
  constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  // Each group of 24 walks the colour wheel with five levels from the low to the high component.
  constexpr std::uint8_t levels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
  };
  // Indexes into the five levels for (red, green, blue) around the wheel from blue.
  constexpr std::uint8_t wheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
  };
  // Nine groups of 24 fill entries 32 to 247. Entries 248 to 255 keep the zeros of the
  // initialisation, which are the 8 blacks.
  int index = 32;
  for (const auto& brightness : levels) {
    for (const auto& level : brightness) {
      // In the first group, wheel entry {1, 0, 4} picks levels 16, 0 and 63, so entry 33 is a blue
      // with a little red.
      for (const auto& w : wheel) p[index++] = {level[w[0]], level[w[1]], level[w[2]]};
    }
  }
  return p;
}

}  // namespace

// --- Machine -------------------------------------------------------------------------------

Machine& TheMachine() {
  return gMachine;
}

// Sets the fields directly instead of calling EnterTextMode, so no front-end event is sent. The
// version is raised, not reset, so that a comparison with an earlier value still shows a change.
void ResetMachine() {
  CloseOutputFileSilently();
  gMachine.mode = DisplayMode::kText;
  gMachine.pixels.fill(0);
  gMachine.palette = StandardPalette();
  gMachine.picture.fill(0);
  gMachine.dac = StandardPicturePalette();
  ClearText();
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  gMachine.foreground = 7;
  ResetKeyboard();
  // The low byte is 0, and SeedRandomFromClock keeps that byte, so a seeding straight after the
  // reset depends on the time alone.
  gMachine.randomState = 327680;
  gMachine.dirty = {0, 0, kGraphicsWidth, kGraphicsHeight};
  gMachine.paletteChanged = true;
  ++gMachine.version;
}

Frontend& CurrentFrontend() {
  return *gFrontend;
}
void SetCurrentFrontend(Frontend* frontend) {
  gFrontend = frontend;
}

// Components run from 0 to 63. Entry 6 has its green halved to 21, which makes it brown instead of
// dark yellow.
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

// Queues one key string and returns false if it was refused. A key pushed with mappable false is
// delivered as it is, even if it is a function key with a mapped text.
bool PushKey(std::string_view keys, bool mappable) {
  // The character 253 never reaches the program; nor does a key into a full queue.
  if (keys.empty() || (keys.size() == 1 && static_cast<std::uint8_t>(keys[0]) == 253)) return false;
  if (gMachine.keyCount == kKeyQueueCapacity) return false;
  // The first free slot after the waiting keys, wrapping at the end: with the head on the last
  // slot and one key waiting, it is slot 0.
  const int tail = (gMachine.keyHead + gMachine.keyCount) % kKeyQueueCapacity;
  gMachine.keyRing[tail].keys.assign(keys);
  gMachine.keyRing[tail].mappable = mappable;
  ++gMachine.keyCount;
  return true;
}

// The rest of a mapped text counts as waiting, even with an empty queue.
bool KeyWaiting() {
  return gMachine.keyCount > 0 || !gMachine.pendingKeys.empty();
}

// Hands over the rectangle and empties it in one step, so each change is reported once. The
// version is left as it is.
DirtyRect TakeDirtyRect() {
  return std::exchange(gMachine.dirty, DirtyRect{});
}
bool TakePaletteChanged() {
  return std::exchange(gMachine.paletteChanged, false);
}

// --- Display -------------------------------------------------------------------------------

void EnterGraphicsMode() {
  gMachine.mode = DisplayMode::kGraphics;
  gMachine.pixels.fill(0);
  gMachine.palette = StandardPalette();
  gMachine.foreground = 15;
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  MarkDirty(0, 0, kGraphicsWidth, kGraphicsHeight);
  MarkPaletteChanged();
  gFrontend->OnModeChange(DisplayMode::kGraphics);
}

// Leaves the dirty rectangle and the palette alone; ClearText raises the version.
void EnterTextMode() {
  gMachine.mode = DisplayMode::kText;
  ClearText();
  gMachine.foreground = 7;
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  gFrontend->OnModeChange(DisplayMode::kText);
}

void EnterPictureMode() {
  gMachine.mode = DisplayMode::kPicture;
  gMachine.picture.fill(0);
  gMachine.dac = StandardPicturePalette();
  MarkDirty(0, 0, kPictureWidth, kPictureHeight);
  MarkPaletteChanged();
  gFrontend->OnModeChange(DisplayMode::kPicture);
}

// In the picture mode the picture stays; only the cursor goes home and the event is sent.
void ClearScreen() {
  if (gMachine.mode == DisplayMode::kText) {
    ClearText();
  } else if (gMachine.mode == DisplayMode::kGraphics) {
    gMachine.pixels.fill(0);
    MarkDirty(0, 0, kGraphicsWidth, kGraphicsHeight);
  }
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  gFrontend->OnClearScreen();
}

void SetForeground(int attribute) {
  gMachine.foreground = attribute & 15;
}

void MoveCursor(int row, int column) {
  gMachine.cursorRow = std::clamp(row, 1, TextRowsOfMode());
  gMachine.cursorColumn = std::clamp(column, 1, kTextColumns);
}

// A text that does not fit in the rest of the row starts on a new one, unless the cursor is
// already in column 1. With 80 columns and the cursor at 75, six characters still fit and seven
// move down. Control characters get no special treatment: each byte fills a cell.
void PutText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (kTextColumns - (gMachine.cursorColumn - 1) < length && gMachine.cursorColumn != 1) {
    LineBreak();
  }
  for (const char c : text) {
    // A text longer than a row goes on at the start of the next one.
    if (gMachine.cursorColumn > kTextColumns) LineBreak();
    WriteCell(gMachine.cursorRow, gMachine.cursorColumn, static_cast<std::uint8_t>(c));
    // After the last column the cursor rests one past the row. The break waits for more output, so
    // a PutLine that exactly fills the row breaks once and leaves no blank line.
    ++gMachine.cursorColumn;
  }
}

void PutLine(std::string_view text) {
  PutText(text);
  LineBreak();
}

// A cursor resting past the row's end is reported as column 1, although the row has not advanced
// yet.
int CursorColumn() {
  return gMachine.cursorColumn > kTextColumns ? 1 : gMachine.cursorColumn;
}

void SetPaletteEntry(int attribute, Rgb colour) {
  const Rgb c{Component(colour.red), Component(colour.green), Component(colour.blue)};
  gMachine.palette[attribute & 15] = c;
  MarkPaletteChanged();
  gFrontend->OnPaletteEntry(attribute & 15, c);
}

// Returns -1 off the screen, which no attribute can equal.
int GetPixel(int x, int y) {
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return -1;
  return gMachine.pixels[y * kGraphicsWidth + x];
}

void SetPixel(int x, int y, int attribute) {
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight) return;
  gMachine.pixels[y * kGraphicsWidth + x] = static_cast<std::uint8_t>(attribute & 15);
  MarkDirty(x, y, x + 1, y + 1);
}

// The marking happens at the call, before the caller's writes. Writes through a kept pointer after
// the changes were taken go unmarked, so ask for the frame again for each update.
std::uint8_t* PictureFrame() {
  // The caller writes through the pointer; count the whole frame as changed.
  MarkDirty(0, 0, kPictureWidth, kPictureHeight);
  return gMachine.picture.data();
}

// triples must hold three bytes for each entry left after clamping: first 250 with count 10 sets
// entries 250 to 255. The observer gets the clamped range but the caller's unmasked bytes.
void SetDacBlock(int first, int count, const std::uint8_t* triples) {
  first = std::clamp(first, 0, 255);
  count = std::clamp(count, 0, 256 - first);
  for (int i = 0; i < count; ++i) {
    gMachine.dac[first + i] = {Component(triples[3 * i]), Component(triples[3 * i + 1]),
                               Component(triples[3 * i + 2])};
  }
  MarkPaletteChanged();
  gFrontend->OnDacBlock(first, count, triples);
}

// --- Keyboard and sound --------------------------------------------------------------------

std::string PollKey() {
  // Runs before the queue is looked at, so a key pushed here can be delivered by this same poll.
  gFrontend->BeforePoll();
  std::string key;
  // The rest of a mapped text goes out ahead of queued keys, so a later key cannot land in the
  // middle of it.
  if (!gMachine.pendingKeys.empty()) {
    key = gMachine.pendingKeys.substr(0, 1);
    gMachine.pendingKeys.erase(0, 1);
  } else if (gMachine.keyCount > 0) {
    QueuedKey& q = gMachine.keyRing[gMachine.keyHead];
    gMachine.keyHead = (gMachine.keyHead + 1) % kKeyQueueCapacity;
    --gMachine.keyCount;
    const int scan = q.keys.size() == 2 ? static_cast<std::uint8_t>(q.keys[1]) : 0;
    // F1 to F10 have the scan codes 59 to 68.
    if (q.mappable && q.keys[0] == '\0' && scan >= 59 && scan <= 68 &&
        !gMachine.functionKeys[scan - 59].empty()) {
      // With F2 mapped to "run", this poll returns "r" and keeps "un" for the next two.
      const std::string& mapped = gMachine.functionKeys[scan - 59];
      key = mapped.substr(0, 1);
      gMachine.pendingKeys = mapped.substr(1);
    } else {
      key = std::move(q.keys);
    }
  }
  if (!key.empty()) gFrontend->OnKeyDelivered(key);
  return key;
}

// Keeps at most 15 characters. An empty text removes the mapping, and PollKey delivers the key's
// own string again.
void MapFunctionKey(int n, std::string_view text) {
  if (n < 1 || n > 10) return;
  gMachine.functionKeys[n - 1] = std::string(text.substr(0, 15));
}

void Beep() {
  gFrontend->OnBeep();
}

// --- Time and random numbers ---------------------------------------------------------------

void WaitTick() {
  gFrontend->WaitTickEdge();
  gFrontend->OnTick();
}

void SeedRandomFromClock() {
  const TimeOfDay t = gFrontend->ReadTimeOfDay();
  const int hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // Seconds since midnight as a single, widened to a double: its top two 16-bit words, XORed,
  // become the middle 16 bits of the state.
  const float seconds = static_cast<float>(hundredths) / 100.0f;
  const double wide = seconds;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &wide, sizeof bits);
  // At noon the value is 43200, whose double begins 0x40E5 0x1800; the XOR gives 0x58E5. With a
  // low byte of 0 the state becomes 0x58E500.
  const auto w = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  gMachine.randomState = (gMachine.randomState & 255) | (w << 8);
}

float RandomUnit() {
  // Both factors are below 2^24, so the product needs up to 48 bits. From the power-on state
  // 327680 the next state is 11837123, returned as about 0.70555.
  const std::uint64_t next =
      static_cast<std::uint64_t>(gMachine.randomState) * 16598013u + 12820163u;
  gMachine.randomState = static_cast<std::uint32_t>(next & 0xFFFFFF);
  // A float holds any 24-bit integer exactly, so the result is at least 0 and stays below 1
  // without rounding up to it.
  return static_cast<float>(gMachine.randomState) / 16777216.0f;
}

// --- The program's end ---------------------------------------------------------------------

void EndProgram(int status) {
  // Does not return: the throw unwinds to whoever catches ProgramEnd. The file is closed and the
  // text mode restored first, so the front-end's OnEnd sees the final state.
  CloseOutputFileSilently();
  // The program always starts in the text mode; any other mode is left for it.
  if (gMachine.mode != DisplayMode::kText) EnterTextMode();
  gFrontend->OnEnd(status);
  throw ProgramEnd{status};
}

const char* FileFailureMessage(FileFailure failure) {
  switch (failure) {
    case FileFailure::kNone:
      return "";
    case FileFailure::kPathNotFound:
      return "Path not found";
    case FileFailure::kSharingConflict:
      return "Permission denied";
    case FileFailure::kWriteProtected:
      return "Permission denied";
    case FileFailure::kAccessDenied:
      return "Path/File access error";
    case FileFailure::kTooManyFiles:
      return "Too many files";
    case FileFailure::kDiskFull:
      return "Disk full";
    case FileFailure::kDiskNotReady:
      return "Disk not ready";
    case FileFailure::kMediaError:
      return "Disk-media error";
    case FileFailure::kDeviceFault:
      return "Device fault";
    case FileFailure::kDeviceIoError:
      return "Device I/O error";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "Device I/O error";
}
