// The form screen as the applicant sees it: the frame, the fields and the completion meter,
// compared cell by cell with screens built here from the font and the layout rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/recording_host.h"
#include "tests/support/replay_support.h"

namespace {

constexpr int kRows = 30;
constexpr int kColumns = 80;

struct Cell {
  std::uint8_t character = ' ';
  int attribute = 0;
};

// What the screen should show, cell by cell; every cell starts blank.
class ExpectedScreen {
 public:
  void Put(int row, int column, std::string_view text, int attribute) {
    for (const char c : text) {
      cells_[Index(row, column)] = {static_cast<std::uint8_t>(c), attribute};
      ++column;
    }
  }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  std::array<Cell, kRows * kColumns> cells_{};
};

// The value of one pixel of a cell: the glyph's bit in the cell's attribute, else 0.
int ExpectedPixel(const Cell& cell, int dx, int dy) {
  return (kScreenFont[cell.character][dy] & (0x80 >> dx)) ? cell.attribute : 0;
}

enum class Trail { kNone, kMayRun };

// Compares the cells of rows first to last (all columns) and reports the first differing pixel.
// While the trail may have run, a background pixel may show a trail colour, and a pixel of
// colour 5 may have been erased by the both-ways image.
template <typename PixelAt>
::testing::AssertionResult SameCells(const ExpectedScreen& expected, PixelAt actual, Trail trail,
                                     int first = 1, int last = kRows, int firstColumn = 1,
                                     int lastColumn = kColumns) {
  for (int row = first; row <= last; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const Cell& cell = expected.At(row, column);
      for (int dy = 0; dy < 16; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
          const int x = (column - 1) * 8 + dx;
          const int y = (row - 1) * 16 + dy;
          const int want = ExpectedPixel(cell, dx, dy);
          const int got = actual(x, y);
          if (got == want) continue;
          if (trail == Trail::kMayRun) {
            if (want == 0 && (got == 1 || got == 2 || got == 4 || got == 5)) continue;
            if (want == 5 && got == 0) continue;
          }
          return ::testing::AssertionFailure()
                 << "first difference at pixel (" << x << ", " << y << "), cell row " << row
                 << " column " << column << " (character " << int{cell.character} << "): expected "
                 << want << ", got " << got;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// The frame: title and role line on row 1 after the scroll, key help and credit on row 30, the
// meter caption down column 77.
void PutFrame(ExpectedScreen& s, const std::string& role) {
  s.Put(1, 6, "Kwomara", 12);
  s.Put(1, 53, role + " Application", 12);
  s.Put(30, 6, "Press <ESC> to Exit, F10 to Exit and Save", 12);
  // The credit: lead-in in 5, the name in 13, with the cells at 71 and 74 in 5.
  s.Put(30, 53, "Coded by: ", 5);
  s.Put(30, 63, "FormCrew", 13);
  s.Put(30, 71, "/", 5);
  s.Put(30, 72, "KW", 13);
  s.Put(30, 74, "O", 5);
  s.Put(30, 75, "!", 13);
  const std::string caption = "Done \xB3O\xB3 Meter";
  for (int k = 0; k < 14; ++k) s.Put(9 + k, 77, caption.substr(static_cast<std::size_t>(k), 1), 9);
}

// A drawn field: label in 15, 7 and 8, the box in 8 with the answer in 15.
void PutField(ExpectedScreen& s, const FieldDefinition& d, const std::string& answer) {
  const std::string label = d.label;
  s.Put(d.row, 1, label.substr(0, 1), 15);
  s.Put(d.row, 2, label.substr(1, 1), 7);
  s.Put(d.row, 3, label.substr(2), 8);
  s.Put(d.row, d.column, "[", 8);
  s.Put(d.row, d.column + 1, answer, 15);
  s.Put(d.row, d.column + 1 + static_cast<int>(answer.size()),
        Repeat('\xFA', d.width - static_cast<int>(answer.size())), 8);
  s.Put(d.row, d.column + d.width + 1, "]", 8);
}

// The editing loop's block cursor behind the answer of the focused field.
void PutBlockCursor(ExpectedScreen& s, const FieldDefinition& d, const std::string& answer) {
  s.Put(d.row, d.column + 1 + static_cast<int>(answer.size()), "\xDB", 15);
}

void PutMeter(ExpectedScreen& s, int answered) {
  for (int row = 10; row <= 21; ++row) {
    if (row >= 22 - answered) {
      s.Put(row, 79, "\xDB", 15);
    } else {
      s.Put(row, 79, "\xB2", 8);
    }
  }
}

const FieldDefinition& Definition(int role, int field) {
  return QuestionnaireData[static_cast<std::size_t>((role - 1) * kFieldCount + field - 1)];
}

auto SnapshotPixels(const IndexedImage& image) {
  return [&image](int x, int y) { return image.at(x, y); };
}
auto MachinePixels() {
  return [](int x, int y) { return GetPixel(x, y); };
}

// After every fade: 14 dark grey, 6 light grey, 3 white; every other attribute as the mode set
// it up.
void ExpectFormPalette(const IndexedImage& image) {
  const Rgb expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {63, 63, 63},
                            {42, 0, 0},   {42, 0, 42},  {42, 42, 42}, {42, 42, 42},
                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                            {63, 21, 21}, {63, 21, 63}, {21, 21, 21}, {63, 63, 63}};
  ASSERT_EQ(image.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(image.palette[static_cast<std::size_t>(i)], expected[i]) << "attribute " << i;
  }
}

TEST(FormScreen, FirstScreenOfEachRole) {
  for (int role = 1; role <= 3; ++role) {
    const std::string name = role == 1 ? "Cracker" : role == 2 ? "Supplier" : "Courier";
    SCOPED_TRACE(name);
    const auto dir = FreshTestDir("screen-first-" + name);
    const ReplayOutcome run =
        RunReplay("key " + std::to_string(role) + "\nsnapshot s.png\nkey Esc\n", dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    const IndexedImage image = ReadSnapshot(dir / "s.png");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    ExpectFormPalette(image);

    ExpectedScreen s;
    PutFrame(s, name);
    PutField(s, Definition(role, 1), "");
    PutBlockCursor(s, Definition(role, 1), "");
    PutMeter(s, 0);
    // Among them: the role line ends at column 71, or 72 for the Supplier, and row 2 is empty.
    EXPECT_TRUE(SameCells(s, SnapshotPixels(image), Trail::kMayRun));
  }
}

TEST(FormScreen, FrameAloneIsExactAndLeavesCursorAndColour) {
  MachineTest machine;
  EnterGraphicsMode();
  roleName = "Supplier";
  // Something on the screen beforehand: the frame clears it.
  SetPixel(5, 5, 7);
  DrawFrame();
  ExpectedScreen s;
  PutFrame(s, "Supplier");
  EXPECT_TRUE(SameCells(s, MachinePixels(), Trail::kNone));
  EXPECT_EQ(TheMachine().cursorRow, 24);
  EXPECT_EQ(TheMachine().cursorColumn, 1);
  EXPECT_EQ(TheMachine().foreground, 9);
  EXPECT_TRUE(machine.host.events.empty()) << "the frame changes no palette entry";
}

TEST(FormScreen, MeterCountsAnswersOfTheFirstTwelveFields) {
  struct Case {
    const char* name;
    std::string keys;
    int answered;
  };
  std::string five, twelve, commentsOnly;
  for (int i = 0; i < 5; ++i) five += "type a\nkey Enter\n";
  for (int i = 0; i < 12; ++i) twelve += "type a\nkey Enter\n";
  for (int i = 0; i < 12; ++i) commentsOnly += "key Enter\n";
  for (int i = 0; i < 3; ++i) commentsOnly += "type a\nkey Enter\n";
  const Case cases[] = {
      {"none", "", 0},
      {"five", five, 5},
      {"twelve", twelve, 12},
      {"only the comment lines", commentsOnly, 0},
      // A blank is an answer; the last character erased is none.
      {"a blank", "type  \n", 1},
      {"erased again", "type ab\nkey Backspace\nkey Backspace\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshTestDir("screen-meter");
    const ReplayOutcome run = RunReplay("key 1\n" + c.keys + "snapshot s.png\nkey Esc\n", dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    const IndexedImage image = ReadSnapshot(dir / "s.png");
    ExpectedScreen s;
    PutFrame(s, "Cracker");
    PutMeter(s, c.answered);
    // Column 77 (the caption) to column 80, rows 8 to 23.
    EXPECT_TRUE(SameCells(s, SnapshotPixels(image), Trail::kMayRun, 8, 23, 77, 80));
  }
}

TEST(FormScreen, MeterDrawsAllTwelveCellsAndEndsOnRowEleven) {
  MachineTest machine;
  EnterGraphicsMode();
  ResetFormData();
  LoadQuestionnaire(1);
  for (int answered : {0, 5, 12}) {
    SCOPED_TRACE(answered);
    for (int k = 1; k <= kFieldCount; ++k) FieldTable[k].answer = k <= answered ? "x" : "";
    // Trail points on the meter's cells are painted over.
    for (int y = 144; y < 336; y += 3) SetPixel(630, y, 2);
    DrawCompletionMeter();
    ExpectedScreen s;
    PutMeter(s, answered);
    EXPECT_TRUE(SameCells(s, MachinePixels(), Trail::kNone, 9, 22, 78, 80));
    EXPECT_EQ(TheMachine().cursorRow, 11);
    EXPECT_EQ(TheMachine().cursorColumn, 1);
    EXPECT_EQ(TheMachine().foreground, 8);
  }
}

TEST(FormScreen, FieldDrawingLayout) {
  struct Case {
    const char* name;
    int role, field;
    std::string answer;
  };
  const Case cases[] = {
      {"empty answer", 1, 1, ""},
      {"a few characters", 2, 7, "Tools \x81\xE1"},
      // 29 of 30 cells: one filler cell remains, where the block cursor goes.
      {"longest answer", 3, 2, std::string(29, 'Z')},
      {"two-character label", 1, 10, "more"},
      {"three-blank label on row 29", 2, 15, "end"},
      {"longest answer in a box of 3", 1, 4, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineTest machine;
    EnterGraphicsMode();
    ResetFormData();
    LoadQuestionnaire(c.role);
    FieldTable[c.field].seen = 1;  // no fade: only the plain drawing
    FieldTable[c.field].answer = c.answer;
    const FieldDefinition& d = Definition(c.role, c.field);
    // Trail points across the row are wiped where the field's cells lie.
    for (int x = 0; x < 640; x += 5) SetPixel(x, (d.row - 1) * 16 + 7, 4);
    DrawField(c.field);

    ExpectedScreen s;
    PutField(s, d, c.answer);
    PutMeter(s, c.field <= 12 && !c.answer.empty() ? 1 : 0);
    // The label's and the box's cells exactly; the meter's too.
    const int labelEnd = static_cast<int>(std::string_view(d.label).size());
    const int boxEnd = d.column + d.width + 1;
    EXPECT_TRUE(SameCells(s, MachinePixels(), Trail::kNone, d.row, d.row, 1, labelEnd));
    EXPECT_TRUE(SameCells(s, MachinePixels(), Trail::kNone, d.row, d.row, d.column, boxEnd));
    // The cells between label and box and right of the box (but for the meter's) are not the
    // field's: the points there stay.
    for (int x = 0; x < 640; x += 5) {
      const int column = x / 8 + 1;
      if ((column > labelEnd && column < d.column) || (column > boxEnd && column != 79)) {
        EXPECT_EQ(GetPixel(x, (d.row - 1) * 16 + 7), 4) << x;
      }
    }
    EXPECT_TRUE(SameCells(s, MachinePixels(), Trail::kNone, 10, 21, 79, 79));
    EXPECT_EQ(TheMachine().cursorRow, 11);
    EXPECT_EQ(TheMachine().cursorColumn, 1);
    EXPECT_EQ(TheMachine().foreground, 8);
    EXPECT_TRUE(machine.host.events.empty()) << "a seen field makes no palette write";
  }
}

}  // namespace
