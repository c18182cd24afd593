// Internal to the platform layer: the one machine, the front-end of the run, and the bookkeeping
// every service shares (display changes, the quit request, the program's activity).
#pragma once

#include <cstdint>

#include "platform/frontend.h"
#include "platform/machine.h"

// Thrown by EndProgram and caught by RunOnMachine, so that the program can end from deep inside
// its logic and its caller still gets control back.
struct ProgramEnd {
  int status;
};

// The machine, for the platform's own code: the only way to change it.
Machine& MachineState();

// The front-end of the current run (set for the run by RunOnMachine).
Frontend& CurrentFrontend();
void SetCurrentFrontend(Frontend* frontend);

// Every service but PollKey counts as the program doing something; a poll loop that does nothing
// else is waiting for a key (clock.cpp).
void CountActivity();
std::uint64_t Activity();

// The start of every service: counts the activity and honours a pending quit request.
void EnterService();
// Ends the program if a front-end asked it to.
void HonourQuitRequest();

// Display changes for the front-end.
void MarkArea(int left, int top, int right, int bottom);
void MarkWholeScreen();
void MarkPalette();
void MarkModeChange();
// The changes since the last call, cleared.
DisplayChanges TakeChanges();

// The program waits: the front-end is handed the changes and lets the wall clock catch up; the
// program's clock then stands at the end of the wait. Ends the program if a quit was requested.
void WaitOnFrontend(const WaitRequest& wait);
// The first edge of the 18.2065 Hz timer tick after t.
ProgramTime NextTickEdge(ProgramTime t);

// Puts the machine back into its power-on state (text mode, empty queue, unseeded generator).
void ResetMachine();
void ResetKeyboard();
void ResetClock();
