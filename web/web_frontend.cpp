/*
 * Runs the program's waits, keys and screen output over the page's functions. Display changes
 * gather in pending_ until Paint turns them into rectangles for the canvas, while Wait sleeps in
 * the page until a key or a deadline comes. Key events become queued keys until End shuts them
 * off.
 */
#include "web/web_frontend.h"

#include <algorithm>
#include <string>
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
      // Tested before each sleep, so a key already queued returns at once.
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
  // For example, 4530512 hundredths gives 12:35:05.12.
  return {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100};
}

void WebFrontend::ReportError(std::string_view line) {
  // A string_view need not end in a null character, so a terminated copy is passed.
  kwo_report_error(std::string(line).c_str());
}

void WebFrontend::Beep() {
  kwo_beep();
}

void WebFrontend::End(const Machine& m, const DisplayChanges& changes, int status) {
  Hand(changes);
  ended_ = true;
  // A save that went through leaves the file in place; it goes to the user as a download.
  if (!m.outputName.empty() && !m.fileFailed) kwo_offer_file(m.outputName.c_str());
  kwo_ended(status);
}

void WebFrontend::Key(const KeyEvent& event) {
  if (ended_) return;
  for (const TranslatedKey& t : TranslateKey(keyboard_, event)) PushKey(t.keys, t.mappable);
}

void WebFrontend::Hand(const DisplayChanges& changes) {
  if (!changes.any()) return;
  // Read before Add: only the first change since the last paint asks for a frame.
  const bool requested = pending_.any();
  pending_.Add(changes);
  if (!requested) kwo_request_frame();
}

void WebFrontend::Paint() {
  if (!pending_.any()) return;
  const std::vector<ScreenRect>& rects = image_.Update(TheMachine(), pending_);
  // Emptied even when no rectangle results, or Hand would ask for no further frame.
  pending_ = {};
  if (rects.empty()) return;
  rects_.clear();
  // Four ints per rectangle, though the count passed below is of rectangles.
  for (const ScreenRect& r : rects) rects_.insert(rects_.end(), {r.x, r.y, r.w, r.h});
  kwo_show(image_.width(), image_.height(), rects_.data(), static_cast<int>(rects.size()),
           image_.pixels());
}
