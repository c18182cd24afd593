// The one machine of the run, the changes a front-end is handed, and the power-on state.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/private/output_file.h"
#include "platform/private/state.h"

Machine platform_state::gTheMachine;

namespace {

Machine& gMachine = platform_state::gTheMachine;

// The graphics screen's attributes in each cell-sized tile: bit a is set where attribute a may
// show. A cell write sets its tile exactly, a pixel adds its attribute; so a palette change
// finds the tiles that show the changed attribute without looking at the pixels.
std::array<std::uint16_t, DirtyTiles::kColumns * DirtyTiles::kRows> gTileAttributes{};
// The same by attribute, the tiles where each may show, for a palette change to read a row of
// tiles at a time.
std::array<DirtyTiles, 16> gTilesShowing{};
// The cells whose pixels show exactly their graphicsText record, as a cell write paints it: no
// pixel written into them since, no scroll or clear that left them otherwise. Writing such a
// cell again with the same character and foreground changes no pixel.
DirtyTiles gCellsPainted{};

// The bits of a whole row of tiles, the 80 columns of the graphics screen.
constexpr std::uint64_t kRowWords[2] = {~std::uint64_t{0},
                                        (std::uint64_t{1} << (DirtyTiles::kColumns - 64)) - 1};
static_assert(DirtyTiles::kColumns > 64 && DirtyTiles::kColumns <= 128);

}  // namespace

void DirtyRect::Add(const DirtyRect& r) {
  if (r.empty()) return;
  if (empty()) {
    *this = r;
    return;
  }
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
}

void DirtyTiles::Add(const DirtyRect& pixels) {
  if (pixels.empty()) return;
  const int left = std::clamp(pixels.left / kWidth, 0, kColumns);
  const int right = std::clamp((pixels.right + kWidth - 1) / kWidth, 0, kColumns);
  const int top = std::clamp(pixels.top / kHeight, 0, kRows);
  const int bottom = std::clamp((pixels.bottom + kHeight - 1) / kHeight, 0, kRows);
  if (left >= right || top >= bottom) return;
  // A pixel or a cell, most of what is marked.
  if (right - left == 1 && bottom - top == 1) {
    Set(left, top);
    return;
  }
  // The columns as a mask over the two words of a row.
  std::array<std::uint64_t, 2> mask{};
  for (int word = 0; word < 2; ++word) {
    const int from = std::max(left - 64 * word, 0), to = std::min(right - 64 * word, 64);
    if (from >= to) continue;
    const std::uint64_t upTo = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    mask[word] = upTo & ~((std::uint64_t{1} << from) - 1);
  }
  for (int row = top; row < bottom; ++row) {
    bits[row][0] |= mask[0];
    bits[row][1] |= mask[1];
  }
}

void DirtyTiles::Add(const DirtyTiles& other) {
  for (int row = 0; row < kRows; ++row) {
    bits[row][0] |= other.bits[row][0];
    bits[row][1] |= other.bits[row][1];
  }
}

bool DirtyTiles::empty() const {
  for (const auto& row : bits) {
    if ((row[0] | row[1]) != 0) return false;
  }
  return true;
}

void DisplayChanges::Add(const DisplayChanges& later) {
  area.Add(later.area);
  tiles.Add(later.tiles);
  palette = palette || later.palette;
  mode = mode || later.mode;
}

int ModeWidth(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::kGraphics:
      return kGraphicsWidth;
    case DisplayMode::kPicture:
      return kPictureWidth;
    case DisplayMode::kText:
      return kTextWidth;
  }
  return kTextWidth;
}

int ModeHeight(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::kGraphics:
      return kGraphicsHeight;
    case DisplayMode::kPicture:
      return kPictureHeight;
    case DisplayMode::kText:
      return kTextHeight;
  }
  return kTextHeight;
}

const Machine& TheMachine() {
  return gMachine;
}

void MarkArea(int left, int top, int right, int bottom) {
  DisplayChanges& changes = gMachine.changes;
  constexpr int kWidth = DirtyTiles::kWidth, kHeight = DirtyTiles::kHeight;
  // A pixel or a cell, most of what is marked, lies in one tile.
  if (left >= 0 && top >= 0 && left < right && top < bottom && right <= kGraphicsWidth &&
      bottom <= kGraphicsHeight && left / kWidth == (right - 1) / kWidth &&
      top / kHeight == (bottom - 1) / kHeight) {
    changes.tiles.Set(left / kWidth, top / kHeight);
    DirtyRect& area = changes.area;
    if (area.empty()) {
      area = {left, top, right, bottom};
    } else {
      area.left = std::min(area.left, left);
      area.top = std::min(area.top, top);
      area.right = std::max(area.right, right);
      area.bottom = std::max(area.bottom, bottom);
    }
    return;
  }
  changes.Mark({left, top, right, bottom});
}

void NoteGraphicsCleared() {
  // Attribute 0 everywhere, nothing else.
  gTileAttributes.fill(1);
  gTilesShowing = {};
  gCellsPainted = {};
  for (auto& row : gTilesShowing[0].bits) row = {kRowWords[0], kRowWords[1]};
}

void NoteCellAttributes(int column, int row, std::uint16_t attributes) {
  std::uint16_t& tile = gTileAttributes[row * DirtyTiles::kColumns + column];
  // Only the attributes that come or go; a field drawn again in its colours changes none.
  const std::uint64_t bit = std::uint64_t{1} << (column & 63);
  for (unsigned changed = tile ^ attributes; changed != 0; changed &= changed - 1) {
    gTilesShowing[std::countr_zero(changed)].bits[row][column >> 6] ^= bit;
  }
  tile = attributes;
  gCellsPainted.Set(column, row);
}

bool IsCellPainted(int column, int row) {
  return gCellsPainted.Has(column, row);
}

void NotePixelWritten(int x, int y, int attribute) {
  const int column = x / DirtyTiles::kWidth, row = y / DirtyTiles::kHeight;
  gTileAttributes[row * DirtyTiles::kColumns + column] |=
      static_cast<std::uint16_t>(1u << attribute);
  gTilesShowing[attribute].Set(column, row);
  gCellsPainted.bits[row][column >> 6] &= ~(std::uint64_t{1} << (column & 63));
  // Marked as MarkArea marks a pixel, without its general case: the trail writes several pixels
  // at every step.
  DisplayChanges& changes = gMachine.changes;
  changes.tiles.Set(column, row);
  DirtyRect& area = changes.area;
  if (area.empty()) {
    area = {x, y, x + 1, y + 1};
  } else {
    area.left = x < area.left ? x : area.left;
    area.top = y < area.top ? y : area.top;
    area.right = x + 1 > area.right ? x + 1 : area.right;
    area.bottom = y + 1 > area.bottom ? y + 1 : area.bottom;
  }
}

void NoteRowsScrolled(int bottom) {
  // The tile rows move up with the pixels; the bottom row is cleared to attribute 0.
  auto* tiles = gTileAttributes.data();
  std::copy(tiles + DirtyTiles::kColumns, tiles + DirtyTiles::kColumns * bottom, tiles);
  std::fill_n(tiles + DirtyTiles::kColumns * (bottom - 1), DirtyTiles::kColumns, std::uint16_t{1});
  for (int a = 0; a < 16; ++a) {
    auto& rows = gTilesShowing[a].bits;
    std::copy(rows.begin() + 1, rows.begin() + bottom, rows.begin());
    rows[bottom - 1] = a == 0 ? std::array<std::uint64_t, 2>{kRowWords[0], kRowWords[1]}
                              : std::array<std::uint64_t, 2>{};
  }
  auto& painted = gCellsPainted.bits;
  std::copy(painted.begin() + 1, painted.begin() + bottom, painted.begin());
  painted[bottom - 1] = {};
}

void MarkPalette() {
  gMachine.changes.palette = true;
}

void MarkAttributeColour(int attribute) {
  gMachine.changes.palette = true;
  if (gMachine.mode != DisplayMode::kGraphics) return;
  // A fade step makes one such change a refresh.
  for (int row = 0; row < DirtyTiles::kRows; ++row) {
    const std::array<std::uint64_t, 2>& words = gTilesShowing[attribute].bits[row];
    if ((words[0] | words[1]) == 0) continue;
    DisplayChanges& changes = gMachine.changes;
    changes.tiles.bits[row][0] |= words[0];
    changes.tiles.bits[row][1] |= words[1];
    // The row's marked tiles lie between its first and its last.
    const int first = words[0] != 0 ? std::countr_zero(words[0]) : 64 + std::countr_zero(words[1]);
    const int last =
        words[1] != 0 ? 127 - std::countl_zero(words[1]) : 63 - std::countl_zero(words[0]);
    const int y = row * DirtyTiles::kHeight;
    changes.area.Add(
        {first * DirtyTiles::kWidth, y, (last + 1) * DirtyTiles::kWidth, y + DirtyTiles::kHeight});
  }
}

void MarkDacColours(const std::array<bool, 256>& changed) {
  gMachine.changes.palette = true;
  if (gMachine.mode != DisplayMode::kPicture) return;
  // The picture's pixels that show a changed entry, tile by tile.
  constexpr int kTileColumns = kPictureWidth / DirtyTiles::kWidth;
  for (int y0 = 0; y0 < kPictureHeight; y0 += DirtyTiles::kHeight) {
    const int y1 = std::min(y0 + DirtyTiles::kHeight, kPictureHeight);
    for (int column = 0; column < kTileColumns; ++column) {
      const int x0 = column * DirtyTiles::kWidth;
      bool shows = false;
      for (int y = y0; y < y1 && !shows; ++y) {
        const std::uint8_t* p = &gMachine.picture[y * kPictureWidth + x0];
        for (int x = 0; x < DirtyTiles::kWidth; ++x) shows = shows || changed[p[x]];
      }
      if (shows) MarkArea(x0, y0, x0 + DirtyTiles::kWidth, y1);
    }
  }
}

void MarkWholeScreen() {
  MarkArea(0, 0, ModeWidth(gMachine.mode), ModeHeight(gMachine.mode));
}

void MarkModeChange() {
  gMachine.changes.mode = true;
  MarkWholeScreen();
}

void ClearChanges() {
  DisplayChanges& changes = gMachine.changes;
  changes.area = {};
  changes.palette = false;
  changes.mode = false;
  std::memset(changes.tiles.bits.data(), 0, sizeof changes.tiles.bits);
}

DisplayChanges TakeChanges() {
  DisplayChanges taken = gMachine.changes;
  ClearChanges();
  return taken;
}

PlatformState SavePlatformState() {
  return {gMachine, gTileAttributes, gTilesShowing, gCellsPainted};
}

void RestorePlatformState(const PlatformState& state) {
  CloseOutputFileSilently();
  gMachine = state.machine;
  gTileAttributes = state.tileAttributes;
  gTilesShowing = state.tilesShowing;
  gCellsPainted = state.cellsPainted;
}

void ResetMachine() {
  CloseOutputFileSilently();
  gMachine.mode = DisplayMode::kText;
  gMachine.pixels.fill(0);
  gMachine.palette = StandardPalette();
  gMachine.picture.fill(0);
  gMachine.dac = StandardPicturePalette();
  gMachine.text.fill(TextCell{' ', 0});
  gMachine.graphicsText.fill(TextCell{' ', 0});
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  gMachine.foreground = 7;
  ResetKeyboard();
  gMachine.randomState = 327680;
  ResetClock();
  gMachine.activityAtEmptyPoll.reset();
  gMachine.quitRequested = false;
  gMachine.outputName.clear();
  gMachine.fileFailed = false;
  gMachine.ended = false;
  gMachine.endStatus = 0;
  gMachine.changes = {};
  NoteGraphicsCleared();
  MarkModeChange();
}
