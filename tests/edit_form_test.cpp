// The form's key loop, driven by replay scripts as an applicant would drive it. The answers are
// read back from the field table, which outlives the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "tests/support/form_at_key_wait.h"
#include "tests/support/recording_host.h"
#include "tests/support/replay_support.h"

namespace {

struct Session {
  ReplayOutcome run;
  std::vector<std::string> trace;
  std::filesystem::path dir;
};

Session RunSession(const std::string& name, const std::string& script) {
  Session s;
  s.dir = FreshTestDir(name);
  s.run = RunReplay("trace t.txt\n" + script, s.dir);
  s.trace = ReadLines(s.dir / "t.txt");
  return s;
}

int Beeps(const Session& s) {
  return static_cast<int>(std::count(s.trace.begin(), s.trace.end(), "beep"));
}

std::string Repeat(const std::string& line, int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) lines += line + "\n";
  return lines;
}

// Every field's answer; those not named must be empty.
void ExpectAnswers(const std::map<int, std::string>& expected) {
  for (int i = 1; i <= kFieldCount; ++i) {
    SCOPED_TRACE("field " + std::to_string(i));
    const auto it = expected.find(i);
    EXPECT_EQ(FieldTable[i].answer, it == expected.end() ? "" : it->second);
  }
}

struct EditCase {
  const char* what;
  std::string keys;  // after the role key 1, before Esc
  std::map<int, std::string> answers;
};

// Moves, limits, typing and erasing: none of these keys beeps.
TEST(EditForm, SilentKeysMoveTypeAndErase) {
  const EditCase cases[] = {
      {"Up on field 1 stays", "key Up\ntype a\n", {{1, "a"}}},
      {"Down then Up", "key Down\ntype b\nkey Up\ntype a\n", {{1, "a"}, {2, "b"}}},
      {"Enter moves like Down", "key Enter\ntype b\n", {{2, "b"}}},
      {"Ctrl+M is Enter", "key code:13\ntype b\n", {{2, "b"}}},
      {"Down and Enter stop at field 15",
       Repeat("key Down", 14) + "type y\nkey Down\nkey Enter\ntype z\n",
       {{15, "yz"}}},
      {"Up from the stop at 15", Repeat("key Down", 15) + "key Up\ntype w\n", {{14, "w"}}},
      {"Age takes 2", Repeat("key Down", 3) + "type 123\n", {{4, "12"}}},
      {"Handle takes 29", "type " + std::string(31, 'h') + "\n", {{1, std::string(29, 'h')}}},
      {"Comments take 56",
       Repeat("key Down", 12) + "type " + std::string(60, 'c') + "\n",
       {{13, std::string(56, 'c')}}},
      {"Backspace erases the last",
       "type abc\nkey Backspace\nkey Backspace\ntype x\n",
       {{1, "ax"}}},
      {"Backspace on empty", "key Backspace\nkey Backspace\ntype q\n", {{1, "q"}}},
      {"Ctrl+H is Backspace", "type ab\nkey code:8\n", {{1, "a"}}},
      {"Backspace makes room in a full answer",
       Repeat("key Down", 3) + "type 12\nkey Backspace\ntype 9\n",
       {{4, "19"}}},
      {"Blanks are typed", "key Space\ntype a b \n", {{1, " a b "}}},
      {"code 127 and codes 128 to 255",
       "key code:127\nkey code:128\nkey code:176\nkey code:206\nkey code:208\nkey code:255\n",
       {{1, "\x7F\x80\xB0\xCE\xD0\xFF"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Session s = RunSession("edit-silent", "key 1\n" + c.keys + "key Esc\n");
    EXPECT_EQ(s.run.status, 0);
    EXPECT_EQ(Beeps(s), 0);
    ExpectAnswers(c.answers);
    // Enter on the last field neither saves nor wraps round.
    EXPECT_FALSE(std::filesystem::exists(s.dir / "KWO.APP"));
  }
}

TEST(EditForm, DoYouCallLdTakesFour) {
  const Session s =
      RunSession("edit-ld", "key 3\n" + Repeat("key Down", 7) + "type yes!!\nkey Esc\n");
  EXPECT_EQ(Beeps(s), 0);
  ExpectAnswers({{8, "yes!"}});
}

TEST(EditForm, OtherKeysBeepAndChangeNothing) {
  const char* keys[] = {"Left", "Right", "Home", "End", "PgUp",   "PgDn",   "Ins",     "Del",
                        "Tab",  "F1",    "F2",   "F3",  "F4",     "F5",     "F6",      "F7",
                        "F8",   "F9",    "F11",  "F12", "code:1", "code:0", "code:31", "scan:30"};
  std::string script = "key 1\n";
  for (const char* k : keys) script += std::string("key ") + k + "\n";
  // The focus is still on field 1 afterwards.
  const Session s = RunSession("edit-beeps", script + "type m\nkey Esc\n");
  EXPECT_EQ(s.run.status, 0);
  EXPECT_EQ(Beeps(s), static_cast<int>(std::size(keys)));
  ExpectAnswers({{1, "m"}});
  // Each beep answers its own key: it follows that key's delivery directly.
  const auto first = std::find(s.trace.begin(), s.trace.end(), "key 0 75");
  ASSERT_NE(first, s.trace.end());
  EXPECT_EQ(*(first + 1), "beep");
}

TEST(EditForm, EscLeavesWithExitingOnATextScreen) {
  for (const char* esc : {"Esc", "code:27"}) {
    SCOPED_TRACE(esc);
    const Session s = RunSession("edit-esc", std::string("key 2\ntype abc\nkey ") + esc + "\n");
    EXPECT_EQ(s.run.status, 0);
    EXPECT_EQ(s.run.screen, "Exiting...\n");
    EXPECT_FALSE(std::filesystem::exists(s.dir / "KWO.APP"));
    const Machine& m = TheMachine();
    EXPECT_EQ(m.mode, DisplayMode::kText);
    EXPECT_EQ(m.text[0].character, 'E');
    EXPECT_EQ(m.text[0].attribute, 7);
    EXPECT_EQ(m.cursorRow, 2);
    EXPECT_EQ(m.cursorColumn, 1);
    ASSERT_GE(s.trace.size(), 3u);
    EXPECT_EQ(s.trace[s.trace.size() - 3], "key 27");
    EXPECT_EQ(s.trace[s.trace.size() - 2], "mode text");
    EXPECT_EQ(s.trace.back(), "end 0");
  }
}

TEST(EditForm, Code207SavesLikeF10) {
  std::string files[2];
  const char* saves[] = {"F10", "code:207"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(saves[i]);
    const Session s = RunSession(
        "edit-save", std::string("key 1\ntype Zed\nkey Down\ntype Q\nkey ") + saves[i] + "\n");
    EXPECT_EQ(s.run.status, 0);
    ASSERT_TRUE(std::filesystem::exists(s.dir / "KWO.APP"));
    files[i] = ReadBytes(s.dir / "KWO.APP");
    EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), "create KWO.APP"), 1);
    ExpectAnswers({{1, "Zed"}, {2, "Q"}});
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0].substr(0, 19), "Handle:       Zed\r\n");
}

// Every pixel of a text cell in one attribute (the block cursor is a full cell).
bool CellIsSolid(const IndexedImage& image, int row, int column, int attribute) {
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      if (image.at(x, y) != attribute) return false;
    }
  }
  return true;
}

TEST(EditForm, BlockCursorStandsBehindTheAnswerInWhite) {
  const std::filesystem::path dir = FreshTestDir("edit-cursor");
  const ReplayOutcome run =
      RunReplay("key 1\nsnapshot empty.png\ntype ab\nsnapshot ab.png\n" + Repeat("key Down", 3) +
                    "snapshot age.png\ntype 123\nsnapshot full.png\nkey Esc\n",
                dir);
  ASSERT_EQ(run.status, 0);
  struct Case {
    const char* file;
    int row, column;
  };
  const Case cases[] = {
      {"empty.png", 4, 10},  // the box's first cell, right of "[" at 9
      {"ab.png", 4, 12},     // behind "ab"
      {"age.png", 10, 7},    // field 4, its box opening at 6
      {"full.png", 10, 9},   // "12": the last cell before "]" at 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const IndexedImage image = ReadSnapshot(dir / c.file);
    ASSERT_EQ(image.width, 640);
    EXPECT_TRUE(CellIsSolid(image, c.row, c.column, 15));
  }
}

// Keys typed ahead (while a fade or a trail step ran) wait in the keyboard queue and are handled
// afterwards, one per pass, in the order typed.
TEST(EditForm, TypedAheadKeysAreHandledInOrder) {
  MachineTest machine;
  EnterFormKeyWait(machine.host, 1);
  const std::string keys[] = {"a",
                              std::string(pollkey::kDown),
                              "b",
                              "c",
                              "\b",
                              std::string(pollkey::kDown),
                              std::string(pollkey::kUp),
                              "d",
                              std::string("\0;", 2),
                              "\x1B"};
  for (const std::string& k : keys) ASSERT_TRUE(PushKey(k));
  const int status = EndStatusOf(EditForm);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FieldTable[1].answer, "a");
  EXPECT_EQ(FieldTable[2].answer, "bd");
  EXPECT_EQ(FieldTable[3].answer, "");
  // One poll per key: no key was skipped or taken twice, and only F1 beeped.
  EXPECT_EQ(machine.host.polls, static_cast<int>(std::size(keys)));
  EXPECT_EQ(std::count(machine.host.events.begin(), machine.host.events.end(), "beep"), 1);
}

TEST(EditForm, EveryPollIsFollowedByOneTrailStep) {
  ScheduledKeys host;
  // Fields already shown fade no more, so the polls alone drive the trail.
  EnterFormKeyWait(host, 1, true);
  host.keys = {{5, "a"}, {6, std::string(pollkey::kDown)}, {7, "\x09"}, {40, "b"}, {41, "\x1B"}};
  const int slotBefore = TrailState.ringSlot;
  const int status = EndStatusOf(EditForm);
  SetCurrentHost(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.polls, 41);
  // The ring advances one slot per step, the poll that returned each key included.
  EXPECT_EQ((TrailState.ringSlot - slotBefore + kTrailLength) % kTrailLength, 41);
  EXPECT_EQ(FieldTable[1].answer, "a");
  EXPECT_EQ(FieldTable[2].answer, "b");
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "beep"), 1);
}

}  // namespace
