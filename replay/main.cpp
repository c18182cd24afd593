// kwoapp-replay SCRIPT: runs the program from a script on a virtual display (see docs/replay.md).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "replay/replay.h"

namespace {

enum class ReadResult { kRead, kFailed, kTooLarge };

// The whole script file, at most kMaxScriptBytes of it; kFailed with errno set when it cannot be
// read.
ReadResult ReadScript(const char* path, std::string& text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ReadResult::kFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return ReadResult::kFailed;
  }
  // A file says its size: a larger one is refused unread, a smaller one read into room made once.
  if (S_ISREG(st.st_mode)) {
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxScriptBytes) {
      ::close(fd);
      return ReadResult::kTooLarge;
    }
    text.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    // Anything else (a pipe, a device such as /dev/zero) stops at the limit.
    if (text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
      ::close(fd);
      return ReadResult::kTooLarge;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::kRead;
}

// A closed standard input, output or error gets a stand-in that takes no writes, so that no
// script, trace or snapshot opened later takes its number: a closed output still fails the final
// screen (EBADF) instead of sending it into a trace.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kwoapp-replay SCRIPT\n";
    return kReplayBadScript;
  }
  // A file size limit then fails the write ("Disk full") instead of killing the runner, and a
  // reader that went away fails it too (EPIPE).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  HoldStandardDescriptors();
  int status = kReplayBadScript;
  try {
    std::string text;
    switch (ReadScript(argv[1], text)) {
      case ReadResult::kRead:
        break;
      case ReadResult::kFailed:
        std::cerr << "kwoapp-replay: cannot read " << argv[1] << ": " << std::strerror(errno)
                  << '\n';
        return kReplayBadScript;
      case ReadResult::kTooLarge:
        std::cerr << "kwoapp-replay: " << argv[1] << " is larger than the "
                  << (kMaxScriptBytes >> 20) << " MiB a script may have\n";
        return kReplayBadScript;
    }
    status = RunReplayScript(text, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Said without asking for more memory.
    static constexpr char kMessage[] = "kwoapp-replay: out of memory\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    static_cast<void>(ignored);
    return kReplayBadScript;
  }
  // Standard output is closed with its result checked: a file system that stores at close may
  // fail only there, and the final screen is then not written either.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && status != kReplayBadScript) {
    std::cerr << "kwoapp-replay: cannot write the final screen: " << std::strerror(errno) << '\n';
    return kReplayBadScript;
  }
  return status;
}
