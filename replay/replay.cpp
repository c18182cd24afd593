#include "replay/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "app/kwoapp.h"
#include "frontend/terminal_text.h"
#include "platform/text_screen.h"
#include "png/png_file.h"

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

// Opens a snapshot file, or throws the reason it cannot be written.
void OpenSnapshot(ReplayOutput& out, const std::string& file, const ReplayOutput* trace) {
  if (!out.Open(file, trace)) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

void WriteScreenPng(const std::string& file, int width, int height, const std::uint8_t* pixels,
                    const Rgb* colours, int colourCount, const ReplayOutput* trace) {
  std::vector<PngColour> palette;
  for (int i = 0; i < colourCount; ++i) {
    palette.push_back(
        {Expand6To8(colours[i].red), Expand6To8(colours[i].green), Expand6To8(colours[i].blue)});
  }
  ReplayOutput out;
  OpenSnapshot(out, file, trace);
  // The stream owns a duplicate, so that the file's own handle is closed and checked as usual.
  const int fd = ::fcntl(out.Descriptor(), F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(error)};
  }
  std::string error;
  bool ok = WritePalettePng(stream, width, height, pixels, palette, error);
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) throw ReplayOutputError{"cannot write " + file + ": " + error};
  if (!out.Close()) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

void WriteTextSnapshot(const std::string& file, const ReplayOutput* trace) {
  ReplayOutput out;
  OpenSnapshot(out, file, trace);
  out.Write(TextScreenCells(TheMachine()));
  if (!out.Close()) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr std::size_t kOutputBuffer = 64 * 1024;

// Whether `file` is the file the program saves its answers to, KWO.APP in the current directory,
// by that name or by another name or link of it.
bool NamesTheApplicationFile(const std::string& file) {
  static constexpr const char* kApplicationFile = "KWO.APP";
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  struct stat here {};
  struct stat there {};
  if (file.substr(slash == std::string::npos ? 0 : slash + 1) == kApplicationFile &&
      ::stat(folder.c_str(), &there) == 0 && ::stat(".", &here) == 0 && SameFile(here, there)) {
    return true;
  }
  return ::stat(file.c_str(), &there) == 0 && ::stat(kApplicationFile, &here) == 0 &&
         SameFile(here, there);
}

}  // namespace

ReplayOutput::~ReplayOutput() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReplayOutput::Open(const std::string& file, const ReplayOutput* busy) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  error_ = 0;
  noReader_ = false;
  written_ = false;
  saved_ = false;
  throughOut_ = false;
  buffer_.clear();
  // The program's own file is the program's: a trace or snapshot there would cut it or be cut.
  if (NamesTheApplicationFile(file)) {
    error_ = EEXIST;
    saved_ = true;
    return false;
  }
  // Without waiting: a FIFO that nothing reads fails at once (ENXIO) instead of hanging.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    struct stat st {};
    noReader_ = error_ == ENXIO && ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return false;
  }
  struct stat st {};
  struct stat standardOutput {};
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  const bool isStandardOutput = S_ISREG(st.st_mode) &&
                                ::fstat(STDOUT_FILENO, &standardOutput) == 0 &&
                                SameFile(st, standardOutput);
  if (S_ISREG(st.st_mode) && !isStandardOutput && busy != nullptr && busy->IsOpen() &&
      !busy->throughOut_ && busy->device_ == st.st_dev && busy->inode_ == st.st_ino) {
    // Emptying it would cut the trace under itself: refused, the trace kept as written so far.
    ::close(fd);
    error_ = EEXIST;
    written_ = true;
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  throughOut_ = isStandardOutput;
  if (isStandardOutput) {
    // The file standard output writes (a trace to /dev/stdout with the output in a file): written
    // where standard output stands, so that the final screen follows it instead of overwriting it.
    ::close(fd);
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
  } else if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  // Writes may wait for a reader that is there, as any writer's do.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool ReplayOutput::Writes(const std::string& file) const {
  struct stat st {};
  return fd_ >= 0 && ::stat(file.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

std::string ReplayOutput::Error() const {
  if (noReader_) return "nothing reads from it";
  if (written_) return "the trace is written to it";
  if (saved_) return "the program saves its answers to it";
  return std::strerror(error_ != 0 ? error_ : EIO);
}

bool ReplayOutput::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return error_ == 0;
}

void ReplayOutput::Write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  if (buffer_.size() + bytes.size() > kOutputBuffer) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (bytes.size() > kOutputBuffer) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

bool ReplayOutput::Flush() {
  if (fd_ >= 0 && !buffer_.empty()) WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_ == 0;
}

bool ReplayOutput::Close() {
  if (fd_ < 0) return error_ == 0;
  Flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

void WriteSnapshot(const std::string& file, const ReplayOutput* trace) {
  const Machine& m = TheMachine();
  switch (m.mode) {
    case DisplayMode::kGraphics:
      WriteScreenPng(file, kGraphicsWidth, kGraphicsHeight, m.pixels.data(), m.palette.data(), 16,
                     trace);
      break;
    case DisplayMode::kPicture:
      WriteScreenPng(file, kPictureWidth, kPictureHeight, m.picture.data(), m.dac.data(), 256,
                     trace);
      break;
    case DisplayMode::kText:
      WriteTextSnapshot(file, trace);
      break;
  }
}

std::string TextScreenAsUtf8() {
  return TextScreenTrimmed(TheMachine());
}

ReplayFrontend::ReplayFrontend(Script script) : script_(std::move(script)) {
  TakeStartCommands();
}

ReplayFrontend::ReplayFrontend(std::string_view checkedText)
    : reader_(std::in_place, checkedText), text_(checkedText) {
  TakeStartCommands();
}

void ReplayFrontend::TakeStartCommands() {
  // Clock and trace lines ahead of the first key or idle take effect at the program's start, so
  // that the seeding reads the clock and a trace records the intro. A reader of its own finds
  // them; the script then runs from its top, leaving them out.
  std::optional<ScriptReader> ahead;
  if (reader_) ahead.emplace(text_);
  ScriptCommand c;
  ScriptError ignored;
  for (std::size_t i = 0;; ++i) {
    if (ahead ? !ahead->Next(c, ignored) : i >= script_.commands.size()) break;
    const ScriptCommand& command = ahead ? c : script_.commands[i];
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
}

bool ReplayFrontend::Peek() {
  while (!haveCurrent_) {
    const std::size_t index = next_;
    if (reader_) {
      ScriptError ignored;
      if (!reader_->Next(current_, ignored)) return false;
    } else {
      if (next_ >= script_.commands.size()) return false;
      current_ = script_.commands[next_];
    }
    ++next_;
    // Taken at the start already.
    const bool taken = index < startCount_ && (current_.kind == ScriptCommand::Kind::kClock ||
                                               current_.kind == ScriptCommand::Kind::kTrace);
    haveCurrent_ = !taken;
  }
  return true;
}

void ReplayFrontend::Advance() {
  haveCurrent_ = false;
}

void ReplayFrontend::OpenTrace(const std::string& file) {
  if (trace_.IsOpen()) {
    // The trace being written, by its name or another, goes on.
    if (file == traceName_ || trace_.Writes(file)) return;
    trace_.Close();
    CheckTrace();
  }
  if (!trace_.Open(file)) throw ReplayOutputError{"cannot write " + file + ": " + trace_.Error()};
  traceName_ = file;
}

void ReplayFrontend::CheckTrace() {
  // The first failure is the one reported; a trace that failed is written no more.
  if (trace_.Failed() && traceError_.empty()) {
    traceError_ = "cannot write " + traceName_ + ": " + trace_.Error();
  }
  if (!traceError_.empty()) trace_.Close();
}

void ReplayFrontend::FlushTrace() {
  trace_.Flush();
  CheckTrace();
}

void ReplayFrontend::FinishTrace() {
  trace_.Close();
  CheckTrace();
  if (!traceError_.empty()) throw ReplayOutputError{traceError_};
}

void ReplayFrontend::RunNonInputCommands() {
  while (Peek()) {
    const ScriptCommand& c = current_;
    if (c.kind == ScriptCommand::Kind::kClock) {
      clock_ = c.time;
    } else if (c.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(c.file);
    } else if (c.kind == ScriptCommand::Kind::kSnapshot) {
      // What was traced up to here goes out first, should both go to one place.
      if (trace_.IsOpen()) FlushTrace();
      WriteSnapshot(c.file, &trace_);
    } else {
      return;
    }
    Advance();
  }
}

void ReplayFrontend::RunCommandsAfterEnd() {
  for (; Peek(); Advance()) {
    if (current_.kind == ScriptCommand::Kind::kTrace) {
      OpenTrace(current_.file);
    } else if (current_.kind == ScriptCommand::Kind::kSnapshot) {
      if (trace_.IsOpen()) FlushTrace();
      WriteSnapshot(current_.file, &trace_);
    }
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

void ReplayFrontend::TraceLine(std::string_view line) {
  if (!trace_.IsOpen()) return;
  trace_.Write(line);
  trace_.Write("\n");
  CheckTrace();
}

void ReplayFrontend::OnModeChange(const Machine&, DisplayMode mode) {
  TraceLine(std::string("mode ") + ModeName(mode));
}

void ReplayFrontend::OnPaletteEntry(int attribute, Rgb colour) {
  if (!trace_.IsOpen()) return;
  line_ = "palette " + std::to_string(attribute);
  for (const int c : {int{colour.red}, int{colour.green}, int{colour.blue}}) {
    line_ += ' ';
    line_ += std::to_string(c);
  }
  TraceLine(line_);
}

void ReplayFrontend::OnDacBlock(int first, int count, const std::uint8_t* triples) {
  if (!trace_.IsOpen()) return;
  line_ = "dac " + std::to_string(first) + ' ' + std::to_string(count);
  for (int i = 0; i < 3 * count; ++i) {
    line_ += ' ';
    line_ += std::to_string(triples[i] & 63);
  }
  TraceLine(line_);
}

void ReplayFrontend::OnKeyDelivered(std::string_view keys) {
  if (!trace_.IsOpen()) return;
  line_ = "key";
  for (const char c : keys) {
    line_ += ' ';
    line_ += std::to_string(static_cast<std::uint8_t>(c));
  }
  TraceLine(line_);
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
  if (trace_.IsOpen()) FlushTrace();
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
    ReplayFrontend frontend(scriptText);
    int status = 0;
    try {
      status = RunProgram(frontend);
    } catch (const ScriptEnded&) {
      // A trace that could not be written is the first thing to report.
      frontend.FinishTrace();
      throw;
    }
    frontend.RunCommandsAfterEnd();
    frontend.FinishTrace();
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
