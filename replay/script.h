// Replay scripts: the keys, idle polls, clock, snapshots and traces that drive one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend.h"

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

// Reads a script's commands one at a time, straight from its text (which must outlive it): the
// runner keeps no more of a script than its text.
class ScriptReader {
 public:
  explicit ScriptReader(std::string_view text) : rest_(text) {}
  // The next command into `command` (its strings keep their room for the next one); false at the
  // end of the script, or at a bad line with error set and Failed() true.
  bool Next(ScriptCommand& command, ScriptError& error);
  bool Failed() const { return failed_; }

 private:
  std::string_view rest_;
  int line_ = 0;
  std::uint64_t idleTotal_ = 0;  // the idle polls of the lines read so far
  bool done_ = false;
  bool failed_ = false;
};

// Parses a whole script; on the first bad line, returns no script and sets error.
std::optional<Script> ParseScript(std::string_view text, ScriptError& error);
// Reads a whole script without keeping its commands: false, with error set, at its first bad line.
bool CheckScript(std::string_view text, ScriptError& error);

// The key string of a key name ("Enter", "F10", "code:65", "a", ...); false for a bad name.
bool KeyFromName(std::string_view name, std::string& keys, bool& mappable);
