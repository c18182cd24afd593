// The replay runner's trace: one line per display event, file event and key, from the trace line
// of the script on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "replay/output.h"

class ReplayTrace : public EventObserver {
 public:
  void OnModeChange(const Machine& m, DisplayMode mode) override;
  void OnPaletteEntry(int attribute, Rgb colour) override;
  void OnDacBlock(int first, int count, const std::uint8_t* triples) override;
  void OnTick() override { TraceLine("tick"); }
  void OnBeep() override { TraceLine("beep"); }
  void OnKeyDelivered(std::string_view keys) override;
  void OnFileCreate(std::string_view name) override;
  void OnFileWrite(std::size_t bytes) override;
  void OnFileClose() override { TraceLine("close"); }
  void OnFileFail(FileFailure failure) override;
  void OnEnd(int status) override;

  // Starts the trace in `file`; the trace being written, named again by its name or another,
  // goes on. Throws ReplayOutputError when the file cannot be opened.
  void OpenTrace(const std::string& file);
  // Writes out what the trace holds so far.
  void FlushTrace();
  // Flushes and closes the trace; throws ReplayOutputError when any of it could not be written.
  void FinishTrace();
  // The trace's file, which a snapshot may not empty.
  const ReplayOutput& TraceOutput() const { return trace_; }

 private:
  void TraceLine(std::string_view line);
  // Notes the first write error of the trace; from then on nothing more is traced.
  void CheckTrace();

  ReplayOutput trace_;
  std::string traceName_;
  std::string traceError_;
  std::string line_;  // the trace line being put together
};
