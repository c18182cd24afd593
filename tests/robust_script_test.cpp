// Malformed scripts through the replay runner: a bad line is refused with its number before the
// program starts, whatever the bytes, and a runner that cannot write its output says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "replay/replay.h"
#include "replay/script.h"
#include "tests/support/program_run.h"
#include "tests/support/replay_support.h"

namespace {

using namespace std::string_literals;

bool EmptyDirectory(const std::filesystem::path& dir) {
  return std::filesystem::directory_iterator(dir) == std::filesystem::directory_iterator();
}

// Runs a script that must be refused at the line given: status 2, the line on standard error,
// no screen and no file, since nothing ran.
void ExpectRefused(const std::string& script, int line) {
  const auto dir = FreshTestDir("robust-refused");
  const ReplayOutcome run = RunReplay(script, dir);
  EXPECT_EQ(run.status, kReplayBadScript);
  EXPECT_TRUE(run.errors.starts_with("kwoapp-replay: line " + std::to_string(line) + ": "))
      << run.errors;
  EXPECT_EQ(run.screen, "");
  EXPECT_TRUE(EmptyDirectory(dir));
}

TEST(MalformedScript, BadBytesAreRefusedWithTheirLine) {
  struct Case {
    const char* name;
    std::string script;
    int line;
  };
  const Case cases[] = {
      {"overlong UTF-8", "key 1\ntype \xC0\x81\n", 2},
      {"UTF-16 surrogate", "key 1\ntype \xED\xA0\x80\n", 2},
      {"past U+10FFFF", "type \xF4\x90\x80\x80\n", 1},
      {"five-byte lead", "key 1\n\n\xF8\x88\x80\x80\x80\n", 3},
      {"lone continuation byte", "# \x80\n", 1},
      {"character cut off at the end", "key 1\ntype \xE2\x96", 2},
      {"NUL in a key name", "key 1\0\n"s, 1},
      {"CR alone does not end a line", "key 1\rkey 2\n", 1},
      {"last line without a line feed", "key 1\nkey Nope", 2},
      {"blank lines count", "\n\t\n   \n\r\nfoo\n", 5},
      {"command names are case-sensitive", "Key 1\n", 1},
      {"idle past 31 bits", "idle 4294967296\n", 1},
      {"idle past a line's bound", "key 1\nidle 2147483647\n", 2},
      {"idle past a line's bound by one", "idle 1000001\n", 1},
      {"idle past a script's bound",
       [] {
         std::string s = "key 1\n";
         for (int i = 0; i < 11; ++i) s += "idle 1000000\n";
         return s;
       }(),
       12},
      {"file name of blanks", "key 1\nsnapshot   \t \n", 2},
      {"a key name with a blank inside", "key Page Up\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.script, c.line);
  }
}

TEST(MalformedScript, IdleUpToItsBoundsIsAccepted) {
  std::string script;
  for (int i = 0; i < 10; ++i) script += "idle 1000000\n";
  ScriptError error;
  EXPECT_TRUE(CheckScript(script, error)) << error.message;
}

TEST(MalformedScript, BadLineAfterALongScriptStopsItBeforeAnythingRuns) {
  // Ten thousand good lines that would save, then one bad line: nothing is written.
  std::string script = "trace t.txt\nkey 1\n";
  for (int i = 0; i < 9997; ++i) script += i % 2 == 0 ? "type x\n" : "key Down\n";
  script += "key F10\nkey F13\n";
  ExpectRefused(script, 10001);

  // A bad line of a hundred thousand bytes.
  std::string garbage(100000, 'z');
  ExpectRefused("key 1\n" + garbage + "\nkey Esc\n", 2);
}

TEST(MalformedScript, OutputTheRunnerCannotWriteEndsTheRunWithAMessage) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"key 1\nsnapshot no/such/dir/s.png\nkey Esc\n", "cannot write no/such/dir/s.png"},
      {"snapshot .\nkey Esc\n", "cannot write ."},
      {"trace no/such/dir/t.txt\nkey Esc\n", "cannot write no/such/dir/t.txt"},
      {"key 2\ntrace .\nkey Esc\n", "cannot write ."},
      // A trace whose writes fail, from the start or from a later line, even when the program
      // itself ends well; and one whose last lines fail only when the trace is switched.
      {"trace /dev/full\nkey Esc\n", "cannot write /dev/full: No space left on device"},
      {"key 1\ntrace /dev/full\nkey F10\n", "cannot write /dev/full: No space left on device"},
      {"trace /dev/full\nkey 1\ntrace t.txt\nkey Esc\n", "cannot write /dev/full: No space"},
      // The program's own file, by its name or another, before and after the save.
      {"trace KWO.APP\nkey 1\nkey Esc\n",
       "cannot write KWO.APP: the program saves its answers to it"},
      {"key 1\ntype Zed\nkey F10\nsnapshot ./KWO.APP\n",
       "cannot write ./KWO.APP: the program saves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ReplayOutcome run = RunReplay(c.script, FreshTestDir("robust-output"));
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.screen, "");
  }
}

TEST(MalformedScript, ASnapshotBeyondTheFileSizeLimitIsAnErrorNotTheRunnersEnd) {
  const auto dir = FreshTestDir("robust-size-limit");
  const ProgramRun run =
      RunReplayProgram("key 1\nsnapshot s.png\nkey Esc\n", dir, {.fileSizeLimit = 200});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, kReplayBadScript);
  EXPECT_EQ(run.err, "kwoapp-replay: cannot write s.png: File too large\n");
}

TEST(MalformedScript, AScriptThatCannotBeReadIsAnErrorOfItsOwn) {
  struct Case {
    std::string path;
    std::string message;
  };
  const auto dir = FreshTestDir("robust-unreadable");
  const Case cases[] = {
      {dir.string(), "kwoapp-replay: cannot read " + dir.string() + ": Is a directory\n"},
      {"no-such-script", "kwoapp-replay: cannot read no-such-script: No such file or directory\n"},
      // Reading a process's memory from its first byte fails: a read error after a good open.
      {"/proc/self/mem", "kwoapp-replay: cannot read /proc/self/mem: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun run = RunReplayProgramOn(c.path, dir);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
}

TEST(MalformedScript, ScriptsWithoutKeysWaitAtTheRolePrompt) {
  for (const char* script : {"", "\n", "# nothing\n\n", "clock 01:02:03.04\n", "idle 0\n"}) {
    SCOPED_TRACE(script);
    const ReplayOutcome run = RunReplay(script, FreshTestDir("robust-no-keys"));
    EXPECT_EQ(run.status, kReplayScriptEnded);
    EXPECT_EQ(run.errors, "kwoapp-replay: script ended\n");
  }
}

int LineCount(const std::string& text) {
  const auto feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

TEST(MalformedScript, RandomlyDamagedScriptsNameTheirFirstBadLine) {
  const std::string good =
      "# a session\nclock 12:00:00.00\ntrace t.txt\nkey 3\ntype Zed \xE2\x96\x93\nkey Down\n"
      "idle 5\nkey code:200\nkey scan:72\nsnapshot s.png\n  key Backspace\nkey F10\n";
  std::mt19937 rng(1991);
  int refused = 0;
  for (int n = 0; n < 1500; ++n) {
    std::string text = good;
    const int damages = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int d = 0; d < damages && !text.empty(); ++d) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
      const char byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text.erase(at, 1);
      }
    }
    ScriptError error;
    if (ParseScript(text, error)) continue;
    ++refused;
    SCOPED_TRACE(text);
    ASSERT_GE(error.line, 1);
    ASSERT_LE(error.line, std::max(1, LineCount(text)));
    // The lines above the one named pass; the one named fails on its own.
    std::size_t start = 0;
    for (int line = 1; line < error.line; ++line) start = text.find('\n', start) + 1;
    ScriptError ignored;
    EXPECT_TRUE(ParseScript(text.substr(0, start), ignored).has_value());
    const std::size_t end = text.find('\n', start);
    EXPECT_FALSE(
        ParseScript(text.substr(start, end == std::string::npos ? end : end - start), ignored)
            .has_value());
    if (n % 10 == 0) ExpectRefused(text, error.line);
  }
  // Most damage breaks a line; the rest must have been told apart, not waved through.
  EXPECT_GT(refused, 500);
}

}  // namespace
