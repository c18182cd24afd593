// The web page's front-end: the canvas shows every mode, keys come from the page's keyboard
// events, time from the browser's monotonic clock, the tone from Web Audio, and KWO.APP leaves as
// a download. The program runs on the page's one thread and gives it back to the browser at every
// wait (Asyncify turns the wait into a return to the browser's event loop), so the page stays
// responsive and nothing runs while nothing is due.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/key_translation.h"
#include "frontend/screen_image.h"
#include "frontend/wall_pacer.h"
#include "platform/frontend.h"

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

  void Beep() override;
  void End(const Machine& m, const DisplayChanges& changes, int status) override;

  // From the page: a keyboard event, the page losing the keyboard, an animation frame.
  void Key(const KeyEvent& event);
  void FocusLost() { keyboard_ = {}; }
  void Paint();

 private:
  // Takes in display changes; the next animation frame paints them.
  void Hand(const DisplayChanges& changes);

  // Laid onto the browser's monotonic clock (performance.now).
  WallPacer pacer_;
  KeyboardState keyboard_;
  // The canvas's pixels, as its ImageData takes them.
  ScreenImage image_{PixelLayout::kRgbaBytes};
  DisplayChanges pending_;
  // The rectangles of the latest paint (kept to spare allocations).
  std::vector<int> rects_;
  bool started_ = false;
  bool ended_ = false;
};
