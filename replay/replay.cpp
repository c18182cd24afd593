#include "replay/replay.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include "app/kwoapp.h"
#include "kit/terminal_text.h"

std::string TextScreenAsUtf8() {
  return TextScreenTrimmed(TheMachine());
}

ReplayHost::ReplayHost(Script script)
    : source_(std::make_unique<ScriptCommands>(std::move(script))) {
  TakeStartCommands();
}

ReplayHost::ReplayHost(std::string_view checkedText)
    : source_(std::make_unique<ScriptReader>(checkedText)) {
  TakeStartCommands();
}

void ReplayHost::TakeStartCommands() {
  // Clock and trace lines ahead of the first key or idle take effect at the program's start, so
  // that the seeding reads the clock and a trace records the intro. The script then runs from its
  // top, leaving them out.
  ScriptCommand command;
  for (std::size_t i = 0; source_->Next(command); ++i) {
    if (command.kind == ScriptCommand::Kind::kKey || command.kind == ScriptCommand::Kind::kType ||
        command.kind == ScriptCommand::Kind::kIdle) {
      break;
    }
    if (command.kind == ScriptCommand::Kind::kClock) {
      clock_ = command.time;
    } else if (command.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(command.file);
    }
    startCount_ = i + 1;
  }
  source_->Rewind();
}

bool ReplayHost::Peek() {
  while (!haveCurrent_) {
    const std::size_t index = next_;
    if (!source_->Next(current_)) return false;
    ++next_;
    // Taken at the start already.
    const bool taken = index < startCount_ && (current_.kind == ScriptCommand::Kind::kClock ||
                                               current_.kind == ScriptCommand::Kind::kTrace);
    haveCurrent_ = !taken;
  }
  return true;
}

void ReplayHost::Advance() {
  haveCurrent_ = false;
}

void ReplayHost::Snapshot(const std::string& file) {
  if (TraceOutput().IsOpen()) FlushTrace();
  WriteSnapshot(file, &TraceOutput());
}

void ReplayHost::RunNonInputCommands() {
  while (Peek()) {
    const ScriptCommand& c = current_;
    if (c.kind == ScriptCommand::Kind::kClock) {
      clock_ = c.time;
    } else if (c.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(c.file);
    } else if (c.kind == ScriptCommand::Kind::kSnapshot) {
      Snapshot(c.file);
    } else {
      return;
    }
    Advance();
  }
}

void ReplayHost::RunCommandsAfterEnd() {
  for (; Peek(); Advance()) {
    if (current_.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(current_.file);
    } else if (current_.kind == ScriptCommand::Kind::kSnapshot) {
      Snapshot(current_.file);
    }
  }
}

ProgramTime ReplayHost::Wait(const Machine&, const DisplayChanges&, const WaitRequest& wait) {
  if (wait.poll) {
    // A key wait is a run of polls that find nothing, up to the one that finds a key.
    do {
      BeforePoll();
    } while (wait.untilKey && !KeyWaiting());
  }
  return wait.untilKey ? wait.from : wait.until;
}

void ReplayHost::ReportError(std::string_view line) {
  std::cerr << line << std::endl;
}

void ReplayHost::BeforePoll() {
  if (idleLeft_ > 0) {
    --idleLeft_;
    return;
  }
  RunNonInputCommands();
  if (KeyWaiting()) return;
  for (;;) {
    if (!Peek()) throw ScriptEnded{};
    const ScriptCommand& c = current_;
    if (c.kind == ScriptCommand::Kind::kType) {
      if (c.keys.empty()) {
        Advance();
        RunNonInputCommands();
        continue;
      }
      // One typed character a poll, as if each were a key line of its own.
      PushKey(std::string_view(c.keys).substr(typed_, 1), false);
      if (++typed_ == c.keys.size()) {
        typed_ = 0;
        Advance();
      }
      return;
    }
    if (c.kind == ScriptCommand::Kind::kIdle) {
      const std::uint32_t count = c.count;
      Advance();
      if (count > 0) {
        idleLeft_ = count - 1;
        return;
      }
      RunNonInputCommands();
      continue;
    }
    // A key the keyboard drops (the character 253) leaves this poll empty, as on the PC.
    const bool mappable = c.mappable;
    Advance();
    PushKey(c.keys, mappable);
    return;
  }
}

int RunReplayScript(std::string_view scriptText, std::ostream& out, std::ostream& err) {
  // Every line is read before anything runs; the run then reads the text again, a command at a
  // time.
  ScriptError error;
  if (!CheckScript(scriptText, error)) {
    err << "kwoapp-replay: line " << error.line << ": " << error.message << '\n';
    return kReplayBadScript;
  }
  try {
    ReplayHost host(scriptText);
    int status = 0;
    try {
      status = RunProgram(host);
    } catch (const ScriptEnded&) {
      // A trace that could not be written is the first thing to report.
      host.FinishTrace();
      throw;
    }
    host.RunCommandsAfterEnd();
    host.FinishTrace();
    errno = 0;
    out << TextScreenAsUtf8();
    out.flush();
    if (!out) {
      err << "kwoapp-replay: cannot write the final screen: " << std::strerror(errno ? errno : EIO)
          << '\n';
      return kReplayBadScript;
    }
    return status;
  } catch (const ScriptEnded&) {
    err << "kwoapp-replay: script ended\n";
    return kReplayScriptEnded;
  } catch (const ReplayOutputError& e) {
    err << "kwoapp-replay: " << e.message << '\n';
    return kReplayBadScript;
  }
}
