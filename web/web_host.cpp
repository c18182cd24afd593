#include "web/web_host.h"

#include <string>

#include "kit/tone.h"
#include "web/page.h"

ProgramTime WebHost::Wait(const Machine& m, const DisplayChanges& changes,
                          const WaitRequest& wait) {
  if (!started_) {
    started_ = true;
    kwo_started();
  }
  return pacing_.Wait(*this, m, changes, wait);
}

PaceClock::duration WebHost::Stretch() const {
  return kwo_page_hidden() ? kHiddenStretch : kRefresh;
}

PaceClock::duration WebHost::PresentInterval() const {
  return TheMachine().mode == DisplayMode::kGraphics ? 2 * kRefresh : kRefresh;
}

bool WebHost::NeedsPresent(const DisplayChanges& pending) const {
  // Nothing is painted while the page is hidden; the changes add up for when it shows again.
  return pending.any() && !kwo_page_hidden();
}

void WebHost::Present(const Machine& m, const DisplayChanges& pending) {
  typed_ = false;
  const std::vector<ScreenRect>& rects = image_.Update(m, pending);
  if (rects.empty()) return;
  rects_.clear();
  for (const ScreenRect& r : rects) rects_.insert(rects_.end(), {r.x, r.y, r.w, r.h});
  kwo_show(image_.width(), image_.height(), rects_.data(), static_cast<int>(rects.size()),
           image_.pixels());
}

void WebHost::SleepUntil(PaceClock::time_point wake, bool keyWait) {
  const PaceClock::duration left = wake - PaceClock::now();
  if (left <= PaceClock::duration::zero()) return;
  // Shown, a sleep of about a frame ends at the next animation frame, where the browser paints
  // anyway; longer ones, a hidden page's and a key wait's, on a timer. Whole milliseconds,
  // rounded up: waking late by a fraction is caught up by the deadlines.
  if (!keyWait && left <= kRefresh + kRefresh / 2 && !kwo_page_hidden()) {
    kwo_sleep_frame();
    return;
  }
  kwo_sleep(static_cast<double>(std::chrono::ceil<std::chrono::milliseconds>(left).count()),
            keyWait ? 1 : 0);
}

void WebHost::Shown() {
  // Hidden, the program ran up to a second ahead: shown again, it goes on from now rather than
  // stand still until the wall clock catches up.
  pacing_.Restart();
  // What the hidden page did not paint shows at once (the program may have ended meanwhile).
  pacing_.PresentPending(*this, TheMachine());
}

TimeOfDay WebHost::ReadTimeOfDay() {
  const int t = kwo_time_of_day();
  return {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
}

void WebHost::ReportError(std::string_view line) {
  kwo_report_error(std::string(line).c_str());
}

void WebHost::Beep() {
  kwo_beep(kToneFrequency, kToneSeconds, kToneAmplitude);
}

void WebHost::End(const Machine& m, const DisplayChanges& changes, int status) {
  pacing_.pending().Add(changes);
  pacing_.PresentPending(*this, m);
  ended_ = true;
  // A save that went through leaves the file in place; it goes to the user as a download.
  if (!m.outputName.empty() && !m.fileFailed) kwo_offer_file(m.outputName.c_str());
  kwo_ended(status);
}

void WebHost::Key(const KeyEvent& event) {
  if (ended_) return;
  for (const TranslatedKey& t : TranslateKey(keyboard_, event)) {
    PushKey(t.keys, t.mappable);
    typed_ = true;
  }
}
