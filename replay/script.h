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

// Parses a whole script; on the first bad line, returns no script and sets error.
std::optional<Script> ParseScript(std::string_view text, ScriptError& error);

// The key string of a key name ("Enter", "F10", "code:65", "a", ...); false for a bad name.
bool KeyFromName(std::string_view name, std::string& keys, bool& mappable);
