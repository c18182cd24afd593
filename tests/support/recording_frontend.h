// A front-end for tests that call services directly: keys come from PushKey, ticks return at
// once, and what the machine did is recorded as lines in the replay trace's words.
#pragma once

#include <string>
#include <vector>

#include "platform/frontend.h"

class RecordingFrontend : public Frontend {
 public:
  void BeforePoll() override { ++polls; }
  void WaitTickEdge() override {}
  TimeOfDay ReadTimeOfDay() override { return time; }
  void OnPaletteEntry(int attribute, Rgb c) override {
    events.push_back("palette " + std::to_string(attribute) + " " + std::to_string(c.red) + " " +
                     std::to_string(c.green) + " " + std::to_string(c.blue));
  }
  void OnTick() override { events.push_back("tick"); }
  void OnBeep() override { events.push_back("beep"); }

  TimeOfDay time;
  int polls = 0;
  std::vector<std::string> events;
};

// Installs a recording front-end on a machine in its power-on state for the test's lifetime.
class MachineTest {
 public:
  MachineTest() {
    SetCurrentFrontend(&frontend);
    ResetMachine();
  }
  ~MachineTest() { SetCurrentFrontend(nullptr); }
  MachineTest(const MachineTest&) = delete;
  MachineTest& operator=(const MachineTest&) = delete;

  RecordingFrontend frontend;
};
