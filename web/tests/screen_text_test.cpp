// What the page tells a screen reader the screen says, read from the machine alone: the role
// menu, the focused field's question and answer (a continued question named by its line), a failed
// save's message, the text mode's lines; and whether typed answers would be lost by leaving. The
// form is the real program's, run with keys; what it holds in its field table is the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "tests/support/recording_host.h"
#include "web/screen_text.h"

namespace {

constexpr std::string_view kRoleMenu = "What do you do? 1. Crack, 2. Supply, 3. Courier";

struct Heard {
  std::string text;
  bool unsaved = false;
};

// What the field table says the page should hear: the field on the cursor's row, its question
// (a label of blanks continues the one above) and its answer.
Heard FromFieldTable(const Machine& m) {
  if (m.mode == DisplayMode::kPicture) return {std::string(kRoleMenu), false};
  Heard heard;
  for (int i = 1; i <= kFieldCount; ++i) {
    if (!FieldTable[i].answer.empty()) heard.unsaved = true;
  }
  for (int i = 1; i <= kFieldCount; ++i) {
    if (FieldTable[i].row != m.cursorRow) continue;
    const auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == s.npos; };
    int first = i;
    while (blank(FieldTable[first].label)) --first;
    const std::string& label = FieldTable[first].label;
    std::string text = label.substr(label.find_first_not_of(' '));
    if (first != i) text += " (line " + std::to_string(i - first + 1) + ")";
    if (!FieldTable[i].answer.empty()) text += " " + FieldTable[i].answer;
    heard.text = Cp437ToUtf8(text);
  }
  return heard;
}

// Gives the program one key at each key wait (Esc and F10 apart, which end it), then asks it to
// quit; before each key, what the page hears and what the field table says it should.
class Listener : public TestHost {
 public:
  void BeforePoll() override {
    if (KeyWaiting() || TheMachine().quitRequested) return;
    const Machine& m = TheMachine();
    heard.push_back({ScreenText(m, ""), AnswersTyped(m)});
    expected.push_back(FromFieldTable(m));
    if (next_ < keys.size()) {
      PushKey(keys[next_++]);
    } else {
      RequestQuit();
    }
  }

  std::vector<std::string> keys;
  std::vector<Heard> heard;
  std::vector<Heard> expected;

 private:
  std::size_t next_ = 0;
};

// The keys of a session: the role, then moves down, then each character typed as one key.
std::vector<std::string> Session(char role, int downs, std::string_view typed, int backspaces = 0) {
  std::vector<std::string> keys{std::string(1, role)};
  for (int i = 0; i < downs; ++i) keys.emplace_back(pollkey::kDown);
  for (const char c : typed) keys.emplace_back(1, c);
  for (int i = 0; i < backspaces; ++i) keys.emplace_back(1, pollkey::kBackspace);
  return keys;
}

std::unique_ptr<Listener> RunWithKeys(std::vector<std::string> keys) {
  auto listener = std::make_unique<Listener>();
  listener->keys = std::move(keys);
  RunProgram(*listener);
  return listener;
}

TEST(ScreenTextTest, TheRoleMenuThenTheFocusedFieldAsTheFormShowsIt) {
  struct Case {
    std::vector<std::string> keys;
    const char* spoken;  // UTF-8, at the last key wait
    bool unsaved;
  };
  std::vector<std::string> leftBehind = Session('1', 0, "Zoe");
  leftBehind.emplace_back(pollkey::kDown);
  std::vector<std::string> backAgain = leftBehind;
  backAgain.emplace_back(pollkey::kUp);
  const Case cases[] = {
      {Session('1', 0, ""), "Handle:", false},
      {Session('1', 0, "Zo\x89"), "Handle: Zoë", true},
      {Session('1', 3, "17"), "Age: 17", true},
      // The box takes one character less than its width: the block cursor needs the last cell.
      {Session('1', 3, "123"), "Age: 12", true},
      {Session('1', 9, "Lemmings"), "What you have cracked: (line 2) Lemmings", true},
      {Session('1', 11, "555-0100"), "And their numbers: 555-0100", true},
      {Session('2', 14,
               "\x9c"
               "5"),
       "Comments: (line 3) £5", true},
      {Session('3', 7, "yes"), "Do you call LD: yes", true},
      // An answer may hold the box's own characters: brackets, filler dots, the block.
      {Session('1', 0, "]\xFA[\xDB\xFA"), "Handle: ]·[█·", true},
      {Session('1', 0, "ab", 2), "Handle:", false},
      // The answer stays with the field left behind, and is read again on coming back.
      {leftBehind, "Real First Name:", true},
      {backAgain, "Handle: Zoe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoken);
    const std::unique_ptr<Listener> run = RunWithKeys(c.keys);
    ASSERT_EQ(run->heard.size(), c.keys.size() + 1);
    EXPECT_EQ(run->heard.front().text, kRoleMenu);
    EXPECT_FALSE(run->heard.front().unsaved);
    EXPECT_EQ(run->heard.back().text, c.spoken);
    EXPECT_EQ(run->heard.back().unsaved, c.unsaved);
  }
}

// Long random sessions in every role: moves past either end, answers typed to the box's limit
// with any character, erased again; at every key wait the screen says what the program holds.
TEST(ScreenTextTest, AtEveryKeyWaitTheScreenSaysWhatTheFormHolds) {
  std::mt19937 random(20261231);
  for (const char role : {'1', '2', '3'}) {
    std::vector<std::string> keys{std::string(1, role)};
    for (int i = 0; i < 1500; ++i) {
      const int pick = static_cast<int>(random() % 20);
      if (pick < 3) {
        keys.emplace_back(pollkey::kDown);
      } else if (pick < 5) {
        keys.emplace_back(pollkey::kUp);
      } else if (pick < 8) {
        keys.emplace_back(1, pollkey::kBackspace);
      } else {
        // Any character but the one F10 delivers, which saves.
        const auto c = static_cast<char>(32 + random() % 224);
        if (c != kSaveCharacter) keys.emplace_back(1, c);
      }
    }
    const std::unique_ptr<Listener> run = RunWithKeys(keys);
    ASSERT_EQ(run->heard.size(), keys.size() + 1);
    bool typed = false;
    for (std::size_t i = 0; i < run->heard.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "role " << role << ", key wait " << i);
      ASSERT_EQ(run->heard[i].text, run->expected[i].text);
      ASSERT_EQ(run->heard[i].unsaved, run->expected[i].unsaved);
      typed = typed || run->heard[i].unsaved;
    }
    EXPECT_TRUE(typed);
  }
}

TEST(ScreenTextTest, AFailedSavesMessageOnTheForm) {
  auto m = std::make_unique<Machine>();
  m->mode = DisplayMode::kGraphics;
  const std::string failure = "Disk full in module KWOAPP at SaveApplication (writing line 3)";
  EXPECT_EQ(ScreenText(*m, failure), failure);
}

TEST(ScreenTextTest, TheTextModesLines) {
  auto m = std::make_unique<Machine>();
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
  EXPECT_FALSE(AnswersTyped(*m));
}

}  // namespace
