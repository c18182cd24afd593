/*
 * Turns the machine's events into text lines, a keyword followed by decimal numbers or a name, and
 * appends them to one output file. The handlers build a line and pass it to TraceLine, which drops
 * it when no trace is open and checks for errors after writing. A write error does not interrupt
 * the run: CheckTrace stores it and closes the file, and FinishTrace throws it at the end.
 */
#include "replay/trace.h"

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

}  // namespace

void ReplayTrace::OpenTrace(const std::string& file) {
  if (trace_.IsOpen()) {
    // The trace being written, by its name or another, goes on.
    if (file == traceName_ || trace_.Writes(file)) return;
    trace_.Close();
    // Runs before traceName_ is replaced, so a failure of the previous file is noted under that
    // file's name.
    CheckTrace();
  }
  if (!trace_.Open(file)) throw ReplayOutputError{"cannot write " + file + ": " + trace_.Error()};
  traceName_ = file;
}

void ReplayTrace::CheckTrace() {
  // The first failure is the one reported; a trace that failed is written no more.
  if (trace_.Failed() && traceError_.empty()) {
    traceError_ = "cannot write " + traceName_ + ": " + trace_.Error();
  }
  if (!traceError_.empty()) trace_.Close();
}

void ReplayTrace::FlushTrace() {
  trace_.Flush();
  CheckTrace();
}

void ReplayTrace::FinishTrace() {
  // Closing comes before the check so that an error in the last writes is still caught.
  trace_.Close();
  CheckTrace();
  if (!traceError_.empty()) throw ReplayOutputError{traceError_};
}

void ReplayTrace::TraceLine(std::string_view line) {
  if (!trace_.IsOpen()) return;
  trace_.Write(line);
  trace_.Write("\n");
  CheckTrace();
}

void ReplayTrace::OnModeChange(const Machine&, DisplayMode mode) {
  TraceLine(std::string("mode ") + ModeName(mode));
}

void ReplayTrace::OnPaletteEntry(int attribute, Rgb colour) {
  if (!trace_.IsOpen()) return;
  line_ = "palette " + std::to_string(attribute);
  for (const int c : {int{colour.red}, int{colour.green}, int{colour.blue}}) {
    line_ += ' ';
    line_ += std::to_string(c);
  }
  TraceLine(line_);
}

void ReplayTrace::OnDacBlock(int first, int count, const std::uint8_t* triples) {
  if (!trace_.IsOpen()) return;
  line_ = "dac " + std::to_string(first) + ' ' + std::to_string(count);
  // Reads 3 * count bytes, so the caller must supply that many. Only the low six bits of each are
  // traced: 69 appears as 5.
  for (int i = 0; i < 3 * count; ++i) {
    line_ += ' ';
    line_ += std::to_string(triples[i] & 63);
  }
  TraceLine(line_);
}

void ReplayTrace::OnKeyDelivered(std::string_view keys) {
  if (!trace_.IsOpen()) return;
  line_ = "key";
  for (const char c : keys) {
    line_ += ' ';
    // Through the unsigned type, codes above 127 stay positive where char is signed: 0xCF gives
    // 207, not -49.
    line_ += std::to_string(static_cast<std::uint8_t>(c));
  }
  TraceLine(line_);
}

void ReplayTrace::OnFileCreate(std::string_view name) {
  TraceLine("create " + std::string(name));
}

void ReplayTrace::OnFileWrite(std::size_t bytes) {
  TraceLine("write " + std::to_string(bytes));
}

void ReplayTrace::OnFileFail(FileFailure failure) {
  TraceLine(std::string("fail ") + FileFailureMessage(failure));
}

void ReplayTrace::OnEnd(int status) {
  TraceLine("end " + std::to_string(status));
  // Only flushes; the file stays open until FinishTrace or another OpenTrace closes it, unless a
  // write error does.
  if (trace_.IsOpen()) FlushTrace();
}
