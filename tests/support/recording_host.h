// Front-ends for tests that call services directly: keys come from PushKey, no wait takes any
// wall time, and what the machine did can be recorded as lines in the replay trace's words.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/testing.h"

// Hands every wait straight back. A key wait counts as the polls it stands for: it ends at the
// first poll at which a key is waiting, so BeforePoll sees every poll the program would have made.
// It watches the machine's events too, for the tests that record them.
class TestHost : public Host, public EventObserver {
 public:
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override { return time; }
  // Error reports go to standard error, as at a terminal.
  void ReportError(std::string_view line) override;
  EventObserver* Observer() override { return this; }

  // Once for every poll, before it reads the queue.
  virtual void BeforePoll() {}

  TimeOfDay time;
  // Every display change handed over, gathered (a test may take them and clear them).
  DisplayChanges handed;
  // Every wait's length on the program's clock, and how many were key waits.
  ProgramTime waited{};
  int keyWaits = 0;
};

class RecordingHost : public TestHost {
 public:
  void BeforePoll() override { ++polls; }
  void OnPaletteEntry(int attribute, Rgb c) override;
  void OnTick() override { events.push_back("tick"); }
  void OnBeep() override { events.push_back("beep"); }

  int polls = 0;
  std::vector<std::string> events;
};

// Keys arrive at chosen polls (counted from 1); every other poll finds none.
class ScheduledKeys : public RecordingHost {
 public:
  void BeforePoll() override {
    RecordingHost::BeforePoll();
    const auto it = keys.find(polls);
    if (it != keys.end()) PushKey(it->second);
  }
  std::map<int, std::string> keys;
};

// Runs a part of the program that ends it; the status EndProgram gave, or -1 when it returned.
int EndStatusOf(void (*part)());

// Installs a recording front-end on a machine in its power-on state for the test's lifetime.
class MachineTest {
 public:
  MachineTest() {
    SetCurrentHost(&host);
    ResetMachine();
  }
  ~MachineTest() { SetCurrentHost(nullptr); }
  MachineTest(const MachineTest&) = delete;
  MachineTest& operator=(const MachineTest&) = delete;

  RecordingHost host;
};
