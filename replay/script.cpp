#include "replay/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "platform/cp437.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A line's text up to its comment: a blank and a '#' start a comment that runs to the end of the
// line. The search starts at `from`, so that a key named "#" ("key #") stays a key.
std::string_view WithoutComment(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + 1 < text.size(); ++at) {
    if (IsBlank(text[at]) && text[at + 1] == '#') return TrimBlanks(text.substr(0, at));
  }
  return TrimBlanks(text);
}

// A decimal number of digits only, within [0, max].
bool ParseNumber(std::string_view s, std::uint64_t max, std::uint64_t& value) {
  if (s.empty() || s.size() > 19) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && value <= max;
}

bool TwoDigits(std::string_view s, std::size_t at, int max, int& value) {
  if (at + 2 > s.size()) return false;
  const char a = s[at];
  const char b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return value <= max;
}

// HH:MM:SS.CC
bool ParseClock(std::string_view s, TimeOfDay& t) {
  return s.size() == 11 && s[2] == ':' && s[5] == ':' && s[8] == '.' &&
         TwoDigits(s, 0, 23, t.hour) && TwoDigits(s, 3, 59, t.minute) &&
         TwoDigits(s, 6, 59, t.second) && TwoDigits(s, 9, 99, t.hundredths);
}

// One line of a script, split into its word and its argument (its comment left out).
struct ScriptLine {
  std::string_view text;  // the whole line, without its end
  std::string_view word;
  std::string_view argument;
  bool hasArgument = false;
};

// A line's word and argument; `trimmed` is the line without its blanks around.
ScriptLine SplitLine(std::string_view text, std::string_view trimmed) {
  ScriptLine line;
  line.text = text;
  const std::size_t blank = trimmed.find_first_of(" \t");
  line.word = trimmed.substr(0, blank);
  line.hasArgument = blank != std::string_view::npos;
  // The argument starts after the blanks behind the command; a key's argument is at least its
  // first character, which may be '#'.
  const std::string_view rest = line.hasArgument ? trimmed.substr(blank) : std::string_view{};
  line.argument =
      line.word == "key" ? WithoutComment(TrimBlanks(rest), 1) : WithoutComment(rest, 0);
  return line;
}

// A command of the given line with nothing in it yet; its strings keep their room.
void ClearCommand(ScriptCommand& command, int line) {
  command.line = line;
  command.time = {};
  command.count = 0;
  command.keys.clear();
  command.mappable = false;
  command.file.clear();
}

enum class LineRead { kCommand, kNothing, kBad };

// type TEXT: the text is the rest of the line after exactly one blank, taken as it stands.
LineRead ReadType(const ScriptLine& line, ScriptCommand& command, std::uint64_t&,
                  std::string& error) {
  const std::size_t start = line.text.find("type") + 4;
  if (start >= line.text.size() || line.text[start] != ' ') {
    error = "type: missing text";
    return LineRead::kBad;
  }
  const std::string_view typed = line.text.substr(start + 1);
  command.kind = ScriptCommand::Kind::kType;
  command.keys.reserve(typed.size());
  for (std::size_t at = 0; at < typed.size();) {
    char32_t c = 0;
    DecodeUtf8(typed, at, c);
    // ASCII stands for itself; anything else for its code page 437 code.
    const int code = c < 0x80 ? static_cast<int>(c) : UnicodeToCp437(c);
    if (code < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      error = "type: character " + std::string(hex) + " has no code page 437 code";
      return LineRead::kBad;
    }
    command.keys += static_cast<char>(code);
  }
  // A type line of no text types nothing.
  return command.keys.empty() ? LineRead::kNothing : LineRead::kCommand;
}

// clock HH:MM:SS.CC
LineRead ReadClock(const ScriptLine& line, ScriptCommand& command, std::uint64_t&,
                   std::string& error) {
  if (!line.hasArgument || line.argument.empty()) {
    error = "clock: missing time";
    return LineRead::kBad;
  }
  command.kind = ScriptCommand::Kind::kClock;
  if (!ParseClock(line.argument, command.time)) {
    error = "clock: bad time \"" + std::string(line.argument) + "\", expected HH:MM:SS.CC";
    return LineRead::kBad;
  }
  return LineRead::kCommand;
}

// idle N: within what one line and the whole script may ask.
LineRead ReadIdle(const ScriptLine& line, ScriptCommand& command, std::uint64_t& idleTotal,
                  std::string& error) {
  if (!line.hasArgument || line.argument.empty()) {
    error = "idle: missing count";
    return LineRead::kBad;
  }
  std::uint64_t n = 0;
  if (!ParseNumber(line.argument, 0x7FFFFFFF, n)) {
    error = "idle: bad count \"" + std::string(line.argument) + "\"";
    return LineRead::kBad;
  }
  if (n > kMaxIdleLine) {
    error = "idle: " + std::to_string(n) + " polls is more than the " +
            std::to_string(kMaxIdleLine) + " one line may ask";
    return LineRead::kBad;
  }
  idleTotal += n;
  if (idleTotal > kMaxIdleScript) {
    error = "idle: the script's idle lines ask more than the " + std::to_string(kMaxIdleScript) +
            " polls a script may ask";
    return LineRead::kBad;
  }
  command.kind = ScriptCommand::Kind::kIdle;
  command.count = static_cast<std::uint32_t>(n);
  return LineRead::kCommand;
}

// key NAME
LineRead ReadKey(const ScriptLine& line, ScriptCommand& command, std::uint64_t&,
                 std::string& error) {
  if (!line.hasArgument || line.argument.empty()) {
    error = "key: missing key name";
    return LineRead::kBad;
  }
  command.kind = ScriptCommand::Kind::kKey;
  if (!KeyFromName(line.argument, command.keys, command.mappable)) {
    error = "key: bad key name \"" + std::string(line.argument) + "\"";
    return LineRead::kBad;
  }
  return LineRead::kCommand;
}

// snapshot FILE, trace FILE
LineRead ReadFileName(const ScriptLine& line, ScriptCommand& command, std::uint64_t&,
                      std::string& error) {
  if (!line.hasArgument || line.argument.empty()) {
    error = std::string(line.word) + ": missing file name";
    return LineRead::kBad;
  }
  command.kind =
      line.word == "snapshot" ? ScriptCommand::Kind::kSnapshot : ScriptCommand::Kind::kTrace;
  command.file = line.argument;
  return LineRead::kCommand;
}

// The script's words and what each reads from its line.
struct Word {
  std::string_view name;
  LineRead (*read)(const ScriptLine&, ScriptCommand&, std::uint64_t& idleTotal, std::string&);
};
constexpr std::array<Word, 6> kWords = {{
    {"type", ReadType},
    {"clock", ReadClock},
    {"idle", ReadIdle},
    {"key", ReadKey},
    {"snapshot", ReadFileName},
    {"trace", ReadFileName},
}};

}  // namespace

bool KeyFromName(std::string_view name, std::string& keys, bool& mappable) {
  mappable = false;
  if (name.size() == 1 && name[0] >= '!' && name[0] <= '~') {
    keys.assign(1, name[0]);
    return true;
  }
  for (const pollkey::NamedKey& k : pollkey::kNamedKeys) {
    if (k.name != name) continue;
    if (k.code != 0) {
      keys.assign(1, k.code);
    } else {
      keys = {'\0', static_cast<char>(k.scan)};
      mappable = pollkey::IsFunctionKeyScan(k.scan);
    }
    return true;
  }
  std::uint64_t n = 0;
  if (name.starts_with("code:")) {
    if (!ParseNumber(name.substr(5), 255, n)) return false;
    keys.assign(1, static_cast<char>(n));
    return true;
  }
  if (name.starts_with("scan:")) {
    if (!ParseNumber(name.substr(5), 255, n)) return false;
    keys = {'\0', static_cast<char>(n)};
    return true;
  }
  return false;
}

bool ScriptReader::Next(ScriptCommand& command, ScriptError& error) {
  auto fail = [&](std::string message) {
    error = {line_, std::move(message)};
    done_ = true;
    failed_ = true;
    return false;
  };
  // An empty text is one empty line; a last line feed starts no line of its own.
  while (!done_) {
    ++line_;
    const std::size_t end = rest_.find('\n');
    std::string_view text = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    done_ = rest_.empty();
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

    // The whole line must be UTF-8 before anything else is read from it.
    for (std::size_t at = 0; at < text.size();) {
      char32_t c = 0;
      if (!DecodeUtf8(text, at, c)) return fail("not UTF-8 text");
    }
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() == '#') continue;

    const ScriptLine line = SplitLine(text, trimmed);
    ClearCommand(command, line_);
    const auto known = std::find_if(kWords.begin(), kWords.end(),
                                    [&](const Word& w) { return w.name == line.word; });
    if (known == kWords.end()) {
      return fail("unknown command \"" + std::string(line.word) + "\"");
    }
    std::string message;
    switch (known->read(line, command, idleTotal_, message)) {
      case LineRead::kCommand:
        return true;
      case LineRead::kNothing:
        continue;
      case LineRead::kBad:
        return fail(std::move(message));
    }
  }
  return false;
}

void ScriptReader::Rewind() {
  rest_ = text_;
  line_ = 0;
  idleTotal_ = 0;
  done_ = false;
  failed_ = false;
}

std::optional<Script> ParseScript(std::string_view text, ScriptError& error) {
  Script script;
  ScriptReader reader(text);
  ScriptCommand command;
  while (reader.Next(command, error)) script.commands.push_back(command);
  if (reader.Failed()) return std::nullopt;
  return script;
}

bool CheckScript(std::string_view text, ScriptError& error) {
  ScriptReader reader(text);
  ScriptCommand command;
  while (reader.Next(command, error)) {
  }
  return !reader.Failed();
}
