// The replay runner's output files (snapshots and traces): opened without waiting, buffered,
// every write and the close checked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// Thrown when a snapshot or trace file cannot be written.
struct ReplayOutputError {
  std::string message;
};

// A snapshot or trace file open for writing, with a buffer of its own. Opening never waits (a
// FIFO that nothing reads is refused); the file standard output already writes is written
// through standard output, after what it holds, instead of being emptied.
class ReplayOutput {
 public:
  ReplayOutput() = default;
  ReplayOutput(const ReplayOutput&) = delete;
  ReplayOutput& operator=(const ReplayOutput&) = delete;
  ~ReplayOutput();

  // Opens (creates or empties) the file; false with the reason in Error() when it cannot. A file
  // that `busy` writes (the trace) is refused before anything is emptied, unless both go through
  // standard output, where each is written whole after the other; so is KWO.APP, the program's.
  bool Open(const std::string& file, const ReplayOutput* busy = nullptr);
  // Whether `file` is the file this output writes.
  bool Writes(const std::string& file) const;
  bool IsOpen() const { return fd_ >= 0; }
  void Write(std::string_view bytes);
  // Writes out the buffer; false once anything failed.
  bool Flush();
  // Flushes and closes; false once anything failed.
  bool Close();
  bool Failed() const { return error_ != 0; }
  int Descriptor() const { return fd_; }
  // Why it failed: the system's words for the first error.
  std::string Error() const;

 private:
  bool WriteOut(const char* data, std::size_t size);
  // Closes what is open and forgets every error.
  void Reset();
  // Refuses the file for the reason flagged (EEXIST): false.
  bool Refuse(bool& reason);
  // Fails with errno as the error, closing fd where it is open: false.
  bool FailWith(int fd);
  // Opens the file for writing without waiting for a reader; -1 with the error noted.
  int OpenWithoutWaiting(const std::string& file);
  int fd_ = -1;
  int error_ = 0;
  bool noReader_ = false;    // the error is a FIFO's that nothing reads
  bool written_ = false;     // the error is that `busy` writes the file
  bool saved_ = false;       // the error is that the program saves its answers there
  bool throughOut_ = false;  // written through standard output
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string buffer_;
};
