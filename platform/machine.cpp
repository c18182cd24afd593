// The one machine of the run, the changes a front-end is handed, and the power-on state.
#include <algorithm>
#include <utility>

#include "platform/private/output_file.h"
#include "platform/private/state.h"

namespace {

Machine gMachine;
std::uint64_t gActivity = 0;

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

void DisplayChanges::Add(const DisplayChanges& later) {
  area.Add(later.area);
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

Machine& MachineState() {
  return gMachine;
}

const Machine& TheMachine() {
  return gMachine;
}

void CountActivity() {
  ++gActivity;
}

std::uint64_t Activity() {
  return gActivity;
}

void MarkArea(int left, int top, int right, int bottom) {
  gMachine.changes.area.Add({left, top, right, bottom});
}

void MarkWholeScreen() {
  MarkArea(0, 0, ModeWidth(gMachine.mode), ModeHeight(gMachine.mode));
}

void MarkPalette() {
  gMachine.changes.palette = true;
}

void MarkModeChange() {
  gMachine.changes.mode = true;
  MarkWholeScreen();
}

DisplayChanges TakeChanges() {
  return std::exchange(gMachine.changes, DisplayChanges{});
}

void ResetMachine() {
  CloseOutputFileSilently();
  gMachine.mode = DisplayMode::kText;
  gMachine.pixels.fill(0);
  gMachine.palette = StandardPalette();
  gMachine.picture.fill(0);
  gMachine.dac = StandardPicturePalette();
  gMachine.text.fill(TextCell{' ', 0});
  gMachine.cursorRow = 1;
  gMachine.cursorColumn = 1;
  gMachine.foreground = 7;
  ResetKeyboard();
  gMachine.randomState = 327680;
  ResetClock();
  gMachine.quitRequested = false;
  gMachine.fileFailed = false;
  gMachine.ended = false;
  gMachine.endStatus = 0;
  gMachine.changes = {};
  MarkModeChange();
}
