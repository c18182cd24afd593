// The page's side of the web front-end, written in JavaScript (web/library_kwo.js, web/page.js):
// the canvas, the keyboard, the tone, downloads and the browser's timers.
#pragma once

#include <cstdint>

extern "C" {
// Returns after ms milliseconds, having let the browser run meanwhile; with wakeOnKey, sooner
// when a key event comes. Also sooner when the page is hidden or shown again.
void kwo_sleep(double ms, int wakeOnKey);
// Returns at the browser's next animation frame, having let it run meanwhile; sooner when the
// page is hidden (a hidden page gets no frames) or shown again.
void kwo_sleep_frame(void);
// Whether the page is hidden (another tab in front, the window minimised).
int kwo_page_hidden(void);
// Sizes the canvas to width x height and puts count rectangles of the screen's pixels on it: rects
// holds four numbers for each (left, top, width, height), pixels the whole screen, width x height
// pixels of red, green, blue and alpha bytes, row after row.
void kwo_show(int width, int height, const int* rects, int count, const std::uint32_t* pixels);
// The console's tone, a square wave of this pitch, length and amplitude, once the page may make
// sound.
void kwo_beep(int frequency, double seconds, double amplitude);
// Offers the named file of the program's file system as a download.
void kwo_offer_file(const char* name);
// The local time of day in hundredths of a second since midnight.
int kwo_time_of_day(void);
void kwo_report_error(const char* line);
// The program has started waiting: key events are delivered from now on (those typed earlier
// first). After kwo_ended, none are.
void kwo_started(void);
void kwo_ended(int status);
}
