// Start-up and the role prompt, driven through the replay runner as a user would drive them.
#include <gtest/gtest.h>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "tests/support/replay_support.h"

namespace {

std::vector<std::string> TraceOf(const std::string& keys, const std::string& name) {
  const auto dir = FreshTestDir(name);
  RunReplay("trace t.txt\n" + keys, dir);
  return ReadLines(dir / "t.txt");
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(RolePrompt, EveryKeyButARoleKeyOrEscBeepsAndKeepsWaiting) {
  // 0, 4, 9, letters, Space, Enter, Backspace, Tab, arrows and function keys, F10 included.
  const char* keys[] = {"0",   "4",  "9",    "a",  "Z",   "Space", "Enter",    "Backspace",
                        "Tab", "Up", "Down", "F1", "F10", "F12",   "code:255", "code:49"};
  std::string script;
  for (const char* k : keys) script += std::string("key ") + k + "\n";
  const auto dir = FreshTestDir("role-beeps");
  const ReplayOutcome run = RunReplay("trace t.txt\n" + script + "key Esc\n", dir);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> trace = ReadLines(dir / "t.txt");
  // code:49 is the digit 1 and chooses the Cracker form: everything before it beeped.
  EXPECT_EQ(Count(trace, "beep"), 15);
  EXPECT_EQ(Count(trace, "mode graphics"), 1);
  EXPECT_EQ(Role, 1);
}

TEST(RolePrompt, EscEndsOnAnEmptyTextScreen) {
  const auto dir = FreshTestDir("role-esc");
  const ReplayOutcome run = RunReplay("trace t.txt\nkey Esc\n", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, "");
  const std::vector<std::string> trace = ReadLines(dir / "t.txt");
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], "key 27");
  EXPECT_EQ(trace[trace.size() - 2], "mode text");
  EXPECT_EQ(trace.back(), "end 0");
  EXPECT_FALSE(std::filesystem::exists(dir / "KWO.APP"));
}

TEST(RolePrompt, RoleKeysLoadTheirQuestionnaire) {
  struct Case {
    const char* key;
    const char* name;
    const char* field7;
  };
  const Case cases[] = {
      {"1", "Cracker", "Years programming:"},
      {"2", "Supplier", "What you can supply KWO:"},
      {"3", "Courier", "How often do you call out:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto trace = TraceOf(std::string("key ") + c.key + "\nkey Esc\n", "role-load");
    EXPECT_EQ(roleName, c.name);
    EXPECT_EQ(Role, c.key[0] - '0');
    EXPECT_EQ(FieldTable[1].label, "Handle:");
    EXPECT_EQ(FieldTable[7].label, c.field7);
    // Entering the form: the graphics mode, then attribute 14 black before anything else.
    const auto graphics = std::find(trace.begin(), trace.end(), "mode graphics");
    ASSERT_NE(graphics, trace.end());
    EXPECT_EQ(*(graphics + 1), "palette 14 0 0 0");
  }
  // The Supplier form holds entries 16 to 30: field 8 is "Where do you get them:".
  TraceOf("key 2\nkey Esc\n", "role-supplier");
  EXPECT_EQ(FieldTable[8].label, "Where do you get them:");
  EXPECT_EQ(FieldTable[8].row, 18);
  EXPECT_EQ(FieldTable[8].column, 24);
  EXPECT_EQ(FieldTable[8].width, 34);
  for (int i = 2; i <= kFieldCount; ++i) EXPECT_TRUE(FieldTable[i].answer.empty()) << i;
}

TEST(RolePrompt, F10IsMappedToTheSaveCharacterOnlyOnceTheFormIsUp) {
  const auto trace = TraceOf("key F10\nkey 1\nidle 2\nkey F10\n", "role-f10");
  // At the prompt F10 is NUL, "D" and beeps; in the form it delivers the save character 207.
  const auto first = std::find(trace.begin(), trace.end(), "key 0 68");
  ASSERT_NE(first, trace.end());
  EXPECT_EQ(*(first + 1), "beep");
  EXPECT_EQ(Count(trace, "key 207"), 1);
}

}  // namespace
