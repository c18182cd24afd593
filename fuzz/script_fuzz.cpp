// Fuzz target: any text as a replay script. The parser either accepts it or names its first bad
// line; the runner refuses such a script with exit status 2 and "line N" on standard error
// before anything runs, and runs an accepted one (when it stays small and writes only plain
// file names into the scratch directory) to an ordinary end.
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
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "replay/replay.h"
#include "replay/script.h"
#include "tests/support/form_checks.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kwo_fuzz_script: %s\n", what.c_str());
  std::abort();
}

// Lines as an editor counts them: a last line without its line feed counts too.
int LineCount(std::string_view text) {
  const auto feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// Where line n (1-based) starts.
std::size_t LineStart(std::string_view text, int n) {
  std::size_t at = 0;
  for (int line = 1; line < n; ++line) at = text.find('\n', at) + 1;
  return at;
}

bool PlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 32 || name.front() == '.') return false;
  std::string lower;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower != "kwo.app";
}

// A script worth running here: a bounded number of idle polls and files, all in the scratch
// directory under names of their own.
bool WorthRunning(const Script& script) {
  std::uint64_t idle = 0;
  int files = 0;
  for (const ScriptCommand& c : script.commands) {
    if (c.kind == ScriptCommand::Kind::kIdle) idle += c.count;
    if (c.kind == ScriptCommand::Kind::kSnapshot || c.kind == ScriptCommand::Kind::kTrace) {
      if (!PlainFileName(c.file)) return false;
      ++files;
    }
  }
  return idle <= 5000 && files <= 4;
}

void ClearScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch::Directory())) {
    std::filesystem::remove_all(entry.path());
  }
}

bool ScratchEmpty() {
  return std::filesystem::directory_iterator(scratch::Directory()) ==
         std::filesystem::directory_iterator();
}

void CheckRefusal(std::string_view text, const ScriptError& error) {
  const int lines = LineCount(text);
  if (error.line < 1 || error.line > std::max(lines, 1)) {
    Fail("bad line " + std::to_string(error.line) + " of a script of " + std::to_string(lines) +
         " lines");
  }
  if (error.message.empty()) Fail("no message for bad line " + std::to_string(error.line));

  // The line named is the first bad one: the lines above it pass, and it fails on its own.
  const std::size_t start = LineStart(text, error.line);
  ScriptError ignored;
  if (!ParseScript(text.substr(0, start), ignored)) {
    Fail("the lines above bad line " + std::to_string(error.line) + " do not pass");
  }
  const std::size_t end = text.find('\n', start);
  ScriptError alone;
  if (ParseScript(text.substr(start, end == std::string_view::npos ? end : end - start), alone) ||
      alone.line != 1) {
    Fail("line " + std::to_string(error.line) + " passes on its own");
  }

  std::ostringstream out;
  std::ostringstream err;
  const int status = RunReplayScript(text, out, err);
  const std::string prefix = "kwoapp-replay: line " + std::to_string(error.line) + ": ";
  if (status != kReplayBadScript) Fail("a bad script ran with status " + std::to_string(status));
  if (!err.str().starts_with(prefix)) Fail("a bad script reported \"" + err.str() + "\"");
  if (!out.str().empty()) Fail("a bad script printed a screen");
  if (!ScratchEmpty()) Fail("a bad script left files behind");
}

void CheckRun(std::string_view text) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunReplayScript(text, out, err);
  if (status == kReplayScriptEnded) {
    if (err.str() != "kwoapp-replay: script ended\n") Fail("script end reported as " + err.str());
  } else if (status != 0) {
    Fail("a good script ended with status " + std::to_string(status) + ": " + err.str());
  }
  std::ifstream in("KWO.APP", std::ios::binary);
  if (in) {
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    const std::vector<std::string> lines = formcheck::CrLfLines(file);
    if (lines.size() != kFieldCount) Fail("KWO.APP of " + std::to_string(lines.size()) + " lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].ends_with("\r\n")) Fail("KWO.APP line " + std::to_string(i + 1) + " open");
      if (!lines[i].starts_with(FieldTable[i + 1].label)) {
        Fail("KWO.APP line " + std::to_string(i + 1) + " without its label");
      }
    }
  }
  ClearScratch();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch::Enter("kwo-fuzz-script-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ScriptError error;
  const std::optional<Script> script = ParseScript(text, error);
  if (!script) {
    CheckRefusal(text, error);
  } else if (WorthRunning(*script)) {
    CheckRun(text);
  }
  return 0;
}
