#include "replay/replay.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "app/kwoapp.h"
#include "frontend/terminal_text.h"
#include "platform/text_screen.h"
#include "tools/png_file.h"

namespace {

const char* ModeName(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::kText:
      return "text";
    case DisplayMode::kGraphics:
      return "graphics";
    case DisplayMode::kPicture:
      return "picture";
  }
  return "text";
}

void WriteScreenPng(const std::string& file, int width, int height, const std::uint8_t* pixels,
                    const Rgb* colours, int colourCount) {
  std::vector<PngColour> palette;
  for (int i = 0; i < colourCount; ++i) {
    palette.push_back(
        {Expand6To8(colours[i].red), Expand6To8(colours[i].green), Expand6To8(colours[i].blue)});
  }
  std::string error;
  if (!WritePalettePng(file, width, height, pixels, palette, error)) {
    throw ReplayOutputError{"cannot write " + file + ": " + error};
  }
}

void WriteTextSnapshot(const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << TextScreenCells(TheMachine());
  out.flush();
  if (!out) throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(errno)};
}

}  // namespace

void WriteSnapshot(const std::string& file) {
  const Machine& m = TheMachine();
  switch (m.mode) {
    case DisplayMode::kGraphics:
      WriteScreenPng(file, kGraphicsWidth, kGraphicsHeight, m.pixels.data(), m.palette.data(), 16);
      break;
    case DisplayMode::kPicture:
      WriteScreenPng(file, kPictureWidth, kPictureHeight, m.picture.data(), m.dac.data(), 256);
      break;
    case DisplayMode::kText:
      WriteTextSnapshot(file);
      break;
  }
}

std::string TextScreenAsUtf8() {
  return TextScreenTrimmed(TheMachine());
}

ReplayFrontend::ReplayFrontend(Script script) : script_(std::move(script)) {
  // Clock and trace lines ahead of the first key or idle take effect at the program's start, so
  // that the seeding reads the clock and a trace records the intro.
  std::vector<ScriptCommand> rest;
  bool beforeInput = true;
  for (ScriptCommand& c : script_.commands) {
    if (c.kind == ScriptCommand::Kind::kKey || c.kind == ScriptCommand::Kind::kType ||
        c.kind == ScriptCommand::Kind::kIdle) {
      beforeInput = false;
    }
    if (beforeInput && c.kind == ScriptCommand::Kind::kClock) {
      clock_ = c.time;
    } else if (beforeInput && c.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(c.file);
    } else {
      rest.push_back(std::move(c));
    }
  }
  script_.commands = std::move(rest);
}

void ReplayFrontend::OpenTrace(const std::string& file) {
  if (trace_.is_open()) {
    if (file == traceName_) return;
    trace_.close();
    CheckTrace();
  }
  trace_.open(file, std::ios::binary | std::ios::trunc);
  if (!trace_) throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(errno)};
  traceName_ = file;
}

void ReplayFrontend::CheckTrace() {
  // The first failure is the one reported; a trace that failed is written no more.
  if (trace_.fail() && traceError_.empty()) {
    traceError_ = "cannot write " + traceName_ + ": " + std::strerror(errno ? errno : EIO);
  }
  if (!traceError_.empty()) trace_.close();
}

void ReplayFrontend::FinishTrace() {
  CheckTrace();
  if (trace_.is_open()) {
    errno = 0;
    trace_.close();
    CheckTrace();
  }
  if (!traceError_.empty()) throw ReplayOutputError{traceError_};
}

void ReplayFrontend::RunNonInputCommands() {
  while (next_ < script_.commands.size()) {
    const ScriptCommand& c = script_.commands[next_];
    if (c.kind == ScriptCommand::Kind::kClock) {
      clock_ = c.time;
    } else if (c.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(c.file);
    } else if (c.kind == ScriptCommand::Kind::kSnapshot) {
      WriteSnapshot(c.file);
    } else {
      return;
    }
    ++next_;
  }
}

ProgramTime ReplayFrontend::Wait(const Machine&, const DisplayChanges&, const WaitRequest& wait) {
  if (wait.poll) {
    // A key wait is a run of polls that find nothing, up to the one that finds a key.
    do {
      BeforePoll();
    } while (wait.untilKey && !KeyWaiting());
  }
  return wait.untilKey ? wait.from : wait.until;
}

void ReplayFrontend::ReportError(std::string_view line) {
  std::cerr << line << std::endl;
}

void ReplayFrontend::BeforePoll() {
  if (idleLeft_ > 0) {
    --idleLeft_;
    return;
  }
  RunNonInputCommands();
  if (KeyWaiting()) return;
  for (;;) {
    if (next_ >= script_.commands.size()) throw ScriptEnded{};
    const ScriptCommand& c = script_.commands[next_];
    if (c.kind == ScriptCommand::Kind::kType) {
      // One typed character a poll, as if each were a key line of its own.
      if (c.keys.empty()) {
        ++next_;
        RunNonInputCommands();
        continue;
      }
      PushKey(c.keys.substr(typed_, 1), false);
      if (++typed_ == c.keys.size()) {
        typed_ = 0;
        ++next_;
      }
      return;
    }
    ++next_;
    if (c.kind == ScriptCommand::Kind::kIdle) {
      if (c.count > 0) {
        idleLeft_ = c.count - 1;
        return;
      }
      RunNonInputCommands();
      continue;
    }
    // A key the keyboard drops (the character 253) leaves this poll empty, as on the PC.
    PushKey(c.keys, c.mappable);
    return;
  }
}

void ReplayFrontend::TraceLine(std::string_view line) {
  if (!trace_.is_open()) return;
  trace_ << line << '\n';
  CheckTrace();
}

void ReplayFrontend::OnModeChange(const Machine&, DisplayMode mode) {
  TraceLine(std::string("mode ") + ModeName(mode));
}

void ReplayFrontend::OnPaletteEntry(int attribute, Rgb colour) {
  if (!trace_.is_open()) return;
  trace_ << "palette " << attribute << ' ' << int{colour.red} << ' ' << int{colour.green} << ' '
         << int{colour.blue} << '\n';
  CheckTrace();
}

void ReplayFrontend::OnDacBlock(int first, int count, const std::uint8_t* triples) {
  if (!trace_.is_open()) return;
  std::string line = "dac " + std::to_string(first) + ' ' + std::to_string(count);
  for (int i = 0; i < 3 * count; ++i) {
    line += ' ';
    line += std::to_string(triples[i] & 63);
  }
  TraceLine(line);
}

void ReplayFrontend::OnKeyDelivered(std::string_view keys) {
  if (!trace_.is_open()) return;
  std::string line = "key";
  for (const char c : keys) line += ' ' + std::to_string(static_cast<std::uint8_t>(c));
  TraceLine(line);
}

void ReplayFrontend::OnFileCreate(std::string_view name) {
  TraceLine("create " + std::string(name));
}

void ReplayFrontend::OnFileWrite(std::size_t bytes) {
  TraceLine("write " + std::to_string(bytes));
}

void ReplayFrontend::OnFileFail(FileFailure failure) {
  TraceLine(std::string("fail ") + FileFailureMessage(failure));
}

void ReplayFrontend::OnEnd(int status) {
  TraceLine("end " + std::to_string(status));
  if (trace_.is_open()) {
    trace_.flush();
    CheckTrace();
  }
}

int RunReplayScript(std::string_view scriptText, std::ostream& out, std::ostream& err) {
  ScriptError error;
  std::optional<Script> script = ParseScript(scriptText, error);
  if (!script) {
    err << "kwoapp-replay: line " << error.line << ": " << error.message << '\n';
    return kReplayBadScript;
  }
  try {
    ReplayFrontend frontend(std::move(*script));
    int status = 0;
    try {
      status = RunProgram(frontend);
    } catch (const ScriptEnded&) {
      // A trace that could not be written is the first thing to report.
      frontend.FinishTrace();
      throw;
    }
    frontend.FinishTrace();
    out << TextScreenAsUtf8();
    out.flush();
    return status;
  } catch (const ScriptEnded&) {
    err << "kwoapp-replay: script ended\n";
    return kReplayScriptEnded;
  } catch (const ReplayOutputError& e) {
    err << "kwoapp-replay: " << e.message << '\n';
    return kReplayBadScript;
  }
}
