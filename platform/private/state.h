// Internal to the platform layer: the one machine, the front-end of the run, and the bookkeeping
// every service shares (display changes, the quit request, the program's activity).
#pragma once

#include <array>
#include <cstdint>

#include "platform/host.h"
#include "platform/machine.h"

// Thrown by EndProgram and caught by RunOnMachine, so that the program can end from deep inside
// its logic and its caller still gets control back.
struct ProgramEnd {
  int status;
};

// The machine, for the platform's own code: the only way to change it. (Inline: every service
// reaches it, several at every poll.)
namespace platform_state {
extern Machine gTheMachine;
}  // namespace platform_state
inline Machine& MachineState() {
  return platform_state::gTheMachine;
}

// The front-end of the current run (set for the run by RunOnMachine), and the observer of its
// events (the front-end's, or one that ignores them).
Host& CurrentHost();
EventObserver& CurrentObserver();
void SetCurrentHost(Host* host);

// The start of every service but PollKey and the output file's: counts it as the program doing
// something (a poll loop that does nothing else is waiting for a key) and honours a pending quit
// request. A save, once begun, runs to its end; the quit is honoured at the service after it.
// Ends the program because a front-end asked it to, unless it has ended already.
void EndOnQuitRequest();
// Ends the program if a front-end asked it to. (The rare case out of line, so that every service
// takes only the one test.)
inline void HonourQuitRequest() {
  if (MachineState().quitRequested) [[unlikely]]
    EndOnQuitRequest();
}
inline void EnterService() {
  ++MachineState().activity;
  HonourQuitRequest();
}

// Display changes for the front-end.
void MarkArea(int left, int top, int right, int bottom);
void MarkWholeScreen();
void MarkModeChange();
// The palette was set afresh (with a mode change, which marks the whole screen anyway).
void MarkPalette();
// A palette entry of the graphics mode got a new colour: marks the tiles that show it.
void MarkAttributeColour(int attribute);
// Entries of the picture mode's colour table got new colours: marks the pixels that show them.
void MarkDacColours(const std::array<bool, 256>& changed);

// Where each attribute shows on the graphics screen, kept up to date by its writes so that a
// palette change can be marked without looking at the pixels: the whole screen cleared to
// attribute 0, a cell painted with exactly these attributes (bit a for attribute a), a pixel
// written, the text rows 1 to bottom scrolled up by one. A cell painted is also noted as
// showing exactly its character in its foreground until a pixel is written into it or it is
// cleared or scrolled away; IsCellPainted tells.
void NoteGraphicsCleared();
void NoteCellAttributes(int column, int row, std::uint16_t attributes);
bool IsCellPainted(int column, int row);
// A pixel written on the graphics screen, (x, y) on it: noted and marked as changed.
void NotePixelWritten(int x, int y, int attribute);
void NoteRowsScrolled(int bottom);
// The changes since the last call, cleared.
DisplayChanges TakeChanges();
// The changes cleared, once a front-end has been handed them where they lie.
void ClearChanges();

// The program waits: the front-end is handed the changes and lets the wall clock catch up; the
// program's clock then stands at the end of the wait. Ends the program if a quit was requested.
void WaitOnHost(const WaitRequest& wait);
// The first edge of the 18.2065 Hz timer tick after t.
ProgramTime NextTickEdge(ProgramTime t);

// The platform's whole state at a moment of a run: the machine and what the services keep beside
// it. Taken where every run passes the same way (the end of the intro), it lets a fuzz target
// start each run there instead of at the power-on state.
struct PlatformState {
  Machine machine;
  // The attributes each tile of the graphics screen may show, and the same by attribute.
  std::array<std::uint16_t, DirtyTiles::kColumns * DirtyTiles::kRows> tileAttributes{};
  std::array<DirtyTiles, 16> tilesShowing{};
  // The cells that show exactly the character written into them.
  DirtyTiles cellsPainted{};
};
PlatformState SavePlatformState();
// Runs program like RunOnMachine, from `start` instead of the power-on state. The output file is
// closed at the start, as at power-on; the program's own records are the caller's to reset.
int RunOnMachineFrom(const PlatformState& start, Host& host, void (*program)());
// Puts the machine back as it was saved.
void RestorePlatformState(const PlatformState& state);
// Puts the machine back into its power-on state (text mode, empty queue, unseeded generator).
void ResetMachine();
void ResetKeyboard();
void ResetClock();
