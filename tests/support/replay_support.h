// Running scripts through the replay runner inside the test process, and reading what it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

struct ReplayOutcome {
  int status = 0;
  std::string screen;  // what the runner prints: the final text screen
  std::string errors;  // what it writes to standard error
};

// Runs the script exactly as kwoapp-replay does, with dir (created if missing) as the current
// directory, so that KWO.APP, snapshots and traces land there.
ReplayOutcome RunReplay(std::string_view script, const std::filesystem::path& dir);

// A palette PNG snapshot: one value per pixel and the palette, as 6-bit components.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
IndexedImage ReadSnapshot(const std::filesystem::path& png);

std::vector<std::string> ReadLines(const std::filesystem::path& file);
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
// The names in a directory, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// Standard error of this process, into a file, for as long as the capture lives.
class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file);
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Ends the capture and returns what was written.
  std::string Finish();

 private:
  void Restore();
  std::filesystem::path file_;
  int saved_ = -1;
};

// An empty directory for one test, under the build tree.
std::filesystem::path FreshTestDir(std::string_view name);
