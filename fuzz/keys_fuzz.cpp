// Fuzz target: any input as keys for the program, through the replay front-end, with the form
// checked at every key wait and the application file checked after a save.
//
// The intro takes no keys in a scripted run and passes the same way for every input, so it runs
// once: each input starts from a copy of the machine at the end of the intro, with the seeding
// and the role prompt. (The script target runs the whole program, intro and all, on every input
// it runs.)
//
// The input is read line by line. A line the replay script language accepts gives its keys,
// idle polls and clock; snapshots and traces are left out. Any other line types its bytes: the
// printable ones as themselves, the control bytes as the editing and extended keys of the table
// below. Idle polls are at most 64 a line and 1,024 an input: each costs a trail step and a check,
// and the fades of the fields reached give the trail steps by the hundred anyway.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/kwoapp.h"
#include "fuzz/scratch.h"
#include "intro/intro.h"
#include "platform/run.h"
#include "platform/testing.h"
#include "replay/replay.h"
#include "replay/script.h"
#include "tests/support/form_checks.h"

namespace {

constexpr std::size_t kMaxCommands = 4000;
constexpr std::uint32_t kMaxIdle = 64;
constexpr std::uint32_t kMaxIdleInAll = 1024;

// What the control bytes 0 to 31 stand for ("idle N" for N polls without a key). Byte 10 ends
// a line and never reaches the table.
constexpr const char* kControlKeys[32] = {
    "Up",     "Down",     "Enter",   "Backspace", "Left",    "Right",   "Home",   "End",
    "code:8", "code:9",   "",        "PgUp",      "PgDn",    "code:13", "Ins",    "Del",
    "F1",     "F9",       "F10",     "F11",       "F12",     "idle 8",  "code:0", "code:1",
    "scan:0", "code:253", "code:31", "code:27",   "code:28", "idle 1",  "Up",     "Down",
};

// The script being built, with the idle polls it may still take.
struct Building {
  Script script;
  std::uint32_t idleLeft = kMaxIdleInAll;

  void AddIdle(std::uint32_t polls) {
    polls = std::min({polls, kMaxIdle, idleLeft});
    if (polls == 0) return;
    idleLeft -= polls;
    ScriptCommand c;
    c.kind = ScriptCommand::Kind::kIdle;
    c.count = polls;
    script.commands.push_back(c);
  }
};

void AddRawByte(Building& building, std::uint8_t b) {
  Script& script = building.script;
  ScriptCommand c;
  c.kind = ScriptCommand::Kind::kKey;
  if (b >= 32) {
    c.keys.assign(1, static_cast<char>(b));
    script.commands.push_back(c);
    return;
  }
  const std::string_view name = kControlKeys[b];
  if (name.starts_with("idle ")) {
    return building.AddIdle(static_cast<std::uint32_t>(name[5] - '0'));
  }
  if (KeyFromName(name, c.keys, c.mappable)) script.commands.push_back(c);
}

Script ScriptFromInput(std::string_view input) {
  Building building;
  Script& script = building.script;
  // Most bytes become a command of their own.
  script.commands.reserve(std::min(input.size() + 1, kMaxCommands + 1));
  while (!input.empty() && script.commands.size() < kMaxCommands) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    ScriptError error;
    if (const std::optional<Script> parsed = ParseScript(line, error)) {
      for (const ScriptCommand& c : parsed->commands) {
        if (c.kind == ScriptCommand::Kind::kIdle) {
          building.AddIdle(c.count);
        } else if (c.kind != ScriptCommand::Kind::kSnapshot &&
                   c.kind != ScriptCommand::Kind::kTrace) {
          script.commands.push_back(c);
        }
      }
    } else {
      for (const char b : line) AddRawByte(building, static_cast<std::uint8_t>(b));
    }
  }
  if (script.commands.size() > kMaxCommands) script.commands.resize(kMaxCommands);
  return std::move(script);
}

PlatformState gAfterIntro;

// The program up to the end of its intro, where the copy is taken.
void RunIntro() {
  ShowIntro();
  gAfterIntro = SavePlatformState();
  EndProgram(0);
}

// The program from the copy, its own records back at their start.
int RunFromRolePrompt(Host& host) {
  ResetProgramState();
  return RunOnMachineFrom(gAfterIntro, host, StartAfterIntro);
}

formcheck::CheckedRun RunCheckedFromRolePrompt(Script script) {
  formcheck::CheckingHost host(std::move(script));
  formcheck::CheckedRun run;
  try {
    run.status = RunFromRolePrompt(host);
  } catch (const ScriptEnded&) {
    run.status = kReplayScriptEnded;
  }
  host.Finish(run.status);
  run.failures = std::move(host.failures);
  return run;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kwo_fuzz_keys: %s\n", what.c_str());
  std::abort();
}

// A run from the copy must be the whole program's run without its intro: the same trace after
// the intro's, the same form with its trail before the save, the same screen at the end and the
// same KWO.APP.
void CheckTheCopyAgainstAWholeRun() {
  const std::string script =
      "clock 12:34:56.78\nkey 2\nidle 40\ntype Zed\nkey Down\ntype Ann\nidle 300\n"
      "snapshot form.png\nkey F10\n";
  struct Outcome {
    std::string trace, form, screen, application;
  };
  auto run = [&](bool whole) {
    std::filesystem::remove("KWO.APP");
    ScriptError error;
    ReplayHost host(*ParseScript("trace trace.txt\n" + script, error));
    const int status = whole ? RunProgram(host) : RunFromRolePrompt(host);
    host.FinishTrace();
    if (status != 0) Fail("the check's session ended with status " + std::to_string(status));
    auto read = [](const char* name) {
      std::ifstream in(name, std::ios::binary);
      return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    return Outcome{read("trace.txt"), read("form.png"), TextScreenAsUtf8(), read("KWO.APP")};
  };
  const Outcome whole = run(true);
  const Outcome fromCopy = run(false);
  if (fromCopy.trace.empty() || !whole.trace.ends_with(fromCopy.trace) ||
      whole.trace.size() == fromCopy.trace.size()) {
    Fail("a run from the copy traces otherwise than the whole program after its intro");
  }
  if (whole.form != fromCopy.form || whole.form.empty() || whole.screen != fromCopy.screen ||
      whole.application != fromCopy.application || whole.application.empty()) {
    Fail("a run from the copy ends otherwise than the whole program");
  }
  std::filesystem::remove("KWO.APP");
  std::filesystem::remove("trace.txt");
  std::filesystem::remove("form.png");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch::Enter("kwo-fuzz-keys-XXXXXX");
  ReplayHost host(Script{});
  RunOnMachine(host, RunIntro);
  CheckTheCopyAgainstAWholeRun();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::remove("KWO.APP");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const formcheck::CheckedRun run = RunCheckedFromRolePrompt(ScriptFromInput(input));
  // The answers' memory goes back within the input that took it, so that libFuzzer's count of
  // allocations and frees does not take it for a leak and run the next input twice to look.
  ResetProgramState();
  if (!run.failures.empty()) {
    for (const std::string& f : run.failures)
      std::fprintf(stderr, "kwo_fuzz_keys: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}
