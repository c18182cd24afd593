// KWO.APP and the farewell, from whole scripted sessions. The expected bytes are built from the
// labels of the form checks and the filler blanks after them, counted out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/application_file.h"
#include "platform/host.h"
#include "tests/support/form_checks.h"
#include "tests/support/replay_support.h"

namespace {

// The blanks after each label up to the answer, counted by hand for each questionnaire; the
// labels are those the form checks know.
using Fillers = int[15];
constexpr Fillers kCracker = {7, 12, 1, 10, 11, 10, 10, 9, 6, 12, 1, 1, 5, 11, 11};
constexpr Fillers kSupplier = {7, 12, 1, 10, 11, 10, 4, 6, 2, 9, 1, 1, 5, 11, 11};
constexpr Fillers kCourier = {7, 12, 1, 10, 11, 10, 2, 13, 12, 9, 1, 1, 5, 11, 11};

std::string ExpectedFile(int role, const Fillers& fillers,
                         const std::vector<std::string>& answers) {
  std::string bytes;
  for (int i = 0; i < 15; ++i) {
    bytes += formcheck::Shape(role, i + 1).label;
    bytes += std::string(static_cast<std::size_t>(fillers[i]), ' ');
    bytes += answers[i];
    bytes += "\r\n";
  }
  return bytes;
}

// One field's typing as script lines, and the bytes it leaves in the answer.
struct Typed {
  std::string script;
  std::string bytes;
};

Typed Type(const std::string& text) {
  return {text.empty() ? "" : "type " + text + "\n", text};
}

struct Role {
  const char* key;
  int role;
  const Fillers* fillers;
  Typed seven, eight, nine, ten;
};

TEST(SaveApplication, EachQuestionnaireWritesItsLabelsFillersAndAnswers) {
  // Fields 1 to 6 and 11 to 15 are typed the same in every form.
  const Typed common[15] = {
      {"type Zo\xC3\xA9\n", "Zo\x82"},  // "Zoé": é is code 130
      Type("Ann  "),                    // trailing blanks stay
      Type(std::string(52, 'x')),       // the longest answer
      Type("17"),
      Type("555-0199"),
      Type(""),  // unanswered: the line ends in its filler
      {},
      {},
      {},
      {},
      {"type The Quiet Room\nkey code:255\n", "The Quiet Room\xFF"},
      Type("(555) 555-0123"),
      {"type Hi!\nkey code:127\nkey code:176\n", "Hi!\x7F\xB0"},
      Type(""),
      Type("bye  "),
  };
  const Role roles[] = {
      {"1", 1, &kCracker, Type("12"), Type("C, Pascal, asm"), Type("a few games"),
       Type("and their tools")},
      {"2", 2, &kSupplier, Type("disks"), Type("work"), Type("fast"), Type("14400 v.32bis")},
      {"3", 3, &kCourier, Type("daily"), Type("yes"), Type(std::string(35, 'v')), Type("2400")},
  };
  for (const Role& role : roles) {
    SCOPED_TRACE(std::string("role ") + role.key);
    Typed fields[15];
    std::copy(std::begin(common), std::end(common), fields);
    fields[6] = role.seven;
    fields[7] = role.eight;
    fields[8] = role.nine;
    fields[9] = role.ten;
    std::string script = std::string("key ") + role.key + "\n";
    std::vector<std::string> answers;
    for (const Typed& t : fields) {
      script += t.script + "key Down\n";
      answers.push_back(t.bytes);
    }
    const std::filesystem::path dir = FreshTestDir("save-role");
    const ReplayOutcome run = RunReplay(script + "key F10\n", dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(dir / "KWO.APP"), ExpectedFile(role.role, *role.fillers, answers));
  }
}

TEST(SaveApplication, AnUntouchedFormWritesFifteenUnansweredLines) {
  const std::filesystem::path dir = FreshTestDir("save-untouched");
  const ReplayOutcome run = RunReplay("key 1\nkey F10\n", dir);
  EXPECT_EQ(run.status, 0);
  const std::string bytes = ReadBytes(dir / "KWO.APP");
  EXPECT_EQ(bytes, ExpectedFile(1, kCracker, std::vector<std::string>(15)));
  // Spot checks against the hand-made table: "Age:" with ten blanks; seven labels shorter than
  // 14 give lines of 14 + 2 bytes, the eight of 14 to 27 characters lines of 28 + 2.
  EXPECT_NE(bytes.find("\r\nAge:          \r\n"), std::string::npos);
  EXPECT_EQ(bytes.size(), 7u * 16 + 8 * 30);
  EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
}

TEST(SaveApplication, ALongerEarlierFileIsReplacedWithoutATrace) {
  const std::filesystem::path dir = FreshTestDir("save-replace");
  {
    std::ofstream earlier(dir / "KWO.APP", std::ios::binary);
    earlier << std::string(5000, 'X');
  }
  ::chmod((dir / "KWO.APP").c_str(), 0640);
  const ReplayOutcome run = RunReplay("key 2\ntype Zed\nkey F10\n", dir);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> answers(15);
  answers[0] = "Zed";
  EXPECT_EQ(ReadBytes(dir / "KWO.APP"), ExpectedFile(2, kSupplier, answers));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing else is left in the directory: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"KWO.APP"});
}

TEST(SaveApplication, ALinkNamedKwoAppKeepsLeadingToTheFileItReplaces) {
  const std::filesystem::path dir = FreshTestDir("save-link");
  std::filesystem::create_directory(dir / "kept");
  std::ofstream(dir / "kept" / "mine.app") << std::string(900, 'o');
  std::filesystem::create_symlink("kept/mine.app", dir / "KWO.APP");
  const ReplayOutcome run = RunReplay("key 1\nkey F10\n", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "KWO.APP"));
  EXPECT_EQ(ReadBytes(dir / "kept" / "mine.app"),
            ExpectedFile(1, kCracker, std::vector<std::string>(15)));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "kept")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"mine.app"});
}

TEST(SaveApplication, PermissionBitsOfANewFileFollowTheUmaskAndAReplacedFileKeepsItsOwn) {
  struct Case {
    mode_t umask;
    int earlier;  // -1: no earlier file
    mode_t expected;
  };
  const Case cases[] = {
      {022, -1, 0644},   {027, -1, 0640}, {0, -1, 0666},
      {022, 0600, 0600}, {0, 0751, 0751}, {077, 0664, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask) + ", earlier " + std::to_string(c.earlier));
    const std::filesystem::path dir = FreshTestDir("save-mode");
    if (c.earlier >= 0) {
      std::ofstream(dir / "KWO.APP") << "earlier";
      ASSERT_EQ(::chmod((dir / "KWO.APP").c_str(), static_cast<mode_t>(c.earlier)), 0);
    }
    const mode_t saved = ::umask(c.umask);
    const ReplayOutcome run = RunReplay("key 1\nkey F10\n", dir);
    ::umask(saved);
    EXPECT_EQ(run.status, 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
}

TEST(SaveApplication, FarewellInBrightWhiteThenTheEndWithoutAKeyWait) {
  const std::filesystem::path dir = FreshTestDir("save-farewell");
  const ReplayOutcome run = RunReplay("trace t.txt\nkey 3\ntype Zed\nkey F10\n", dir);
  EXPECT_EQ(run.status, 0);
  const std::string second =
      std::string(UploadBoardName) + " " + UploadBoardNumber + ", or give it to any KWO member.";
  EXPECT_LE(second.size(), 80u);
  EXPECT_EQ(run.screen,
            "Please zip up a package containing KWO.APP and upload it to\n" + second +
                "\n\nThank you for joining the KWO team!\n\nKwomara - Application Generator\n" +
                AuthorCredit + "\n");
  const Machine& m = TheMachine();
  EXPECT_EQ(m.mode, DisplayMode::kText);
  EXPECT_EQ(m.text[0].attribute, 15);
  EXPECT_EQ(m.text[6 * kTextColumns].attribute, 15);  // the credit on row 7
  EXPECT_EQ(m.cursorRow, 8);
  EXPECT_EQ(m.cursorColumn, 1);
  // The file is complete before the display changes, and no key is read after F10.
  const std::vector<std::string> trace = ReadLines(dir / "t.txt");
  const auto save = std::find(trace.begin(), trace.end(), "key 207");
  ASSERT_NE(save, trace.end());
  const std::vector<std::string> tail(save + 1, trace.end());
  ASSERT_EQ(tail.size(), 1u + 15 + 3);
  EXPECT_EQ(tail.front(), "create KWO.APP");
  EXPECT_EQ(tail[16], "close");
  EXPECT_EQ(tail[17], "mode text");
  EXPECT_EQ(tail[18], "end 0");
}

}  // namespace
