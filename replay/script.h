// Replay scripts: the keys, idle polls, clock, snapshots and traces that drive one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

struct ScriptCommand {
  enum class Kind { kClock, kIdle, kKey, kType, kSnapshot, kTrace };
  Kind kind = Kind::kIdle;
  int line = 0;             // 1-based line of the script it came from
  TimeOfDay time;           // kClock
  std::uint32_t count = 0;  // kIdle: polls that find no key
  std::string keys;         // kKey: the key string the key delivers; kType: the characters
                            // typed, one key each, as code page 437 codes
  bool mappable = false;    // kKey: a real F1 to F10 press, subject to MapFunctionKey
  std::string file;         // kSnapshot, kTrace
};

struct ScriptError {
  int line = 0;
  std::string message;
};

struct Script {
  std::vector<ScriptCommand> commands;
};

// What a script may ask of the program's time: one idle line at most a million polls (about half
// an hour of the program's clock), a whole script at most ten million (as many as the key lines a
// script may hold), so that no script keeps the runner busy for more than seconds.
inline constexpr std::uint64_t kMaxIdleLine = 1'000'000;
inline constexpr std::uint64_t kMaxIdleScript = 10'000'000;

// Where a run's commands come from, one at a time: a script's text, or commands made otherwise
// (the fuzz targets build theirs from raw bytes).
class CommandSource {
 public:
  virtual ~CommandSource() = default;
  // The next command into `command`; false at the end (or at a bad line of a text).
  virtual bool Next(ScriptCommand& command) = 0;
  // Back to the first command.
  virtual void Rewind() = 0;
};

// Reads a script's commands one at a time, straight from its text (which must outlive it): the
// runner keeps no more of a script than its text.
class ScriptReader : public CommandSource {
 public:
  explicit ScriptReader(std::string_view text) : text_(text), rest_(text) {}
  // The next command into `command` (its strings keep their room for the next one); false at the
  // end of the script, or at a bad line with error set and Failed() true.
  bool Next(ScriptCommand& command, ScriptError& error);
  // The same for a text that was checked already.
  bool Next(ScriptCommand& command) override {
    ScriptError ignored;
    return Next(command, ignored);
  }
  void Rewind() override;
  bool Failed() const { return failed_; }

 private:
  std::string_view text_;
  std::string_view rest_;
  int line_ = 0;
  std::uint64_t idleTotal_ = 0;  // the idle polls of the lines read so far
  bool done_ = false;
  bool failed_ = false;
};

// The commands of a parsed or built script, in order.
class ScriptCommands : public CommandSource {
 public:
  explicit ScriptCommands(Script script) : script_(std::move(script)) {}
  bool Next(ScriptCommand& command) override {
    if (next_ >= script_.commands.size()) return false;
    command = script_.commands[next_++];
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  Script script_;
  std::size_t next_ = 0;
};

// Parses a whole script; on the first bad line, returns no script and sets error.
std::optional<Script> ParseScript(std::string_view text, ScriptError& error);
// Reads a whole script without keeping its commands: false, with error set, at its first bad line.
bool CheckScript(std::string_view text, ScriptError& error);

// The key string of a key name ("Enter", "F10", "code:65", "a", ...); false for a bad name.
bool KeyFromName(std::string_view name, std::string& keys, bool& mappable);
