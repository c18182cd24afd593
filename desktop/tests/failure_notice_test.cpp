// The window's last screen after a failed save: what could not be written, why, and where the
// answers are, legible in the screen font however long or strange the paths.
#include "desktop/failure_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/terminal_text.h"

namespace {

using Rows = std::vector<std::string>;

const std::string kMessage =
    "Path/File access error in module KWOAPP at SaveApplication (creating KWO.APP)";

// A successful save has no reason to give, so whyNot stays empty; the failing cases below fill it
// in themselves.
Recovery Saved(const std::string& path) {
  return {.saved = true, .path = path, .whyNot = ""};
}

TEST(FailureNotice, SaysWhatFailedAndWhereTheAnswersAre) {
  // 98 columns on the screen: the file's name goes on in a second row.
  const std::string deep = "/home/ann/" + std::string(21, 'd') +
                           "/donn\xC3\xA9"
                           "es/" +
                           std::string(32, 'x') + "/KWO-2027-01-02-190000.APP";
  // The two UTF-8 bytes of the accented letter become the one byte 0x82, so columns are counted
  // after conversion: 10 + 21 + 6 + 3 + 32 + 26 = 98. The literal is split before "es/" because e
  // is a hex digit and would be read as part of the escape.
  const std::string deepOnScreen = "/home/ann/" + std::string(21, 'd') +
                                   "/donn\x82"
                                   "es/" +
                                   std::string(32, 'x') + "/KWO-2027-01-02-190000.APP";
  ASSERT_EQ(deepOnScreen.size(), 98u);
  const struct {
    const char* what;
    // Given in UTF-8, while rows holds screen bytes. Whatever has no glyph turns into one question
    // mark per character: the newline, the stray 0xFF and the three-byte 0xE2 0x82 0xAC each give
    // a single one.
    std::string savePath;
    // Shown in this order, one row each, between the headline and the blank row.
    std::vector<std::string> reports;
    // When saved is false, whyNot follows the path in parentheses; with an empty path it joins the
    // sentence itself and no path row appears.
    Recovery recovery;
    Rows rows;
  } cases[] = {
      {"saved",
       "/home/ann/KWO.APP",
       {kMessage},
       Saved("/home/ann/.local/share/kwoapp/KWO-2027-01-02-190000.APP"),
       {"/home/ann/KWO.APP could not be written:", kMessage, "", "The answers are saved in",
        "/home/ann/.local/share/kwoapp/KWO-2027-01-02-190000.APP"}},
      {"a path longer than a row, not in ASCII",
       "/srv/caf\xC3\xA9/KWO.APP",
       {kMessage},
       Saved(deep),
       {"/srv/caf\x82/KWO.APP could not be written:", kMessage, "", "The answers are saved in",
        deepOnScreen.substr(0, 80), deepOnScreen.substr(80)}},
      {"bytes the screen font cannot show",
       "/tmp/a\nb/\xFF/\xE2\x82\xAC/KWO.APP",
       {"the earlier content could not be put back either: the file may be damaged", kMessage},
       Saved("/d/KWO.APP"),
       {"/tmp/a?b/?/?/KWO.APP could not be written:",
        "the earlier content could not be put back either: the file may be damaged", kMessage, "",
        "The answers are saved in", "/d/KWO.APP"}},
      {"not saved either",
       "/home/ann/KWO.APP",
       {kMessage},
       {.saved = false, .path = "/home/ann/.local/share/kwoapp", .whyNot = "Permission denied"},
       {"/home/ann/KWO.APP could not be written:", kMessage, "",
        "The answers could not be saved either, in",
        "/home/ann/.local/share/kwoapp (Permission denied)."}},
      {"nowhere to save them",
       "/home/ann/KWO.APP",
       {kMessage},
       {.saved = false, .path = "", .whyNot = "no home directory to save them in"},
       {"/home/ann/KWO.APP could not be written:", kMessage, "",
        "The answers could not be saved either (no home directory to save them in)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rows rows = FailureNotice(c.savePath, c.reports, c.recovery);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(FailureNotice, FillsTheTextScreenFromTheTopAndNothingElse) {
  auto screen = std::make_unique<Machine>();
  // Every cell starts with a character and attribute the notice does not use, so a cell left
  // untouched shows up in the checks below.
  screen->text.fill({'#', 0x1F});
  Rows rows = {"first", "", "\x82t\x82"};
  // Makes 33 rows, more than the screen holds.
  for (int i = 0; i < 30; ++i) rows.push_back("row " + std::to_string(i));
  ShowOnTextScreen(*screen, rows);
  std::string expected = "first\n\n\xC3\xA9t\xC3\xA9\n";
  // Three rows plus these 22 fill 25; "row 22" to "row 29" are dropped without scrolling the top
  // away.
  for (int i = 0; i < 22; ++i) expected += "row " + std::to_string(i) + "\n";
  EXPECT_EQ(TextScreenTrimmed(*screen), expected);
  // Blank cells count too: trimmed text alone would not reveal a leftover 0x1F behind a space.
  for (const TextCell& cell : screen->text) ASSERT_EQ(cell.attribute, 7);
}

}  // namespace
