// The scripted runner: the whole program on a virtual display, its keys and clock taken from a
// script, without pacing. Used by kwoapp-replay, the tests and the fuzz targets.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "replay/output.h"
#include "replay/script.h"
#include "replay/snapshot.h"
#include "replay/trace.h"

// Exit statuses of the runner besides the program's own.
inline constexpr int kReplayBadScript = 2;
inline constexpr int kReplayScriptEnded = 3;

// Thrown from a poll when the script has no more keys for it.
struct ScriptEnded {};
// The host of a scripted run, and the observer that writes its trace.
class ReplayHost : public Host, public ReplayTrace {
 public:
  // Runs the commands of a parsed or built script.
  explicit ReplayHost(Script script);
  // Runs a script from its text, which ParseScript or CheckScript accepted and which outlives
  // the host: only one command is kept at a time.
  explicit ReplayHost(std::string_view checkedText);

  // Polls take their keys from the script; no wait takes any wall time.
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override { return clock_; }
  void ReportError(std::string_view line) override;
  EventObserver* Observer() override { return this; }

  // One poll's share of the script: its idle count, or the commands up to and with its key.
  virtual void BeforePoll();

  // After the program's end: the snapshot and trace lines left in the script, a snapshot of the
  // screen the program left, a trace that records nothing more. Keys and idle polls are ignored,
  // as keys typed after a program has ended are.
  void RunCommandsAfterEnd();

 private:
  // Carries out the clock, trace and snapshot commands that stand next in the script.
  void RunNonInputCommands();
  // A snapshot, after what was traced up to here (should both go to one place).
  void Snapshot(const std::string& file);
  // Clock and trace lines ahead of the first key or idle, taken at the program's start.
  void TakeStartCommands();
  // The command that stands next, read on demand; false at the script's end.
  bool Peek();
  void Advance();

  std::unique_ptr<CommandSource> source_;
  ScriptCommand current_;
  bool haveCurrent_ = false;
  std::size_t next_ = 0;        // commands taken from the script so far
  std::size_t startCount_ = 0;  // commands ahead of the first key or idle
  std::size_t typed_ = 0;       // characters of a type command already delivered
  std::uint32_t idleLeft_ = 0;
  TimeOfDay clock_;
};

// The largest script the runner reads: 64 MiB, ten million key lines.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

// The final text screen as the runner prints it: trailing blanks and empty rows left out.
std::string TextScreenAsUtf8();

// Parses and runs a whole script; the final screen goes to out, messages to err. Returns the
// exit status of the run: 2 also when the screen could not be written to out.
int RunReplayScript(std::string_view scriptText, std::ostream& out, std::ostream& err);
