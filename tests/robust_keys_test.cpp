// Long random key sequences through the replay runner: whatever is typed, the form keeps its
// promises at every key wait (focus, answers, meter, beeps) and a save writes exactly what was
// typed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "replay/script.h"
#include "tests/support/form_checks.h"
#include "tests/support/replay_support.h"

namespace {

using formcheck::CheckedRun;
using formcheck::FormModel;

// Runs in a directory of its own and comes back.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

ScriptCommand Key(const std::string& name) {
  ScriptCommand c;
  c.kind = ScriptCommand::Kind::kKey;
  EXPECT_TRUE(KeyFromName(name, c.keys, c.mappable)) << name;
  return c;
}

// Keys that do nothing useful in the form; each must beep.
const std::vector<std::string> kOtherKeys = {
    "Tab",    "Left",   "Right",  "Home",    "End",    "PgUp",    "PgDn", "Ins",
    "Del",    "F1",     "F2",     "F5",      "F9",     "F11",     "F12",  "code:0",
    "code:1", "code:9", "code:7", "code:31", "scan:0", "scan:255"};

// One random key name, weighted toward what an applicant types; never a key that ends the form.
std::string RandomKeyName(std::mt19937& rng) {
  const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
  if (pick < 50) {
    // Neither the save character nor 253, which the keyboard never delivers.
    int code = 207;
    while (code == 207 || code == 253) code = std::uniform_int_distribution<int>(32, 255)(rng);
    return "code:" + std::to_string(code);
  }
  if (pick < 62) return "Backspace";
  if (pick < 72) return "Up";
  if (pick < 82) return "Down";
  if (pick < 88) return "Enter";
  return kOtherKeys[std::uniform_int_distribution<std::size_t>(0, kOtherKeys.size() - 1)(rng)];
}

Script RandomSession(int role, unsigned seed, int keys, const std::string& last) {
  std::mt19937 rng(seed);
  Script script;
  script.commands.push_back(Key(std::to_string(role)));
  for (int i = 0; i < keys; ++i) {
    if (i % 97 == 0) {
      ScriptCommand idle;
      idle.kind = ScriptCommand::Kind::kIdle;
      idle.count = static_cast<std::uint32_t>(i % 5);
      script.commands.push_back(idle);
    }
    script.commands.push_back(Key(RandomKeyName(rng)));
  }
  if (!last.empty()) script.commands.push_back(Key(last));
  return script;
}

std::string Failures(const CheckedRun& run) {
  std::string all;
  for (const std::string& f : run.failures) all += f + "\n";
  return all;
}

struct Session {
  int role;
  unsigned seed;
};

class RandomSessions : public ::testing::TestWithParam<Session> {};

TEST_P(RandomSessions, KeepTheFormsPromisesAndSaveWhatWasTyped) {
  const Session s = GetParam();
  constexpr int kKeys = 20000;
  const auto dir =
      FreshTestDir("robust-session-" + std::to_string(s.role) + "-" + std::to_string(s.seed));
  CheckedRun run;
  {
    InDirectory in(dir);
    run = formcheck::RunChecked(RandomSession(s.role, s.seed, kKeys, "F10"));
  }
  EXPECT_TRUE(run.failures.empty()) << Failures(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.formKeys, kKeys + 1);
  // One check at every poll of the key wait: at least one per key.
  EXPECT_GE(run.checks, kKeys + 1);
  EXPECT_EQ(formcheck::CrLfLines(ReadBytes(dir / "KWO.APP")).size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(RolesAndSeeds, RandomSessions,
                         ::testing::Values(Session{1, 11}, Session{1, 12}, Session{2, 21},
                                           Session{2, 22}, Session{3, 31}, Session{3, 32}),
                         [](const auto& param) {
                           return "Role" + std::to_string(param.param.role) + "Seed" +
                                  std::to_string(param.param.seed);
                         });

TEST(RandomSessionEnds, EscAfterLongTypingWritesNothing) {
  const auto dir = FreshTestDir("robust-esc");
  CheckedRun run;
  {
    InDirectory in(dir);
    run = formcheck::RunChecked(RandomSession(2, 7, 5000, "Esc"));
  }
  EXPECT_TRUE(run.failures.empty()) << Failures(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "KWO.APP"));
}

TEST(RandomSessionEnds, TheSaveCharacterTypedAnywhereSavesAtOnce) {
  // Character 207 typed as a character (Alt and the keypad) saves just as F10 does; the keys
  // behind it never arrive.
  for (const int at : {0, 1, 733, 4000}) {
    SCOPED_TRACE(at);
    Script script = RandomSession(3, 100u + static_cast<unsigned>(at), 5000, "");
    const auto position = script.commands.begin() + 1 + at + at / 97 + 1;
    script.commands.insert(position, Key("code:207"));
    const auto dir = FreshTestDir("robust-save-char");
    CheckedRun run;
    {
      InDirectory in(dir);
      run = formcheck::RunChecked(script);
    }
    EXPECT_TRUE(run.failures.empty()) << Failures(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.formKeys, at + 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "KWO.APP"));
  }
}

TEST(RandomSessionEnds, ScriptRunningOutLeavesTheFormWaiting) {
  const auto dir = FreshTestDir("robust-ended");
  CheckedRun run;
  {
    InDirectory in(dir);
    run = formcheck::RunChecked(RandomSession(1, 5, 3000, ""));
  }
  EXPECT_TRUE(run.failures.empty()) << Failures(run);
  EXPECT_EQ(run.status, kReplayScriptEnded);
  EXPECT_EQ(run.formKeys, 3000);
}

// The checks read a cell a row at a time where the row is exactly the glyph on attribute 0, and
// pixel by pixel elsewhere: both ways must judge every cell as the plain pixel reader does.
TEST(FormChecks, ReadACellAsThePixelReaderDoes) {
  struct Case {
    const char* what;
    int x, y, attribute;  // one pixel of the cell changed (x < 0: none)
  };
  const Case cases[] = {
      {"as drawn", -1, 0, 0},
      {"a trail point beside the glyph", 7, 0, 4},
      {"a glyph pixel dimmed", 0, 2, 8},
      {"a glyph pixel cleared", 1, 2, 0},
      {"a white pixel beside it", 7, 0, 15},
      {"a dark grey pixel beside it", 7, 15, 8},
  };
  int shown = 0, refused = 0;
  for (const std::uint8_t glyph : {formcheck::kBlock, formcheck::kShade, std::uint8_t{'A'}}) {
    for (const int attribute : {15, 8, 0}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", glyph " + std::to_string(glyph) + " in " +
                     std::to_string(attribute));
        std::vector<std::uint8_t> pixels(640 * 480, 0);
        const int row = 3, column = 5;
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 8; ++x) {
            if (GlyphBit(glyph, x, y)) {
              pixels[(32 + y) * 640 + 32 + x] = static_cast<std::uint8_t>(attribute);
            }
          }
        }
        if (c.x >= 0) pixels[(32 + c.y) * 640 + 32 + c.x] = static_cast<std::uint8_t>(c.attribute);
        const bool shows =
            ::CellShows(pixels.data(), row, column, glyph, attribute, formcheck::IsBackground);
        EXPECT_EQ(formcheck::CellShows(pixels.data(), row, column, glyph, attribute), shows);
        ++(shows ? shown : refused);
      }
    }
  }
  // Both answers come up.
  EXPECT_GT(shown, 0);
  EXPECT_GT(refused, 0);
}

// The same kind of session as script text through the runner as kwoapp-replay runs it: typed
// text in every code page 437 character, named keys, idle polls, and snapshots along the way
// that must show the meter and the cursor the keys call for.
TEST(RandomScriptText, SnapshotsAndTheSavedFileFollowTheKeys) {
  std::mt19937 rng(2026);
  FormModel model;
  model.role = 2;
  std::string text = "clock 07:15:00.00\nkey 2\n";
  struct Expected {
    std::string file;
    int count;
    int focus;
    std::array<std::string, kFieldCount + 1> answers;
  };
  std::vector<Expected> snapshots;
  for (int line = 0; line < 3000; ++line) {
    const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
    if (pick < 4) {
      // A line of typed text: every code from 1 to 255 but the line ends (10 and 13), the two
      // that end the form (27 and 207) and 253 (which the keyboard drops).
      std::string typed;
      const int length = std::uniform_int_distribution<int>(1, 12)(rng);
      for (int i = 0; i < length; ++i) {
        int code = 207;
        while (code == 207 || code == 253 || code == 27 || code == 10 || code == 13) {
          code = std::uniform_int_distribution<int>(1, 255)(rng);
        }
        const std::string key(1, static_cast<char>(code));
        model.Apply(key);
        typed += code < 128 ? key : Cp437ToUtf8(key);
      }
      text += "type " + typed + "\n";
    } else if (pick < 9) {
      const std::string name = RandomKeyName(rng);
      std::string keys;
      bool mappable = false;
      ASSERT_TRUE(KeyFromName(name, keys, mappable));
      model.Apply(keys);
      text += "key " + name + "\n";
    } else {
      text += "idle " + std::to_string(line % 7) + "\n";
    }
    if (line % 500 == 499) {
      const std::string file = "s" + std::to_string(line) + ".png";
      text += "snapshot " + file + "\n";
      snapshots.push_back({file, model.Answered(), model.focus, model.answers});
    }
  }
  text += "key F10\n";

  const auto dir = FreshTestDir("robust-script-text");
  const ReplayOutcome run = RunReplay(text, dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(dir / "KWO.APP"), formcheck::ExpectedApplication(2, model.answers));
  for (const Expected& e : snapshots) {
    SCOPED_TRACE(e.file);
    const IndexedImage image = ReadSnapshot(dir / e.file);
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(formcheck::MeterCount(image.pixels.data()), e.count);
    EXPECT_EQ(formcheck::FieldsWithCursor(image.pixels.data(), 2, e.answers),
              std::vector<int>{e.focus});
  }
}

}  // namespace
