#include "web/web_frontend.h"

#include <algorithm>
#include <vector>

#include "web/page.h"

ProgramTime WebFrontend::Wait(const Machine&, const DisplayChanges& changes,
                              const WaitRequest& wait) {
  Hand(changes);
  if (!started_) {
    started_ = true;
    kwo_started();
  }
  PaceClock::time_point now = PaceClock::now();
  const PaceClock::time_point deadline = pacer_.Deadline(now, wait.from, wait.until);
  for (;;) {
    if (wait.untilKey) {
      if (KeyWaiting()) return pacer_.ProgramTimeAt(now, wait.from);
      kwo_sleep(kKeyWaitSliceMs, 1);
    } else {
      if (now >= deadline) return wait.until;
      // Whole milliseconds, rounded up: waking late by a fraction is caught up by the deadlines.
      kwo_sleep(
          static_cast<double>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()),
          0);
    }
    now = PaceClock::now();
  }
}

TimeOfDay WebFrontend::ReadTimeOfDay() {
  const int t = kwo_time_of_day();
  return {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
}

void WebFrontend::ReportError(std::string_view line) {
  kwo_report_error(std::string(line).c_str());
}

void WebFrontend::OnBeep() {
  kwo_beep();
}

void WebFrontend::OnFileCreate(std::string_view name) {
  file_ = std::string(name);
}

void WebFrontend::OnEnd(const Machine& m, const DisplayChanges& changes, int status) {
  Hand(changes);
  ended_ = true;
  // A save that went through leaves the file in place; it goes to the user as a download.
  if (!file_.empty() && !m.fileFailed) kwo_offer_file(file_.c_str());
  kwo_ended(status);
}

void WebFrontend::Key(const KeyEvent& event) {
  if (ended_) return;
  for (const TranslatedKey& t : TranslateKey(keyboard_, event)) PushKey(t.keys, t.mappable);
}

void WebFrontend::Hand(const DisplayChanges& changes) {
  if (!changes.any()) return;
  const bool requested = pending_.any();
  pending_.Add(changes);
  if (!requested) kwo_request_frame();
}

void WebFrontend::Paint() {
  if (!pending_.any()) return;
  const std::vector<DirtyRect> rects = canvas_.Update(TheMachine(), pending_);
  pending_ = {};
  if (rects.empty()) return;
  // The rectangles' pixels one after the other, for the canvas to take each as it is.
  corners_.clear();
  pixels_.clear();
  const int w = canvas_.width();
  for (const DirtyRect& r : rects) {
    corners_.insert(corners_.end(), {r.left, r.top, r.right, r.bottom});
    for (int y = r.top; y < r.bottom; ++y) {
      const std::uint8_t* row = canvas_.rgba() + (static_cast<std::ptrdiff_t>(y) * w + r.left) * 4;
      pixels_.insert(pixels_.end(), row, row + (r.right - r.left) * 4);
    }
  }
  kwo_show(w, canvas_.height(), corners_.data(), static_cast<int>(rects.size()), pixels_.data());
}
