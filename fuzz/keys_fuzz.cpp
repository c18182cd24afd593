// Fuzz target: any input as keys for the whole program, through the replay front-end, with the
// form checked at every key wait and the application file checked after a save.
//
// The input is read line by line. A line the replay script language accepts gives its keys,
// idle polls (at most 64 per line) and clock; snapshots and traces are left out. Any other line
// types its bytes: the printable ones as themselves, the control bytes as the editing and
// extended keys of the table below.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "replay/script.h"
#include "tests/support/form_checks.h"

namespace {

constexpr std::size_t kMaxCommands = 4000;
constexpr std::uint32_t kMaxIdle = 64;

// What the control bytes 0 to 31 stand for ("idle N" for N polls without a key). Byte 10 ends
// a line and never reaches the table.
constexpr const char* kControlKeys[32] = {
    "Up",     "Down",     "Enter",   "Backspace", "Left",    "Right",   "Home",   "End",
    "code:8", "code:9",   "",        "PgUp",      "PgDn",    "code:13", "Ins",    "Del",
    "F1",     "F9",       "F10",     "F11",       "F12",     "idle 8",  "code:0", "code:1",
    "scan:0", "code:253", "code:31", "code:27",   "code:28", "idle 1",  "Up",     "Down",
};

void AddIdle(Script& script, std::uint32_t polls) {
  ScriptCommand c;
  c.kind = ScriptCommand::Kind::kIdle;
  c.count = polls;
  script.commands.push_back(c);
}

void AddRawByte(Script& script, std::uint8_t b) {
  ScriptCommand c;
  c.kind = ScriptCommand::Kind::kKey;
  if (b >= 32) {
    c.keys.assign(1, static_cast<char>(b));
    script.commands.push_back(c);
    return;
  }
  const std::string_view name = kControlKeys[b];
  if (name.starts_with("idle ")) return AddIdle(script, static_cast<std::uint32_t>(name[5] - '0'));
  if (KeyFromName(name, c.keys, c.mappable)) script.commands.push_back(c);
}

Script ScriptFromInput(std::string_view input) {
  Script script;
  while (!input.empty() && script.commands.size() < kMaxCommands) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    ScriptError error;
    if (const std::optional<Script> parsed = ParseScript(line, error)) {
      for (ScriptCommand c : parsed->commands) {
        if (c.kind == ScriptCommand::Kind::kIdle) c.count = std::min(c.count, kMaxIdle);
        if (c.kind == ScriptCommand::Kind::kSnapshot || c.kind == ScriptCommand::Kind::kTrace) {
          continue;
        }
        script.commands.push_back(c);
      }
    } else {
      for (const char b : line) AddRawByte(script, static_cast<std::uint8_t>(b));
    }
  }
  if (script.commands.size() > kMaxCommands) script.commands.resize(kMaxCommands);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch::Enter("/tmp/kwo-fuzz-keys-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::remove("KWO.APP");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const formcheck::CheckedRun run = formcheck::RunChecked(ScriptFromInput(input));
  if (!run.failures.empty()) {
    for (const std::string& f : run.failures)
      std::fprintf(stderr, "kwo_fuzz_keys: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}
