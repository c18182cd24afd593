// What the form must show and hold at every key wait, whatever was typed, checked from outside the
// program: the block cursor and the completion meter as pixels on the screen, the answers in the
// field table, the beeps, and the application file a save leaves behind. Used by the fuzz target
// and by the long random runs of the tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "replay/replay.h"
#include "replay/script.h"
#include "tests/support/cells.h"

namespace formcheck {

// The three questionnaires as the applicant sees them: label, row, column of "[", width.
struct FieldShape {
  const char* label;
  int row;
  int column;
  int width;
};

inline constexpr FieldShape kForms[3][kFieldCount] = {
    {{"Handle:", 4, 9, 30},
     {"Real First Name:", 6, 18, 30},
     {"Affiliations:", 8, 15, 53},
     {"Age:", 10, 6, 3},
     {"Telephone Number:", 12, 19, 14},
     {"Best time to call:", 14, 20, 10},
     {"Years programming:", 16, 20, 3},
     {"Languages you know:", 18, 21, 47},
     {"What you have cracked:", 20, 24, 47},
     {"  ", 21, 24, 47},
     {"Boards you can be found on:", 23, 28, 40},
     {"         And their numbers:", 24, 28, 40},
     {"Comments:", 26, 11, 57},
     {"   ", 27, 11, 57},
     {"   ", 28, 11, 57}},
    {{"Handle:", 4, 9, 30},
     {"Real First Name:", 6, 18, 30},
     {"Affiliations:", 8, 15, 53},
     {"Age:", 10, 6, 3},
     {"Telephone Number:", 12, 19, 14},
     {"Best time to call:", 14, 20, 10},
     {"What you can supply KWO:", 16, 26, 42},
     {"Where do you get them:", 18, 24, 34},
     {"How fast do you get warez:", 20, 32, 36},
     {"Modem type & speed:", 22, 20, 20},
     {"Boards you can be found on:", 24, 28, 40},
     {"         And their numbers:", 25, 28, 40},
     {"Comments:", 27, 11, 57},
     {"   ", 28, 11, 57},
     {"   ", 29, 11, 57}},
    {{"Handle:", 4, 9, 30},
     {"Real First Name:", 6, 18, 30},
     {"Affiliations:", 8, 15, 53},
     {"Age:", 10, 6, 3},
     {"Telephone Number:", 12, 19, 14},
     {"Best time to call:", 14, 20, 10},
     {"How often do you call out:", 16, 28, 40},
     {"Do you call LD:", 18, 17, 5},
     {"How fast do you courier warez:", 20, 32, 36},
     {"Modem type & speed:", 22, 20, 20},
     {"Boards you can be found on:", 24, 28, 40},
     {"         And their numbers:", 25, 28, 40},
     {"Comments:", 27, 11, 57},
     {"   ", 28, 11, 57},
     {"   ", 29, 11, 57}},
};

inline const FieldShape& Shape(int role, int field) {
  return kForms[role - 1][field - 1];
}

// --- The screen, read from pixels -------------------------------------------------------------

// Pixels a trail point may leave in the background of a cell: the background and the four
// trail colours. Nothing else draws into the form's background while the key wait runs.
inline bool IsBackground(int attribute) {
  return attribute == 0 || attribute == 1 || attribute == 2 || attribute == 4 || attribute == 5;
}

// Each glyph row's eight pixels as they lie in memory, left to right: all bits set where the row
// has ink, 0 elsewhere.
inline const std::array<std::uint64_t, 256> kGlyphRowInk = [] {
  std::array<std::uint64_t, 256> ink{};
  for (int bits = 0; bits < 256; ++bits) {
    std::array<std::uint8_t, kCellWidth> row{};
    for (int x = 0; x < kCellWidth; ++x) row[x] = (bits & (0x80 >> x)) != 0 ? 0xFF : 0;
    std::memcpy(&ink[bits], row.data(), sizeof ink[bits]);
  }
  return ink;
}();

// Whether the text cell shows the glyph in the attribute: every pixel of the glyph in that
// attribute, every other pixel background. A row that holds the glyph on attribute 0, as most do,
// is compared whole; the others (a trail point in the background, or a fault) pixel by pixel.
inline bool CellShows(const std::uint8_t* pixels, int row, int column, std::uint8_t glyph,
                      int attribute) {
  static_assert(kCellWidth == sizeof(std::uint64_t));
  const bool wholeRows = attribute >= 0 && attribute <= 255;
  const std::uint64_t colour = static_cast<std::uint64_t>(attribute & 255) * 0x0101010101010101u;
  const std::uint8_t* top =
      pixels + (row - 1) * kCellHeight * kGraphicsWidth + (column - 1) * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    const std::uint8_t* line = top + y * kGraphicsWidth;
    std::uint64_t shown = 0;
    std::memcpy(&shown, line, sizeof shown);
    if (wholeRows && shown == (kGlyphRowInk[kScreenFont[glyph][y]] & colour)) continue;
    for (int x = 0; x < kCellWidth; ++x) {
      if (GlyphBit(glyph, x, y) ? line[x] != attribute : !IsBackground(line[x])) return false;
    }
  }
  return true;
}

inline constexpr std::uint8_t kBlock = 0xDB;
inline constexpr std::uint8_t kShade = 0xB2;

// The count the meter at column 79 shows (white blocks from row 21 up, shaded cells above
// them), or -1 when its cells show anything else.
inline int MeterCount(const std::uint8_t* pixels) {
  int count = 0;
  while (count < 12 && CellShows(pixels, 21 - count, 79, kBlock, 15)) ++count;
  for (int row = 21 - count; row >= 10; --row) {
    if (!CellShows(pixels, row, 79, kShade, 8)) return -1;
  }
  return count;
}

// The fields whose cursor cell, right after the answer, holds the white block, into `found`.
inline void FieldsWithCursor(const std::uint8_t* pixels, int role,
                             const std::array<std::string, kFieldCount + 1>& answers,
                             std::vector<int>& found) {
  found.clear();
  for (int i = 1; i <= kFieldCount; ++i) {
    const FieldShape& s = Shape(role, i);
    const int column = s.column + static_cast<int>(answers[i].size()) + 1;
    if (column <= s.column + s.width && CellShows(pixels, s.row, column, kBlock, 15)) {
      found.push_back(i);
    }
  }
}

inline std::vector<int> FieldsWithCursor(const std::uint8_t* pixels, int role,
                                         const std::array<std::string, kFieldCount + 1>& answers) {
  std::vector<int> found;
  FieldsWithCursor(pixels, role, answers, found);
  return found;
}

// How many of fields 1 to 12, the ones the meter counts, hold an answer.
inline int AnsweredCount(const std::array<std::string, kFieldCount + 1>& answers) {
  return static_cast<int>(std::count_if(answers.begin() + 1, answers.begin() + 13,
                                        [](const std::string& a) { return !a.empty(); }));
}

// --- What the keys must do --------------------------------------------------------------------

// The form as the keys leave it, worked out from the editing loop's transition table alone.
struct FormModel {
  enum class Effect { kNothing, kBeep, kSave, kExit };

  int role = 1;
  int focus = 1;
  std::array<std::string, kFieldCount + 1> answers{};

  Effect Apply(std::string_view key) {
    std::string& answer = answers[focus];
    const int width = Shape(role, focus).width;
    if (key == pollkey::kUp) {
      focus = std::max(1, focus - 1);
    } else if (key == pollkey::kDown || key == "\r") {
      focus = std::min(kFieldCount, focus + 1);
    } else if (key == "\xCF") {
      return Effect::kSave;
    } else if (key == "\x1B") {
      return Effect::kExit;
    } else if (key.size() == 1 && static_cast<std::uint8_t>(key[0]) >= 32) {
      if (static_cast<int>(answer.size()) < width - 1) answer += key;
    } else if (key == "\b") {
      if (!answer.empty()) answer.pop_back();
    } else {
      return Effect::kBeep;
    }
    return Effect::kNothing;
  }

  int Answered() const { return AnsweredCount(answers); }
};

// The bytes KWO.APP must hold for these answers: per field the label, blanks to the next
// 14-column zone strictly beyond it, the answer, CR LF.
inline std::string ExpectedApplication(int role,
                                       const std::array<std::string, kFieldCount + 1>& answers) {
  std::string file;
  for (int i = 1; i <= kFieldCount; ++i) {
    const std::string label = Shape(role, i).label;
    file += label + std::string(14 - label.size() % 14, ' ') + answers[i] + "\r\n";
  }
  return file;
}

inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 32 && b < 127 && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += "0123456789ABCDEF"[b >> 4];
      out += "0123456789ABCDEF"[b & 15];
    }
  }
  return out;
}

// The file's lines, each with its CR LF; a last piece without one stands as it is.
inline std::vector<std::string> CrLfLines(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    const std::size_t end = file.find("\r\n", start);
    const std::size_t next = end == std::string::npos ? file.size() : end + 2;
    lines.push_back(file.substr(start, next - start));
    start = next;
  }
  return lines;
}

// Where two application files part: the first line that differs, or the line count.
inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = CrLfLines(expected);
  const std::vector<std::string> got = CrLfLines(actual);
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    if (want[i] != got[i]) {
      return "line " + std::to_string(i + 1) + " is \"" + Printable(got[i]) + "\", not \"" +
             Printable(want[i]) + "\"";
    }
  }
  return std::to_string(got.size()) + " lines, not " + std::to_string(want.size());
}

// --- A checked run ----------------------------------------------------------------------------

// The replay front-end, checking the form at every poll of its key wait against the keys it has
// delivered so far.
class CheckingHost : public ReplayHost {
 public:
  using ReplayHost::ReplayHost;

  void BeforePoll() override {
    // The intro never polls and the role prompt runs in the picture mode, so every poll in the
    // graphics mode is the form's key wait, right after the focused field and its cursor were
    // drawn.
    if (TheMachine().mode == DisplayMode::kGraphics) CheckKeyWait();
    ReplayHost::BeforePoll();
  }

  void OnKeyDelivered(std::string_view keys) override {
    ReplayHost::OnKeyDelivered(keys);
    if (TheMachine().mode != DisplayMode::kGraphics) {
      promptKey_ = keys;
      return;
    }
    ++formKeys;
    switch (model.Apply(keys)) {
      case FormModel::Effect::kBeep:
        ++beepsWanted_;
        break;
      case FormModel::Effect::kSave:
        ended_ = Ended::kSave;
        break;
      case FormModel::Effect::kExit:
        ended_ = Ended::kExit;
        break;
      case FormModel::Effect::kNothing:
        break;
    }
  }

  void OnBeep() override {
    ReplayHost::OnBeep();
    if (inForm_) ++beeps_;
  }

  // After the run, with its exit status: how the run had to end, and what it left in the
  // current directory.
  void Finish(int status) {
    if (ended_ == Ended::kSave) {
      if (status != 0) Fail("the save ended with status " + std::to_string(status));
      std::ifstream in("KWO.APP", std::ios::binary);
      if (!in) return Fail("the save left no KWO.APP");
      const std::string actual{std::istreambuf_iterator<char>(in), {}};
      const std::string expected = ExpectedApplication(model.role, model.answers);
      if (actual != expected) Fail("KWO.APP: " + FirstDifference(expected, actual));
    } else {
      if (std::filesystem::exists("KWO.APP")) Fail("KWO.APP written without a save");
      if (ended_ == Ended::kExit && status != 0) {
        Fail("ESC ended the form with status " + std::to_string(status));
      }
      if (ended_ == Ended::kRunning && inForm_ && status != kReplayScriptEnded) {
        Fail("the form ended by itself with status " + std::to_string(status));
      }
    }
  }

  std::vector<std::string> failures;
  FormModel model;
  int checks = 0;    // key waits checked
  int formKeys = 0;  // keys delivered to the form

 private:
  enum class Ended { kRunning, kSave, kExit };

  void Fail(std::string what) {
    if (failures.size() < 10) {
      failures.push_back("after " + std::to_string(formKeys) + " form keys: " + std::move(what));
    }
  }

  void CheckKeyWait() {
    ++checks;
    if (!inForm_) EnterForm();
    const Machine& m = TheMachine();
    std::array<std::string, kFieldCount + 1>& answers = answers_;
    for (int i = 1; i <= kFieldCount; ++i) {
      const std::string& a = FieldTable[i].answer;
      // An answer as the last check saw it was checked then (they all start empty).
      if (a != answers[i]) {
        answers[i] = a;
        if (static_cast<int>(a.size()) >= Shape(model.role, i).width) {
          Fail("field " + std::to_string(i) + " holds " + std::to_string(a.size()) +
               " characters, its width is " + std::to_string(Shape(model.role, i).width));
        }
        for (const char c : a) {
          const auto b = static_cast<std::uint8_t>(c);
          if (b < 32 || b == 207)
            Fail("field " + std::to_string(i) + " holds the code " + std::to_string(b));
        }
      }
      if (a != model.answers[i]) {
        Fail("field " + std::to_string(i) + " holds \"" + Printable(a) + "\", the keys give \"" +
             Printable(model.answers[i]) + "\"");
      }
    }

    const int answered = AnsweredCount(answers);
    const int meter = MeterCount(m.pixels.data());
    if (meter != answered) {
      Fail("the meter shows " + std::to_string(meter) + " with " + std::to_string(answered) +
           " of fields 1 to 12 answered");
    }

    std::vector<int>& cursor = cursor_;
    FieldsWithCursor(m.pixels.data(), model.role, answers, cursor);
    if (cursor.size() != 1 || cursor[0] < 1 || cursor[0] > kFieldCount) {
      std::string where;
      for (const int i : cursor) where += " " + std::to_string(i);
      Fail("the block cursor stands behind the answer of " + std::to_string(cursor.size()) +
           " fields:" + where);
    } else if (cursor[0] != model.focus) {
      Fail("the focus is on field " + std::to_string(cursor[0]) + ", the keys put it on " +
           std::to_string(model.focus));
    }

    if (beeps_ != beepsWanted_) {
      Fail(std::to_string(beeps_) + " beeps in the form where the keys give " +
           std::to_string(beepsWanted_));
      beeps_ = beepsWanted_;
    }
  }

  // The first key wait of the form: the role key chose the questionnaire now on the screen.
  void EnterForm() {
    inForm_ = true;
    if (promptKey_.size() != 1 || promptKey_[0] < '1' || promptKey_[0] > '3') {
      Fail("the form came up after the role key \"" + Printable(promptKey_) + "\"");
      return;
    }
    model.role = promptKey_[0] - '0';
    for (int i = 1; i <= kFieldCount; ++i) {
      const FieldShape& s = Shape(model.role, i);
      const FormField& f = FieldTable[i];
      if (f.label != s.label || f.row != s.row || f.column != s.column || f.width != s.width) {
        Fail("field " + std::to_string(i) + " of role " + std::to_string(model.role) + " is \"" +
             f.label + "\" at " + std::to_string(f.row) + "," + std::to_string(f.column) +
             " width " + std::to_string(f.width));
      }
    }
  }

  std::string promptKey_;
  // The field table's answers and the fields showing a cursor at the last check (kept, so that
  // a check allocates nothing).
  std::array<std::string, kFieldCount + 1> answers_{};
  std::vector<int> cursor_;
  bool inForm_ = false;
  Ended ended_ = Ended::kRunning;
  int beeps_ = 0;
  int beepsWanted_ = 0;
};

struct CheckedRun {
  int status = 0;
  int checks = 0;
  int formKeys = 0;
  std::vector<std::string> failures;
};

// Runs the whole program from the script in the current directory, which must hold no KWO.APP,
// checking it at every key wait and at its end.
inline CheckedRun RunChecked(Script script) {
  CheckingHost host(std::move(script));
  CheckedRun run;
  try {
    run.status = RunProgram(host);
  } catch (const ScriptEnded&) {
    run.status = kReplayScriptEnded;
  }
  host.Finish(run.status);
  run.checks = host.checks;
  run.formKeys = host.formKeys;
  run.failures = std::move(host.failures);
  return run;
}

}  // namespace formcheck
