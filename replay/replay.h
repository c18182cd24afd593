// The scripted runner: the whole program on a virtual display, its keys and clock taken from a
// script, without pacing. Used by kwoapp-replay, the tests and the fuzz targets.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/frontend.h"
#include "replay/script.h"

// Exit statuses of the runner besides the program's own.
inline constexpr int kReplayBadScript = 2;
inline constexpr int kReplayScriptEnded = 3;

// Thrown from a poll when the script has no more keys for it.
struct ScriptEnded {};
// Thrown when a snapshot or trace file cannot be written.
struct ReplayOutputError {
  std::string message;
};

// A snapshot or trace file open for writing, with a buffer of its own. Opening never waits (a
// FIFO that nothing reads is refused); the file standard output already writes is written
// through standard output, after what it holds, instead of being emptied.
class ReplayOutput {
 public:
  ReplayOutput() = default;
  ReplayOutput(const ReplayOutput&) = delete;
  ReplayOutput& operator=(const ReplayOutput&) = delete;
  ~ReplayOutput();

  // Opens (creates or empties) the file; false with the reason in Error() when it cannot. A file
  // that `busy` writes (the trace) is refused before anything is emptied, unless both go through
  // standard output, where each is written whole after the other; so is KWO.APP, the program's.
  bool Open(const std::string& file, const ReplayOutput* busy = nullptr);
  // Whether `file` is the file this output writes.
  bool Writes(const std::string& file) const;
  bool IsOpen() const { return fd_ >= 0; }
  void Write(std::string_view bytes);
  // Writes out the buffer; false once anything failed.
  bool Flush();
  // Flushes and closes; false once anything failed.
  bool Close();
  bool Failed() const { return error_ != 0; }
  int Descriptor() const { return fd_; }
  // Why it failed: the system's words for the first error.
  std::string Error() const;

 private:
  bool WriteOut(const char* data, std::size_t size);
  int fd_ = -1;
  int error_ = 0;
  bool noReader_ = false;    // the error is a FIFO's that nothing reads
  bool written_ = false;     // the error is that `busy` writes the file
  bool saved_ = false;       // the error is that the program saves its answers there
  bool throughOut_ = false;  // written through standard output
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string buffer_;
};

// The host of a scripted run, and the observer that writes its trace.
class ReplayFrontend : public Frontend, public EventObserver {
 public:
  // Runs a parsed script.
  explicit ReplayFrontend(Script script);
  // Runs a script from its text, which ParseScript or CheckScript accepted and which outlives
  // the front-end: only one command is kept at a time.
  explicit ReplayFrontend(std::string_view checkedText);

  // Polls take their keys from the script; no wait takes any wall time.
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override;
  TimeOfDay ReadTimeOfDay() override { return clock_; }
  void ReportError(std::string_view line) override;
  EventObserver* Observer() override { return this; }

  // The trace.
  void OnModeChange(const Machine& m, DisplayMode mode) override;
  void OnPaletteEntry(int attribute, Rgb colour) override;
  void OnDacBlock(int first, int count, const std::uint8_t* triples) override;
  void OnTick() override { TraceLine("tick"); }
  void OnBeep() override { TraceLine("beep"); }
  void OnKeyDelivered(std::string_view keys) override;
  void OnFileCreate(std::string_view name) override;
  void OnFileWrite(std::size_t bytes) override;
  void OnFileClose() override { TraceLine("close"); }
  void OnFileFail(FileFailure failure) override;
  void OnEnd(int status) override;

  // One poll's share of the script: its idle count, or the commands up to and with its key.
  virtual void BeforePoll();

  // After the program's end: the snapshot and trace lines left in the script, a snapshot of the
  // screen the program left, a trace that records nothing more. Keys and idle polls are ignored,
  // as keys typed after a program has ended are.
  void RunCommandsAfterEnd();

  // Flushes and closes the trace; throws ReplayOutputError when any of it could not be written.
  void FinishTrace();

 private:
  void TraceLine(std::string_view line);
  void OpenTrace(const std::string& file);
  // Notes the first write error of the trace; from then on nothing more is traced.
  void CheckTrace();
  // Writes out what the trace holds so far.
  void FlushTrace();
  // Carries out the clock, trace and snapshot commands that stand next in the script.
  void RunNonInputCommands();
  // Clock and trace lines ahead of the first key or idle, taken at the program's start.
  void TakeStartCommands();
  // The command that stands next, read on demand; false at the script's end.
  bool Peek();
  void Advance();

  Script script_;
  std::optional<ScriptReader> reader_;  // when the commands come from the text
  std::string_view text_;
  ScriptCommand current_;
  bool haveCurrent_ = false;
  std::size_t next_ = 0;        // commands taken from the script so far
  std::size_t startCount_ = 0;  // commands ahead of the first key or idle
  std::size_t typed_ = 0;       // characters of a type command already delivered
  std::uint32_t idleLeft_ = 0;
  TimeOfDay clock_;
  ReplayOutput trace_;
  std::string traceName_;
  std::string traceError_;
  std::string line_;  // the trace line being put together
};

// The largest script the runner reads: 64 MiB, ten million key lines.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

// Writes the screen of the current mode: a palette PNG in the graphics and picture modes, 25
// lines of 80 characters of UTF-8 text in the text mode.
// `trace`, when given, is the trace being written, which a snapshot may not empty.
void WriteSnapshot(const std::string& file, const ReplayOutput* trace = nullptr);

// The final text screen as the runner prints it: trailing blanks and empty rows left out.
std::string TextScreenAsUtf8();

// Parses and runs a whole script; the final screen goes to out, messages to err. Returns the
// exit status of the run: 2 also when the screen could not be written to out.
int RunReplayScript(std::string_view scriptText, std::ostream& out, std::ostream& err);
