#include "replay/script.h"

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

}  // namespace

bool KeyFromName(std::string_view name, std::string& keys, bool& mappable) {
  mappable = false;
  if (name.size() == 1 && name[0] >= '!' && name[0] <= '~') {
    keys.assign(1, name[0]);
    return true;
  }
  for (const pckey::NamedKey& k : pckey::kNamedKeys) {
    if (k.name != name) continue;
    if (k.code != 0) {
      keys.assign(1, k.code);
    } else {
      keys = {'\0', static_cast<char>(k.scan)};
      mappable = pckey::IsFunctionKeyScan(k.scan);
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
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    done_ = rest_.empty();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The whole line must be UTF-8 before anything else is read from it.
    for (std::size_t at = 0; at < line.size();) {
      char32_t c = 0;
      if (!DecodeUtf8(line, at, c)) return fail("not UTF-8 text");
    }
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;

    const std::size_t blank = trimmed.find_first_of(" \t");
    const std::string_view word = trimmed.substr(0, blank);
    const bool hasArgument = blank != std::string_view::npos;
    // The argument starts after the blanks behind the command; a key's argument is at least its
    // first character, which may be '#'.
    const std::string_view rest = hasArgument ? trimmed.substr(blank) : std::string_view{};
    const std::string_view argument =
        word == "key" ? WithoutComment(TrimBlanks(rest), 1) : WithoutComment(rest, 0);

    command.line = line_;
    command.time = {};
    command.count = 0;
    command.keys.clear();
    command.mappable = false;
    command.file.clear();
    if (word == "type") {
      // The text is the rest of the line after exactly one blank, taken as it stands.
      const std::size_t start = line.find("type") + 4;
      if (start >= line.size() || line[start] != ' ') return fail("type: missing text");
      const std::string_view typed = line.substr(start + 1);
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
          return fail("type: character " + std::string(hex) + " has no code page 437 code");
        }
        command.keys += static_cast<char>(code);
      }
      // A type line of no text types nothing.
      if (command.keys.empty()) continue;
      return true;
    }
    if (word == "clock") {
      if (!hasArgument || argument.empty()) return fail("clock: missing time");
      command.kind = ScriptCommand::Kind::kClock;
      if (!ParseClock(argument, command.time)) {
        return fail("clock: bad time \"" + std::string(argument) + "\", expected HH:MM:SS.CC");
      }
    } else if (word == "idle") {
      if (!hasArgument || argument.empty()) return fail("idle: missing count");
      std::uint64_t n = 0;
      if (!ParseNumber(argument, 0x7FFFFFFF, n)) {
        return fail("idle: bad count \"" + std::string(argument) + "\"");
      }
      if (n > kMaxIdleLine) {
        return fail("idle: " + std::to_string(n) + " polls is more than the " +
                    std::to_string(kMaxIdleLine) + " one line may ask");
      }
      idleTotal_ += n;
      if (idleTotal_ > kMaxIdleScript) {
        return fail("idle: the script's idle lines ask more than the " +
                    std::to_string(kMaxIdleScript) + " polls a script may ask");
      }
      command.kind = ScriptCommand::Kind::kIdle;
      command.count = static_cast<std::uint32_t>(n);
    } else if (word == "key") {
      if (!hasArgument || argument.empty()) return fail("key: missing key name");
      command.kind = ScriptCommand::Kind::kKey;
      if (!KeyFromName(argument, command.keys, command.mappable)) {
        return fail("key: bad key name \"" + std::string(argument) + "\"");
      }
    } else if (word == "snapshot" || word == "trace") {
      if (!hasArgument || argument.empty()) return fail(std::string(word) + ": missing file name");
      command.kind =
          word == "snapshot" ? ScriptCommand::Kind::kSnapshot : ScriptCommand::Kind::kTrace;
      command.file = argument;
    } else {
      return fail("unknown command \"" + std::string(word) + "\"");
    }
    return true;
  }
  return false;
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
