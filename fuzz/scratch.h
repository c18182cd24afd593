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

// pattern ends in XXXXXX, as mkdtemp wants it.
inline void Enter(std::string pattern) {
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  Directory() = pattern;
  std::filesystem::current_path(Directory());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Directory(), ignored);
  });
}

}  // namespace scratch
