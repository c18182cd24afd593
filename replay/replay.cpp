#include "replay/replay.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"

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

// libpng's errors end in a long jump back to WritePngImage, without a word of their own: the
// runner's message says what failed.
void PngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back to here.
bool WritePngImage(png_structp png, png_infop info, std::FILE* out, int width, int height,
                   std::vector<png_color>& plte, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

void WritePalettePng(const std::string& file, int width, int height, const std::uint8_t* pixels,
                     const Rgb* colours, int colourCount) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(errno)};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(out);
    throw ReplayOutputError{"cannot write " + file + ": out of memory"};
  }
  std::vector<png_color> plte(static_cast<std::size_t>(colourCount));
  for (int i = 0; i < colourCount; ++i) {
    plte[i] = {Expand6To8(colours[i].red), Expand6To8(colours[i].green),
               Expand6To8(colours[i].blue)};
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(pixels + static_cast<std::ptrdiff_t>(y) * width);
  }
  errno = 0;
  bool failed = !WritePngImage(png, info, out, width, height, plte, rows);
  int error = failed ? errno : 0;
  png_destroy_write_struct(&png, &info);
  if (std::fclose(out) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (failed) {
    throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(error ? error : EIO)};
  }
}

void WriteTextSnapshot(const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const Machine& m = TheMachine();
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column) {
      AppendUtf8(line, Cp437ToUnicode(m.text[row * kTextColumns + column].character));
    }
    out << line << '\n';
  }
  out.flush();
  if (!out) throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(errno)};
}

}  // namespace

void WriteSnapshot(const std::string& file) {
  const Machine& m = TheMachine();
  switch (m.mode) {
    case DisplayMode::kGraphics:
      WritePalettePng(file, kGraphicsWidth, kGraphicsHeight, m.pixels.data(), m.palette.data(), 16);
      break;
    case DisplayMode::kPicture:
      WritePalettePng(file, kPictureWidth, kPictureHeight, m.picture.data(), m.dac.data(), 256);
      break;
    case DisplayMode::kText:
      WriteTextSnapshot(file);
      break;
  }
}

std::string TextScreenAsUtf8() {
  const Machine& m = TheMachine();
  std::vector<std::string> rows;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column) {
      AppendUtf8(line, Cp437ToUnicode(m.text[row * kTextColumns + column].character));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(std::move(line));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string screen;
  for (const std::string& row : rows) screen += row + '\n';
  return screen;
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

void ReplayFrontend::OnModeChange(DisplayMode mode) {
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
