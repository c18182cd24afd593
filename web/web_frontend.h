// The web page's front-end: the canvas shows every mode, keys come from the page's keyboard
// events, time from the browser's monotonic clock, the tone from Web Audio, and KWO.APP leaves as
// a download. The program runs on the page's one thread and gives it back to the browser at every
// wait (Asyncify turns the wait into a return to the browser's event loop), so the page stays
// responsive and nothing runs while nothing is due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/key_translation.h"
#include "web/canvas_image.h"

// The program's clock laid onto the wall clock (milliseconds of performance.now): waits end at
// their time without drifting; after a long lag (a hidden tab's throttled timers) the program's
// time is laid afresh instead of running the missed steps as a burst.
class WebPacer {
 public:
  static constexpr double kMaxLagMs = 100;

  // The wall time at which the program's clock reaches `until`, for a wait from `from`.
  double Deadline(double nowMs, ProgramTime from, ProgramTime until);
  // The program's time at wall time nowMs, for a key wait that began at `from`.
  ProgramTime ProgramTimeAt(double nowMs, ProgramTime from) const;

 private:
  bool laid_ = false;
  double originMs_ = 0;  // the wall time of the program's time 0
};

class WebFrontend : public Frontend {
 public:
  // How long a key wait sleeps at most before it looks again (a key event wakes it at once).
  static constexpr double kKeyWaitSliceMs = 1000;

  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override;
  // The page is watched and typed into by a person.
  bool WatchedConsole() const override { return true; }
  void ReportError(std::string_view line) override;

  void OnBeep() override;
  void OnFileCreate(std::string_view name) override;
  void OnFileFail(FileFailure) override { fileFailed_ = true; }
  void OnEnd(const Machine& m, const DisplayChanges& changes, int status) override;

  // From the page: a keyboard event, the page losing the keyboard, an animation frame.
  void Key(const KeyEvent& event);
  void FocusLost() { keyboard_ = {}; }
  void Paint();

 private:
  // Takes in display changes; the next animation frame paints them.
  void Hand(const DisplayChanges& changes);

  WebPacer pacer_;
  KeyboardState keyboard_;
  CanvasImage canvas_;
  DisplayChanges pending_;
  // What the latest paint put on the canvas (kept to spare allocations).
  std::vector<int> corners_;
  std::vector<std::uint8_t> pixels_;
  std::string file_;  // the output file the program wrote, empty when none
  bool fileFailed_ = false;
  bool started_ = false;
  bool ended_ = false;
};
