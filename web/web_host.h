// The web page's front-end: the canvas shows every mode, keys come from the page's keyboard
// events, time from the browser's monotonic clock, the tone from Web Audio, and KWO.APP leaves as
// a download. The program runs on the page's one thread and gives it back to the browser when it
// sleeps (Asyncify turns the sleep into a return to the browser's event loop). It is paced as the
// window is: it runs a refresh ahead, presents what that did once, and sleeps until the browser's
// next animation frame, so the page wakes once a frame at the form; a hidden page runs a second
// ahead on the slow timers browsers give hidden pages, and presents nothing.
#pragma once

#include <chrono>
#include <vector>

#include "kit/key_translation.h"
#include "kit/run_ahead.h"
#include "kit/screen_image.h"
#include "platform/host.h"

class WebHost : public Host, private PacedScreen {
 public:
  // The display's refresh as the page assumes it, and how far a hidden page runs ahead (browsers
  // run a hidden page's timers once a second at most).
  static constexpr PaceClock::duration kRefresh = std::chrono::microseconds(16667);
  static constexpr PaceClock::duration kHiddenStretch = std::chrono::seconds(1);
  // How long a key wait sleeps at most before it looks again (a key event wakes it at once).
  static constexpr PaceClock::duration kKeyWaitSlice = std::chrono::seconds(1);

  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override;
  // The page is watched and typed into by a person.
  bool WatchedConsole() const override { return true; }
  void ReportError(std::string_view line) override;
  void Beep() override;
  void End(const Machine& m, const DisplayChanges& changes, int status) override;

  // From the page: a keyboard event, the page losing the keyboard, the page shown again after it
  // was hidden.
  void Key(const KeyEvent& event);
  void FocusLost() { keyboard_ = {}; }
  void Shown();

 private:
  // The run-ahead pacing's side of the page.
  void TakeInput() override {}
  PaceClock::duration Refresh() const override { return kRefresh; }
  // The browser's compositor redraws the bounding box of all that a frame changed, and the
  // trail's four mirrored images make that most of the screen: the form's trail is presented at
  // every second frame, what is typed at the next one.
  PaceClock::duration PresentInterval() const override;
  bool PresentAtOnce(const DisplayChanges& pending) override { return typed_ || pending.mode; }
  PaceClock::duration Stretch() const override;
  // Wakes come at the browser's animation frames, a little before or after the time asked for.
  PaceClock::duration Slack() const override { return kRefresh / 2; }
  PaceClock::duration KeyWaitSlice() const override { return kKeyWaitSlice; }
  bool NeedsPresent(const DisplayChanges& pending) const override;
  void Present(const Machine& m, const DisplayChanges& pending) override;
  void SleepUntil(PaceClock::time_point wake, bool keyWait) override;

  // Laid onto the browser's monotonic clock (performance.now).
  RunAhead pacing_;
  KeyboardState keyboard_;
  // The canvas's pixels, as its ImageData takes them.
  ScreenImage image_{PixelLayout::kRgbaBytes};
  // The rectangles of the latest paint (kept to spare allocations).
  std::vector<int> rects_;
  // A key came since the latest present.
  bool typed_ = false;
  bool started_ = false;
  bool ended_ = false;
};
