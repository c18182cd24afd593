/*
 * Builds the message shown in the window after a failed save and writes it over a text screen.
 * FailureNotice converts file names to one byte per screen cell before it cuts them into rows, so
 * a row's length in bytes is its width; the failure lines go in unconverted. ShowOnTextScreen then
 * places those rows cell by cell.
 */
#include "desktop/failure_notice.h"

#include <cstddef>
#include <string_view>

#include "platform/cp437.h"

namespace {

constexpr int kNoticeAttribute = 7;

// A file name's bytes as the screen font shows them: UTF-8 where it decodes, a '?' for whatever
// the code page lacks or does not decode.
std::string ScreenText(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t before = at;
    if (!DecodeUtf8(text, at, c)) {
      // Decoding resumes one byte after the one that failed, so bad input costs one '?' at a time
      // and the loop cannot stall.
      at = before + 1;
      out += '?';
      continue;
    }
    const int code = UnicodeToCp437(c);
    // Control characters such as a newline become '?' too.
    out += code > 0 && c >= 0x20 ? static_cast<char>(code) : '?';
  }
  return out;
}

// Adds the line, cut into rows of the screen's width.
void AddRows(std::vector<std::string>& rows, const std::string& line) {
  // The loop adds nothing for an empty line, so its blank row comes from here; 170 bytes give rows
  // of 80, 80 and 10.
  if (line.empty()) rows.emplace_back();
  for (std::size_t at = 0; at < line.size(); at += kTextColumns) {
    rows.push_back(line.substr(at, kTextColumns));
  }
}

}  // namespace

std::vector<std::string> FailureNotice(const std::string& savePath,
                                       const std::vector<std::string>& reports,
                                       const Recovery& recovery) {
  std::vector<std::string> rows;
  AddRows(rows, ScreenText(savePath.empty() ? "KWO.APP" : savePath) + " could not be written:");
  for (const std::string& report : reports) AddRows(rows, report);
  AddRows(rows, "");
  if (recovery.saved) {
    AddRows(rows, "The answers are saved in");
    AddRows(rows, ScreenText(recovery.path));
  } else if (recovery.path.empty()) {
    AddRows(rows, "The answers could not be saved either (" + recovery.whyNot + ").");
  } else {
    AddRows(rows, "The answers could not be saved either, in");
    AddRows(rows, ScreenText(recovery.path) + " (" + recovery.whyNot + ").");
  }
  return rows;
}

void ShowOnTextScreen(Machine& screen, const std::vector<std::string>& rows) {
  screen.text.fill(TextCell{' ', kNoticeAttribute});
  for (std::size_t row = 0; row < rows.size() && row < kTextRows; ++row) {
    for (std::size_t column = 0; column < rows[row].size() && column < kTextColumns; ++column) {
      screen.text[row * kTextColumns + column] = {static_cast<std::uint8_t>(rows[row][column]),
                                                  kNoticeAttribute};
    }
  }
}
