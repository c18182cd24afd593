#include "replay/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostfs/same_file.h"

namespace {

constexpr std::size_t kOutputBuffer = 64 * 1024;

// Whether `file` is the file the program saves its answers to, KWO.APP in the current directory,
// by that name or by another name or link of it.
bool NamesTheApplicationFile(const std::string& file) {
  static constexpr const char* kApplicationFile = "KWO.APP";
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  struct stat here {};
  struct stat there {};
  if (file.substr(slash == std::string::npos ? 0 : slash + 1) == kApplicationFile &&
      ::stat(folder.c_str(), &there) == 0 && ::stat(".", &here) == 0 && SameFile(here, there)) {
    return true;
  }
  return ::stat(file.c_str(), &there) == 0 && ::stat(kApplicationFile, &here) == 0 &&
         SameFile(here, there);
}

}  // namespace

ReplayOutput::~ReplayOutput() {
  if (fd_ >= 0) ::close(fd_);
}

void ReplayOutput::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  error_ = 0;
  noReader_ = false;
  written_ = false;
  saved_ = false;
  throughOut_ = false;
  buffer_.clear();
}

bool ReplayOutput::Refuse(bool& reason) {
  error_ = EEXIST;
  reason = true;
  return false;
}

bool ReplayOutput::FailWith(int fd) {
  error_ = errno;
  if (fd >= 0) ::close(fd);
  return false;
}

int ReplayOutput::OpenWithoutWaiting(const std::string& file) {
  // A FIFO that nothing reads fails at once (ENXIO) instead of hanging.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    struct stat st {};
    noReader_ = error_ == ENXIO && ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }
  return fd;
}

bool ReplayOutput::Open(const std::string& file, const ReplayOutput* busy) {
  Reset();
  // The program's own file is the program's: a trace or snapshot there would cut it or be cut.
  if (NamesTheApplicationFile(file)) return Refuse(saved_);
  int fd = OpenWithoutWaiting(file);
  if (fd < 0) return false;
  struct stat st {};
  struct stat standardOutput {};
  if (::fstat(fd, &st) != 0) return FailWith(fd);
  const bool isStandardOutput = S_ISREG(st.st_mode) &&
                                ::fstat(STDOUT_FILENO, &standardOutput) == 0 &&
                                SameFile(st, standardOutput);
  if (S_ISREG(st.st_mode) && !isStandardOutput && busy != nullptr && busy->IsOpen() &&
      !busy->throughOut_ && busy->device_ == st.st_dev && busy->inode_ == st.st_ino) {
    // Emptying it would cut the trace under itself: refused, the trace kept as written so far.
    ::close(fd);
    return Refuse(written_);
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  throughOut_ = isStandardOutput;
  if (isStandardOutput) {
    // The file standard output writes (a trace to /dev/stdout with the output in a file): written
    // where standard output stands, so that the final screen follows it instead of overwriting it.
    ::close(fd);
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return FailWith(-1);
  } else if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    return FailWith(fd);
  }
  // Writes may wait for a reader that is there, as any writer's do.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool ReplayOutput::Writes(const std::string& file) const {
  struct stat st {};
  return fd_ >= 0 && ::stat(file.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

std::string ReplayOutput::Error() const {
  if (noReader_) return "nothing reads from it";
  if (written_) return "the trace is written to it";
  if (saved_) return "the program saves its answers to it";
  return std::strerror(error_ != 0 ? error_ : EIO);
}

bool ReplayOutput::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return error_ == 0;
}

void ReplayOutput::Write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  if (buffer_.size() + bytes.size() > kOutputBuffer) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (bytes.size() > kOutputBuffer) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

bool ReplayOutput::Flush() {
  if (fd_ >= 0 && !buffer_.empty()) WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_ == 0;
}

bool ReplayOutput::Close() {
  if (fd_ < 0) return error_ == 0;
  Flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}
