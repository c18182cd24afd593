// A scratch directory of a fuzz target's own: the current directory for every input (KWO.APP,
// snapshots and traces land there), removed when the fuzzer exits.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace scratch {

inline std::filesystem::path& Directory() {
  static std::filesystem::path directory;
  return directory;
}

// name ends in XXXXXX, as mkdtemp wants it. The directory lies in memory where the system has
// a place for that (/dev/shm), so that the saves of thousands of inputs a second, each flushed
// to the disk, cost no disk at all; else in /tmp.
inline void Enter(const std::string& name) {
  std::string pattern = "/dev/shm/" + name;
  if (::mkdtemp(pattern.data()) == nullptr) {
    pattern = "/tmp/" + name;
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
  }
  Directory() = pattern;
  std::filesystem::current_path(Directory());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Directory(), ignored);
  });
}

}  // namespace scratch
