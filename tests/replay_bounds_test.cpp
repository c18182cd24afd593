// The replay runner's bounds: scripts it will not read, outputs it will not wait on, what lines
// after the program's end still do, and a final screen that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "replay/replay.h"
#include "tests/support/program_run.h"
#include "tests/support/replay_support.h"

namespace {

struct ChildRun {
  int status = -1;  // -1 when it did not exit
  int signal = 0;
  std::string err;
};

// kwoapp-replay on the script in dir, with `out` as its standard output (closed when -1) and a
// minute's alarm: a runner that waits on an output ends by SIGALRM. `preload`, when given, is
// preloaded into it.
ChildRun RunWithOutput(const std::filesystem::path& dir, const std::string& script, int out,
                       const char* preload = nullptr) {
  WriteBytes(dir / "script.txt", script);
  const std::string program = KWO_BINARY_DIR "/kwoapp-replay";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0) ::_exit(121);
    if (out < 0) {
      ::close(1);
    } else if (::dup2(out, 1) < 0) {
      ::_exit(122);
    }
    if (preload != nullptr && ::setenv("LD_PRELOAD", preload, 1) != 0) ::_exit(124);
    ::alarm(60);
    ::execl(program.c_str(), program.c_str(), "script.txt", static_cast<char*>(nullptr));
    ::_exit(123);
  }
  ChildRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.err = ReadBytes(dir / "stderr.txt");
  return run;
}

// The same with standard output in a file of dir, opened as `flags` say.
ChildRun RunWithOutputFile(const std::filesystem::path& dir, const std::string& script,
                           const std::string& name, int flags = O_TRUNC,
                           const char* preload = nullptr) {
  const int out = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | flags, 0644);
  ChildRun run = RunWithOutput(dir, script, out, preload);
  ::close(out);
  return run;
}

TEST(ReplayBounds, ScriptsTooLargeOrEndlessAreRefusedUnread) {
  const auto dir = FreshTestDir("bounds-large");
  // A file one byte over the limit (sparse, so nothing is written) is refused by its size; a
  // device that never ends by what it has given at the limit.
  const auto large = dir / "large.txt";
  WriteBytes(large, "");
  std::filesystem::resize_file(large, kMaxScriptBytes + 1);
  for (const std::string& path : {large.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const ProgramRun run = RunReplayProgramOn(path, dir);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err, "kwoapp-replay: " + path + " is larger than the 64 MiB a script may have\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(ReplayBounds, OutputsThatWouldWaitForAReaderAreRefused) {
  const auto dir = FreshTestDir("bounds-fifo");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const char* scripts[] = {
      "trace fifo\nkey 1\nkey Esc\n",             // the trace from the start
      "key 1\ntrace fifo\nkey Esc\n",             // a trace from a later line
      "key 1\nsnapshot fifo\nkey Esc\n",          // a snapshot in the picture mode
      "key 1\nidle 300\nsnapshot fifo\nkey Esc",  // and in the form's graphics mode
      "key 1\nkey Esc\nsnapshot fifo\n",          // and after the end
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const ChildRun run = RunWithOutputFile(dir, script, "stdout.txt");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err, "kwoapp-replay: cannot write fifo: nothing reads from it\n");
    EXPECT_EQ(ReadBytes(dir / "stdout.txt"), "");
  }
}

TEST(ReplayBounds, SnapshotAndTraceLinesAfterTheEndWriteWhatTheProgramLeft) {
  const auto dir = FreshTestDir("bounds-after-end");
  // Files of an earlier run stand where the lines after the end write.
  for (const char* name : {"final.txt", "final.png", "late.txt"}) WriteBytes(dir / name, "old\n");
  const ReplayOutcome run = RunReplay(
      "trace t.txt\nkey 1\nkey Esc\n"
      "key 2\nidle 50\ntype more\nclock 01:02:03.04\n"  // keys and idle polls are ignored
      "snapshot final.txt\nsnapshot final.png\n"        // the text mode: text, whatever the name
      "trace t.txt\n"                                   // the trace being written goes on
      "trace late.txt\n",                               // a new one records nothing
      dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.screen.starts_with("Exiting...\n")) << run.screen;
  const std::string final = ReadBytes(dir / "final.txt");
  EXPECT_TRUE(final.starts_with("Exiting..." + std::string(70, ' ') + "\n")) << final;
  EXPECT_EQ(final.size(), 25u * 81u);
  EXPECT_EQ(ReadBytes(dir / "final.png"), final);
  EXPECT_TRUE(ReadBytes(dir / "t.txt").ends_with("\nend 0\n"));
  EXPECT_EQ(ReadBytes(dir / "late.txt"), "");

  // Lines after F10 as well: the save stands, the lines after it only write their files.
  const auto saved = FreshTestDir("bounds-after-save");
  const ReplayOutcome save =
      RunReplay("key 1\ntype Zed\nkey F10\nkey Esc\ntype x\nsnapshot s.txt\n", saved);
  EXPECT_EQ(save.status, 0);
  EXPECT_TRUE(ReadBytes(saved / "KWO.APP").starts_with("Handle:       Zed\r\n"));
  EXPECT_TRUE(ReadBytes(saved / "s.txt").starts_with("Please zip up"));
}

TEST(ReplayBounds, AFinalScreenThatCannotBeWrittenIsTheRunnersFailure) {
  const auto dir = FreshTestDir("bounds-stdout");
  const int full = ::open("/dev/full", O_WRONLY);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);  // a reader that went away: EPIPE, not the end by SIGPIPE
  struct Case {
    int out;
    const char* reason;
  };
  const Case cases[] = {
      {full, "No space left on device"}, {-1, "Bad file descriptor"}, {pipeEnds[1], "Broken pipe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // With a trace too, which must not take a closed output's place.
    const ChildRun run = RunWithOutput(dir, "trace t.txt\nkey 1\nkey Esc\n", c.out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err,
              std::string("kwoapp-replay: cannot write the final screen: ") + c.reason + "\n");
    EXPECT_TRUE(ReadBytes(dir / "t.txt").ends_with("\nend 0\n"));
  }
  ::close(full);
  ::close(pipeEnds[1]);
}

TEST(ReplayBounds, StandardOutputAndTheNullDeviceAsOutputs) {
  const auto dir = FreshTestDir("bounds-stdout-file");
  const std::string traced = "trace /dev/stdout\nkey 1\nkey Esc\n";
  // A trace to standard output, itself a file: the trace, then the final screen after it.
  EXPECT_EQ(RunWithOutputFile(dir, traced, "out.txt").status, 0);
  const std::string out = ReadBytes(dir / "out.txt");
  EXPECT_TRUE(out.starts_with("mode picture\n")) << out.substr(0, 80);
  EXPECT_TRUE(out.ends_with("end 0\nExiting...\n")) << out.substr(out.size() - 40);
  // Behind what the file held already when standard output appends to it.
  WriteBytes(dir / "log.txt", "earlier\n");
  EXPECT_EQ(RunWithOutputFile(dir, traced, "log.txt", O_APPEND).status, 0);
  EXPECT_EQ(ReadBytes(dir / "log.txt"), "earlier\n" + out);
  // The null device takes anything.
  const ChildRun null = RunWithOutputFile(
      dir, "trace /dev/null\nkey 1\nsnapshot /dev/null\nkey Esc\nsnapshot /dev/null\n", "o.txt");
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.err, "");
  EXPECT_EQ(ReadBytes(dir / "o.txt"), "Exiting...\n");
}

TEST(ReplayBounds, ASnapshotNeverEmptiesTheTraceBeingWritten) {
  // The trace file under another name, and under a second link made before the run: refused
  // before anything is emptied, the trace kept as written up to the snapshot, with no hole.
  struct Case {
    const char* name;
    bool linkFirst;
  };
  for (const Case& c : {Case{"./t.txt", false}, Case{"alias.txt", true}}) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshTestDir("bounds-same-file");
    if (c.linkFirst) {
      WriteBytes(dir / "t.txt", "old\n");
      std::filesystem::create_hard_link(dir / "t.txt", dir / "alias.txt");
    }
    const ProgramRun run = RunReplayProgram(
        "trace t.txt\nkey 1\nidle 300\nsnapshot " + std::string(c.name) + "\nkey Esc\n", dir);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err, "kwoapp-replay: cannot write " + std::string(c.name) +
                           ": the trace is written to it\n");
    EXPECT_EQ(run.out, "");
    const std::string trace = ReadBytes(dir / "t.txt");
    EXPECT_TRUE(trace.starts_with("mode picture\n")) << trace.substr(0, 40);
    EXPECT_TRUE(trace.ends_with("\n"));
    EXPECT_EQ(trace.find('\0'), std::string::npos);
  }
  // Named again by another name, the trace goes on; a trace and a snapshot through standard
  // output, a file, are both written whole, one after the other.
  const auto dir = FreshTestDir("bounds-same-trace");
  const ProgramRun again = RunReplayProgram("trace t.txt\nkey 1\ntrace ./t.txt\nkey Esc\n", dir);
  EXPECT_EQ(again.status, 0);
  const std::string trace = ReadBytes(dir / "t.txt");
  EXPECT_TRUE(trace.starts_with("mode picture\n") && trace.ends_with("end 0\n"));
  const ChildRun both = RunWithOutputFile(
      dir, "trace /dev/stdout\nkey 1\nkey Esc\nsnapshot /dev/stdout\n", "out.txt");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.err, "");
  const std::string out = ReadBytes(dir / "out.txt");
  const std::string screen = "Exiting..." + std::string(70, ' ') + "\n";
  EXPECT_TRUE(out.starts_with("mode picture\n"));
  EXPECT_NE(out.find("end 0\n" + screen), std::string::npos);
  EXPECT_TRUE(out.ends_with("\nExiting...\n"));
}

TEST(ReplayBounds, OutOfMemoryIsTheRunnersFailureNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // Two million key lines (12 MB) under a 16 MB address space: the script cannot be held.
  std::string script = "key 1\n";
  for (int i = 0; i < 2'000'000; ++i) script += "key a\n";
  const ProgramRun run =
      RunReplayProgram(script, FreshTestDir("bounds-memory"), {.addressSpaceLimit = 16 << 20});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, kReplayBadScript);
  EXPECT_EQ(run.err, "kwoapp-replay: out of memory\n");
  EXPECT_EQ(run.out, "");
#endif
}

TEST(ReplayBounds, AnOutputWhoseCloseFailsIsAFailedWrite) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime must be the first library loaded";
#else
  const auto dir = FreshTestDir("bounds-close");
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"trace t.failclose\nkey 1\nkey Esc\n", "cannot write t.failclose: Input/output error"},
      {"key 1\nidle 300\nsnapshot s.failclose\nkey Esc\n",
       "cannot write s.failclose: Input/output error"},
      {"key 1\nkey Esc\nsnapshot s.failclose\n", "cannot write s.failclose: Input/output error"},
      // The final screen, standard output being such a file.
      {"key 1\nkey Esc\n", "cannot write the final screen: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ChildRun run =
        RunWithOutputFile(dir, c.script, "out.failclose", O_TRUNC, KWO_FAILING_CLOSE);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kReplayBadScript);
    EXPECT_EQ(run.err, std::string("kwoapp-replay: ") + c.message + "\n");
  }
  // The same runs with files that close well pass: the failure is the close's alone.
  const ChildRun good = RunWithOutputFile(dir, "trace t.txt\nkey 1\nkey Esc\nsnapshot s.txt\n",
                                          "out.txt", O_TRUNC, KWO_FAILING_CLOSE);
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.err, "");
#endif
}

}  // namespace
