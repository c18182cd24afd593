// The scripted runner: the whole program on a virtual display, its keys and clock taken from a
// script, without pacing. Used by kwoapp-replay, the tests and the fuzz targets.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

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

// The host of a scripted run, and the observer that writes its trace.
class ReplayFrontend : public Frontend, public EventObserver {
 public:
  explicit ReplayFrontend(Script script);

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

  // Flushes and closes the trace; throws ReplayOutputError when any of it could not be written.
  void FinishTrace();

 private:
  void TraceLine(std::string_view line);
  void OpenTrace(const std::string& file);
  // Notes the first write error of the trace; from then on nothing more is traced.
  void CheckTrace();
  // Carries out the clock, trace and snapshot commands that stand next in the script.
  void RunNonInputCommands();

  Script script_;
  std::size_t next_ = 0;
  std::size_t typed_ = 0;  // characters of a type command already delivered
  std::uint32_t idleLeft_ = 0;
  TimeOfDay clock_;
  std::ofstream trace_;
  std::string traceName_;
  std::string traceError_;
};

// Writes the screen of the current mode: a palette PNG in the graphics and picture modes, 25
// lines of 80 characters of UTF-8 text in the text mode.
void WriteSnapshot(const std::string& file);

// The final text screen as the runner prints it: trailing blanks and empty rows left out.
std::string TextScreenAsUtf8();

// Parses and runs a whole script; the final screen goes to out, messages to err. Returns the
// exit status of the run.
int RunReplayScript(std::string_view scriptText, std::ostream& out, std::ostream& err);
