// kwoapp-replay SCRIPT: runs the program from a script on a virtual display (see README).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "replay/replay.h"

namespace {

// The whole script file; false with errno set when it cannot be read.
bool ReadScript(const char* path, std::string& text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kwoapp-replay SCRIPT\n";
    return kReplayBadScript;
  }
  // A file size limit then fails the write ("Disk full") instead of killing the runner.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string text;
  if (!ReadScript(argv[1], text)) {
    std::cerr << "kwoapp-replay: cannot read " << argv[1] << ": " << std::strerror(errno) << '\n';
    return kReplayBadScript;
  }
  return RunReplayScript(text, std::cout, std::cerr);
}
