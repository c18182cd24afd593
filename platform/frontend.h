// What the platform layer asks of a front-end (the desktop window or the scripted runner): keys,
// time and presentation. The platform calls it from the program's one thread; a front-end only
// presents the machine state and feeds it keys and time, it never changes the program's state.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // At the start of every PollKey: take in events (pushing keys with PushKey), present what
  // changed, and pace the poll. The desktop sleeps here; it must never spin.
  virtual void BeforePoll() = 0;
  // Returns at the next edge of the 18.2065 Hz timer tick.
  virtual void WaitTickEdge() = 0;
  // The time of day that seeding reads.
  virtual TimeOfDay ReadTimeOfDay() = 0;
  // True when keys come from a person at a keyboard and the screen is watched (neither input
  // nor output redirected): only then does a failed save wait for a key before it ends.
  virtual bool InteractiveConsole() const { return false; }

  // What happened on the machine, in the order it happened.
  virtual void OnModeChange(DisplayMode) {}
  virtual void OnPaletteEntry(int /*attribute*/, Rgb) {}
  virtual void OnDacBlock(int /*first*/, int /*count*/, const std::uint8_t* /*triples*/) {}
  virtual void OnTick() {}
  virtual void OnBeep() {}
  virtual void OnKeyDelivered(std::string_view /*keys*/) {}
  virtual void OnClearScreen() {}
  virtual void OnFileCreate(std::string_view /*name*/) {}
  virtual void OnFileWrite(std::size_t /*bytes*/) {}
  virtual void OnFileClose() {}
  virtual void OnFileFail(FileFailure) {}
  // Last call before the program ends with this status.
  virtual void OnEnd(int /*status*/) {}
};

// Thrown by EndProgram and caught by RunProgram, so that the program can end from deep inside
// its logic and a front-end (or a test) still gets control back.
struct ProgramEnd {
  int status;
};

// Runs the whole program on a fresh machine with this front-end and returns its exit status.
int RunProgram(Frontend& frontend);

// The front-end of the current run (set by RunProgram).
Frontend& CurrentFrontend();
void SetCurrentFrontend(Frontend* frontend);

// The message a program shows for a failed file operation ("Path not found", ...).
const char* FileFailureMessage(FileFailure failure);
