/*
 * Answers the machine's waits without sleeping, adding up the program time they ask for, and turns
 * palette changes into lines of text a test can compare.
 */
#include "tests/support/recording_host.h"

#include <iostream>

ProgramTime TestHost::Wait(const Machine&, const DisplayChanges& changes, const WaitRequest& wait) {
  handed.Add(changes);
  // Polls at least once, even with a key already waiting. BeforePoll may push the key that ends
  // the loop; without a key or a quit request it never ends.
  if (wait.poll) {
    do {
      BeforePoll();
    } while (wait.untilKey && !KeyWaiting() && !TheMachine().quitRequested);
  }
  if (wait.untilKey) {
    ++keyWaits;
    return wait.from;
  }
  waited += wait.until - wait.from;
  return wait.until;
}

void RecordingHost::OnPaletteEntry(int attribute, Rgb c) {
  events.push_back("palette " + std::to_string(attribute) + " " + std::to_string(c.red) + " " +
                   std::to_string(c.green) + " " + std::to_string(c.blue));
}

void TestHost::ReportError(std::string_view line) {
  std::cerr << line << std::endl;
}

int EndStatusOf(void (*part)()) {
  try {
    part();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}
