// The functions of web/page.h, for the program: each hands over to the page (web/page.js).
mergeInto(LibraryManager.library, {
  kwo_sleep: function (ms, wakeOnKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['kwo'].sleep(ms, wakeOnKey, wakeUp);
    });
  },
  kwo_sleep_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['kwo'].sleepFrame(wakeUp);
    });
  },
  kwo_page_hidden: function () {
    return document.hidden ? 1 : 0;
  },
  kwo_show: function (width, height, rects, count, pixels) {
    Module['kwo'].show(width, height, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count),
                       pixels);
  },
  kwo_beep: function (frequency, seconds, amplitude) {
    Module['kwo'].beep(frequency, seconds, amplitude);
  },
  kwo_offer_file: function (name) {
    Module['kwo'].offerFile(UTF8ToString(name));
  },
  kwo_time_of_day: function () {
    return Module['kwo'].timeOfDay();
  },
  kwo_report_error: function (line) {
    console.error(UTF8ToString(line));
  },
  kwo_started: function () {
    Module['kwo'].started();
  },
  kwo_ended: function (status) {
    Module['kwo'].ended(status);
  },
});
