/*
 * Runs replay scripts inside the test process and gives tests the files around them: fresh
 * directories, snapshots, whole files and captured standard error. RunReplay moves the whole
 * process into the test's directory for the run, so relative paths used by other threads would
 * shift meanwhile. StderrCapture works on descriptor 2 itself and so also catches output that
 * bypasses the C++ streams.
 */
#include "tests/support/replay_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "png/png_file.h"
#include "replay/replay.h"

ReplayOutcome RunReplay(std::string_view script, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream out;
  std::ostringstream err;
  ReplayOutcome outcome;
  outcome.status = RunReplayScript(script, out, err);
  // The directory may be gone (a test removes it under the program); go back all the same.
  std::error_code ignored;
  std::filesystem::current_path(before, ignored);
  outcome.screen = out.str();
  outcome.errors = err.str();
  return outcome;
}

// Reads an 8-bit palette PNG as it is: the indexes untouched, the palette beside them.
IndexedImage ReadSnapshot(const std::filesystem::path& file) {
  PalettePng png;
  std::string error;
  if (!ReadPalettePng(file.string(), png, error)) {
    throw std::runtime_error("cannot read snapshot " + file.string() + ": " + error);
  }
  IndexedImage result;
  result.width = png.width;
  result.height = png.height;
  result.pixels = std::move(png.indexes);
  // Back from 8 to 6 bits: the top six bits are the component.
  for (const PngColour& c : png.palette) {
    // For example, 255 becomes 63 and 170 becomes 42.
    result.palette.push_back({static_cast<std::uint8_t>(c.red >> 2),
                              static_cast<std::uint8_t>(c.green >> 2),
                              static_cast<std::uint8_t>(c.blue >> 2)});
  }
  return result;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  // Binary mode keeps a carriage return at the end of a line. A last line without a newline still
  // counts, and a file that cannot be opened gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path FreshTestDir(std::string_view name) {
  // The process id keeps tests running in parallel processes apart. Within one process the same
  // name gives the same directory, emptied again.
  const std::filesystem::path dir = std::filesystem::path(KWO_BINARY_DIR) / "test-output" /
                                    (std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting is what lets tests compare the list.
  std::sort(names.begin(), names.end());
  return names;
}

StderrCapture::StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
  // Text still buffered from before belongs to the old standard error, so it must leave before
  // descriptor 2 changes.
  std::fflush(stderr);
  saved_ = ::dup(2);
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ::dup2(fd, 2);
  ::close(fd);
}

std::string StderrCapture::Finish() {
  // Restoring first also flushes, so the file is complete when it is read.
  Restore();
  return ReadBytes(file_);
}

void StderrCapture::Restore() {
  // After Finish the destructor comes here again; the -1 makes that second call do nothing.
  if (saved_ < 0) return;
  // Both buffers must empty while descriptor 2 still points at the file, or the captured text
  // would end up on the real standard error.
  std::cerr.flush();
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
}
