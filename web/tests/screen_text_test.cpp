// What the page tells a screen reader the screen says: the role menu, the focused field's question
// and answer (a continued question named by its line), a failed save's message, the text mode's
// lines; and whether typed answers would be lost by leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "web/screen_text.h"

namespace {

struct FormCase {
  int role;
  int cursorRow;
  int field;           // the field given an answer, 0 for none
  const char* answer;  // code page 437 bytes
  const char* spoken;  // UTF-8
};

class ScreenTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormData(); }
  void TearDown() override { ResetFormData(); }
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

TEST_F(ScreenTextTest, TheRoleMenuInTheTitlePicture) {
  m->mode = DisplayMode::kPicture;
  EXPECT_EQ(ScreenText(*m, ""), "What do you do? 1. Crack, 2. Supply, 3. Courier");
}

TEST_F(ScreenTextTest, TheFocusedFieldOnTheCursorsRow) {
  const FormCase cases[] = {
      {1, 4, 0, "", "Handle:"},
      {1, 4, 1, "Zo\x89", "Handle: Zoë"},
      {1, 10, 4, "17", "Age: 17"},
      {1, 21, 10, "Lemmings", "What you have cracked: (line 2) Lemmings"},
      {1, 24, 12, "555-0100", "And their numbers: 555-0100"},
      {2, 29, 15,
       "\x9c"
       "5",
       "Comments: (line 3) £5"},
      {3, 18, 8, "yes", "Do you call LD: yes"},
      // A field other than the focused one holds the answer.
      {1, 6, 1, "Zoe", "Real First Name:"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.spoken);
    ResetFormData();
    LoadQuestionnaire(c.role);
    if (c.field != 0) FieldTable[c.field].answer = c.answer;
    m->mode = DisplayMode::kGraphics;
    m->cursorRow = c.cursorRow;
    EXPECT_EQ(ScreenText(*m, ""), c.spoken);
  }
}

TEST_F(ScreenTextTest, AFailedSavesMessageOnTheForm) {
  LoadQuestionnaire(1);
  m->mode = DisplayMode::kGraphics;
  m->cursorRow = 4;
  const std::string failure = "Disk full in module KWOAPP at SaveApplication (writing line 3)";
  EXPECT_EQ(ScreenText(*m, failure), failure);
}

TEST_F(ScreenTextTest, TheTextModesLines) {
  m->mode = DisplayMode::kText;
  EXPECT_EQ(ScreenText(*m, ""), "");
  const std::string lines[] = {"Thank you", "", "Kwomara \x84"};
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < lines[row].size(); ++i) {
      m->text[static_cast<std::size_t>(row) * kTextColumns + i].character =
          static_cast<std::uint8_t>(lines[row][i]);
    }
  }
  EXPECT_EQ(ScreenText(*m, ""), "Thank you\n\nKwomara ä");
}

TEST_F(ScreenTextTest, AnswersTypedOnceAnyFieldHoldsOne) {
  LoadQuestionnaire(2);
  EXPECT_FALSE(AnswersTyped());
  FieldTable[15].answer = "x";
  EXPECT_TRUE(AnswersTyped());
  FieldTable[15].answer.clear();
  EXPECT_FALSE(AnswersTyped());
}

}  // namespace
