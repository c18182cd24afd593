// The replay script language: what it accepts, and how it refuses a bad line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "replay/replay.h"
#include "replay/script.h"
#include "tests/support/replay_support.h"

namespace {

TEST(ReplayScript, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* script;
    int line;
  };
  const Case cases[] = {
      {"jump 3\n", 1},
      {"key 1\n\n# fine\nkey Foo\n", 4},
      {"key\n", 1},
      {"key \n", 1},
      {"key ab\n", 1},
      {"key enter\n", 1},
      {"key code:256\n", 1},
      {"key code:\n", 1},
      {"key code:-1\n", 1},
      {"key scan:x\n", 1},
      {"idle\n", 1},
      {"idle -1\n", 1},
      {"idle 1.5\n", 1},
      {"idle 99999999999999999999\n", 1},
      {"idle 2147483648\n", 1},
      {"idle 3 4\n", 1},
      {"clock 24:00:00.00\n", 1},
      {"clock 12:60:00.00\n", 1},
      {"clock 1:02:03.04\n", 1},
      {"clock 12:00:00\n", 1},
      {"idle 1\r\nsnapshot\r\n", 2},
      {"type\n", 1},
      {"key 1\ntype \xE2\x82\xAC\n", 2},  // the euro sign is not in code page 437
      {"key 1\n\xFF\xFE\n", 2},           // not UTF-8
      {"trace\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptError error;
    EXPECT_FALSE(ParseScript(c.script, error).has_value());
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(ReplayScript, KeyNamesGiveThePcKeyStrings) {
  struct Case {
    const char* name;
    std::string keys;
    bool mappable;
  };
  using std::string;
  const Case cases[] = {
      {"a", "a", false},
      {"~", "~", false},
      {"Space", " ", false},
      {"Enter", "\r", false},
      {"Esc", "\x1b", false},
      {"Backspace", "\b", false},
      {"Tab", "\t", false},
      {"Up", string("\0H", 2), false},
      {"Down", string("\0P", 2), false},
      {"Left", string("\0K", 2), false},
      {"Right", string("\0M", 2), false},
      {"Home", string("\0G", 2), false},
      {"End", string("\0O", 2), false},
      {"PgUp", string("\0I", 2), false},
      {"PgDn", string("\0Q", 2), false},
      {"Ins", string("\0R", 2), false},
      {"Del", string("\0S", 2), false},
      {"F1", string("\0;", 2), true},
      {"F10", string("\0D", 2), true},
      {"F11", string("\0\x85", 2), false},
      {"F12", string("\0\x86", 2), false},
      {"code:207", "\xCF", false},
      {"code:0", string("\0", 1), false},
      {"scan:68", string("\0D", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys;
    bool mappable = true;
    ASSERT_TRUE(KeyFromName(c.name, keys, mappable));
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(mappable, c.mappable);
  }
}

TEST(ReplayScript, TypeTakesTheRestOfTheLineAsCodePage437Keys) {
  ScriptError error;
  // One blank after the command; the rest, blanks and '#' included, is typed. é is 130, ▓ 178.
  const auto script = ParseScript("type  a\xC3\xA9\xE2\x96\x93 # b\n", error);
  ASSERT_TRUE(script.has_value()) << error.message;
  ASSERT_EQ(script->commands.size(), 1u);
  EXPECT_EQ(script->commands[0].kind, ScriptCommand::Kind::kType);
  EXPECT_EQ(script->commands[0].keys, " a\x82\xB2 # b");
}

TEST(ReplayScript, ALongTypeLineStaysOneCommand) {
  // Ten million characters cost their ten million bytes, not a command each.
  // NOLINTNEXTLINE(bugprone-string-constructor): the length is the point here.
  const std::string text = "type " + std::string(10'000'000, 'x') + "\n";
  ScriptError error;
  const auto script = ParseScript(text, error);
  ASSERT_TRUE(script.has_value()) << error.message;
  ASSERT_EQ(script->commands.size(), 1u);
  EXPECT_EQ(script->commands[0].keys.size(), 10'000'000u);
}

TEST(ReplayScript, ABlankAndAHashStartAComment) {
  struct Case {
    const char* line;
    ScriptCommand::Kind kind;
    const char* value;  // the key string, the file name, or the count or time as written;
                        // none for a line that is refused
  };
  using Kind = ScriptCommand::Kind;
  const Case cases[] = {
      {"key 2                  # the role", Kind::kKey, "2"},
      {"key #", Kind::kKey, "#"},
      {"key # # the hash key", Kind::kKey, "#"},
      {"key F10\t# save", Kind::kKey, "\0D"},
      {"key a#b", Kind::kKey, nullptr},  // no blank before the '#': no key of that name
      {"idle 500 # polls", Kind::kIdle, "500"},
      {"clock 12:34:56.78      # seeding", Kind::kClock, "12:34:56.78"},
      {"snapshot form.png # the screen", Kind::kSnapshot, "form.png"},
      {"trace t#1.txt", Kind::kTrace, "t#1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptError error;
    const auto script = ParseScript(c.line, error);
    if (c.value == nullptr) {
      EXPECT_FALSE(script.has_value());
      continue;
    }
    ASSERT_TRUE(script.has_value()) << error.message;
    ASSERT_EQ(script->commands.size(), 1u);
    const ScriptCommand& command = script->commands[0];
    EXPECT_EQ(command.kind, c.kind);
    switch (c.kind) {
      case Kind::kKey:
        EXPECT_EQ(command.keys, std::string(c.value, c.value[0] == '\0' ? 2 : 1));
        break;
      case Kind::kIdle:
        EXPECT_EQ(std::to_string(command.count), c.value);
        break;
      case Kind::kClock: {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d.%02d", command.time.hour,
                      command.time.minute, command.time.second, command.time.hundredths);
        EXPECT_STREQ(time, c.value);
        break;
      }
      default:
        EXPECT_EQ(command.file, c.value);
    }
  }
  // A comment in place of the argument leaves none.
  for (const char* line : {"idle # none", "snapshot # none", "key # comment"}) {
    SCOPED_TRACE(line);
    ScriptError error;
    EXPECT_FALSE(ParseScript(line, error).has_value());
  }
}

TEST(ReplayRunner, ATypeLineTypesAsItsCharactersOnKeyLinesWould) {
  // Snapshots and traces come between the same polls; the trace shows the same keys.
  const std::string after = "snapshot s.png\nidle 2\nkey Esc\n";
  const auto typed = FreshTestDir("replay-typed");
  const auto keyed = FreshTestDir("replay-keyed");
  ASSERT_EQ(RunReplay("trace t.txt\nkey 1\ntype a#\xC3\xA9 \n" + after, typed).status, 0);
  ASSERT_EQ(RunReplay("trace t.txt\nkey 1\nkey a\nkey #\nkey code:130\nkey Space\n" + after, keyed)
                .status,
            0);
  EXPECT_EQ(ReadBytes(typed / "t.txt"), ReadBytes(keyed / "t.txt"));
  EXPECT_EQ(ReadSnapshot(typed / "s.png").pixels, ReadSnapshot(keyed / "s.png").pixels);
  EXPECT_NE(ReadBytes(typed / "t.txt").find("key 35\nkey 130\nkey 32\n"), std::string::npos);
}

// The example script of the runner's documentation, run as it stands there.
TEST(ReplayRunner, TheDocumentedExampleRunsAsItStands) {
  std::ifstream readme(std::string(KWO_SOURCE_DIR) + "/docs/replay.md");
  ASSERT_TRUE(readme.good());
  std::string line;
  while (std::getline(readme, line) && line != "# The replay runner") {
  }
  // Its first indented block.
  std::string script;
  while (std::getline(readme, line) && !line.starts_with("    ")) {
  }
  for (; readme && line.starts_with("    "); std::getline(readme, line)) {
    script += line.substr(4) + "\n";
  }
  ASSERT_NE(script.find("type Zed"), std::string::npos) << script;
  const auto dir = FreshTestDir("replay-readme");
  const ReplayOutcome run = RunReplay(script, dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(ReadBytes(dir / "KWO.APP").starts_with("Handle:       Zed\r\n"));
  EXPECT_EQ(ReadSnapshot(dir / "form.png").width, 640);
  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "key 207");  // the trace starts after the snapshot, with F10
  EXPECT_EQ(trace.back(), "end 0");
}

TEST(ReplayRunner, ReportsABadLineBeforeTheProgramStarts) {
  const auto dir = FreshTestDir("replay-bad-line");
  const ReplayOutcome run = RunReplay("trace t.txt\nkey 1\nkey nope\n", dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("line 3"), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));  // nothing ran
  EXPECT_EQ(run.screen, "");
}

TEST(ReplayRunner, StopsWhenTheScriptIsUsedUp) {
  const ReplayOutcome run = RunReplay("key 5\n", FreshTestDir("replay-ended"));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.errors, "kwoapp-replay: script ended\n");
}

TEST(ReplayRunner, SnapshotsInEachMode) {
  const auto dir = FreshTestDir("replay-snapshots");
  const ReplayOutcome run =
      RunReplay("snapshot picture.png\nkey 1\nsnapshot graphics.png\nidle 1\nkey Esc\n", dir);
  ASSERT_EQ(run.status, 0) << run.errors;

  const IndexedImage picture = ReadSnapshot(dir / "picture.png");
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  EXPECT_EQ(picture.palette.size(), 256u);

  const IndexedImage graphics = ReadSnapshot(dir / "graphics.png");
  EXPECT_EQ(graphics.width, 640);
  EXPECT_EQ(graphics.height, 480);
  ASSERT_EQ(graphics.palette.size(), 16u);
  // By the first poll of the form, field 1 has faded in: attribute 14 ends on dark grey.
  EXPECT_EQ(graphics.palette[14], (Rgb{21, 21, 21}));
  EXPECT_EQ(graphics.palette[13], (Rgb{63, 21, 63}));
  EXPECT_EQ(graphics.palette[1], (Rgb{0, 0, 42}));
}

TEST(ReplayRunner, TextSnapshotIs25LinesOf80Characters) {
  // The program polls no key in the text mode, so write the final screen with the runner's own
  // snapshot writer once the run has left it there.
  const auto dir = FreshTestDir("replay-text-snapshot");
  const ReplayOutcome run = RunReplay("key 2\nkey Esc\n", dir);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, "Exiting...\n");
  WriteSnapshot((dir / "text.txt").string());
  const std::vector<std::string> lines = ReadLines(dir / "text.txt");
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Exiting..." + std::string(70, ' '));
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u);
}

}  // namespace
