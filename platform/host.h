// What the platform layer asks of a front-end (the desktop window, the scripted runner, the web
// page), and the little a front-end may do to the machine in return: the host's duties, and the
// events a trace may watch.
//
// The seam runs one way. The platform owns the machine and the program's clock; it calls the
// front-end from the program's one thread, handing it a read-only view of the machine and the
// display changes since its previous call. A front-end presents what it is handed and feeds the
// machine keys (PushKey), a quit request (RequestQuit) and, when it waits for a key, the time the
// wait took. It never changes the program's state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// A wait of the program, in the program's own time (built with designated initializers).
struct WaitRequest {
  ProgramTime from{};   // the program clock when the wait begins
  ProgramTime until{};  // when the wait ends on the program clock (not for a key wait)
  // A key wait: nothing on the machine can change until a key comes, so the wait lasts until a
  // key is waiting (or a quit is requested), however long that is.
  bool untilKey = false;
  // The wait belongs to a key poll: a key pushed during it is read by that poll.
  bool poll = false;
};

// What happened on the machine, in the order it happened: for a trace of the run. No host acts on
// these; what a host needs to know it reads from the machine and the changes it is handed.
class EventObserver {
 public:
  virtual ~EventObserver() = default;

  virtual void OnModeChange(const Machine&, DisplayMode) {}
  virtual void OnPaletteEntry(int /*attribute*/, Rgb) {}
  virtual void OnDacBlock(int /*first*/, int /*count*/, const std::uint8_t* /*triples*/) {}
  virtual void OnTick() {}
  virtual void OnBeep() {}
  virtual void OnKeyDelivered(std::string_view /*keys*/) {}
  virtual void OnClearScreen(const Machine&) {}
  virtual void OnFileCreate(std::string_view /*name*/) {}
  virtual void OnFileWrite(std::size_t /*bytes*/) {}
  virtual void OnFileClose() {}
  virtual void OnFileFail(FileFailure) {}
  // The program ends with this status (before the host's End).
  virtual void OnEnd(int /*status*/) {}
};

// The duties every host of the program has (the desktop window, the web page, the scripted runner).
class Host {
 public:
  virtual ~Host() = default;

  // The program waits. Take in input (PushKey, RequestQuit), present `changes` when due, and let
  // wall time catch up with wait.until; for a key wait, return once a key is waiting or a quit was
  // requested. Returns the program time at which the wait ended: wait.until for a timed wait (or
  // earlier only when a quit was requested), for a key wait how far the program's time got while
  // it waited (at least wait.from). A front-end must never spin.
  virtual ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                           const WaitRequest& wait) = 0;
  // The time of day that seeding reads.
  virtual TimeOfDay ReadTimeOfDay() = 0;
  // True when keys come from a person at a keyboard and the screen is watched.
  virtual bool WatchedConsole() const { return false; }
  // An error report for the user's terminal (a failed save's message), one line without its end.
  virtual void ReportError(std::string_view /*line*/) {}
  // The console's warning tone.
  virtual void Beep() {}
  // Last call before the program ends with this status: the machine as it is left (its output
  // file's name and whether writing it failed among it), and the display changes not yet handed
  // over.
  virtual void End(const Machine&, const DisplayChanges& /*changes*/, int /*status*/) {}

  // Who watches the machine's events for a trace (the scripted runner, tests), or nobody.
  virtual EventObserver* Observer() { return nullptr; }
};

// A key press from a front-end. Returns false when the key is dropped: the character 253, or a
// full queue (the newest key is the one lost, as on the PC).
bool PushKey(std::string_view keys, bool mappable = false);
// Whether a key is waiting for the program to read.
bool KeyWaiting();
// Asks the program to end (a closed window, a signal). The platform honours it at the program's
// next service call, on the program's own path: a failed save's end keeps its status 1.
void RequestQuit();

// The machine, read-only. (The platform's own code changes it; nothing else does.)
const Machine& TheMachine();
