// The output file, written so that a failed save loses nothing.
//
// The name is opened the way any program opens it, so the system's own checks decide what may be
// written (a link another user planted in a sticky directory is refused, for one). Where a new
// file can take the earlier one's place with everything the earlier one had (its owner, mode,
// extended attributes and access list; a single link; a directory that takes new entries), the
// bytes go to a temporary file beside it, reach the disk, and replace the earlier file in one
// rename: until then the earlier file stays exactly as it was. Elsewhere the earlier file is
// written in place, its old bytes kept in memory and put back if the write fails. All names are
// taken relative to open directory handles, so a save works wherever the file itself can be
// opened, however long the path to it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private/output_file.h"
#include "platform/private/state.h"

namespace {

// Where an operation failed decides what some system errors mean.
enum class Stage {
  kOpen,     // checking the earlier file and creating the new one
  kWrite,    // writing and flushing the bytes
  kReplace,  // the rename over the target
};

// Links followed by hand at most, as many as the system itself follows.
constexpr int kMaxLinks = 40;

struct OutputFile {
  bool open = false;
  int cwd = -1;           // the current directory, where the name is looked up
  int earlier = -1;       // the file the name leads to, when there is one; locked while we hold it
  bool readable = false;  // earlier was opened for reading too
  bool createdEarlier = false;  // earlier was made just now, through a link that led nowhere
  struct stat earlierStat {};
  // The directory entry that is the earlier file (or the name a new file takes), for the rename;
  // -1 when the earlier file is written in place.
  int directory = -1;
  std::string name;
  int temporary = -1;  // the new file beside it, until the rename
  std::string temporaryName;
  bool inPlace = false;
  std::string bytes;         // everything written so far: the new content
  std::string original;      // in place: the earlier file's bytes, to put back after a failure
  bool sizeLimited = false;  // a file size limit is set for the program
};

OutputFile gOut;

FileFailure FailureOf(int error, Stage stage) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileFailure::kPathNotFound;
    case EROFS:
      return FileFailure::kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileFailure::kAccessDenied;
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return FileFailure::kSharingConflict;
    case EMFILE:
    case ENFILE:
      return FileFailure::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      // Creating or renaming an entry that finds no room fails for want of a directory entry or
      // an inode; once the file exists, the same error means its bytes found no room.
      return stage == Stage::kWrite ? FileFailure::kDiskFull : FileFailure::kTooManyFiles;
    case EFBIG:
      return FileFailure::kDiskFull;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return FileFailure::kDiskNotReady;
    case EMEDIUMTYPE:
    case EUCLEAN:
      return FileFailure::kMediaError;
    case EIO:
      return FileFailure::kDeviceIoError;
    default:
      return stage == Stage::kOpen ? FileFailure::kTooManyFiles : FileFailure::kDeviceIoError;
  }
}

void CloseHandle(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Flushes a file to the disk. A file that cannot be flushed at all (some special file systems)
// is taken as flushed.
bool Flush(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno == EINTR) continue;
    return errno == EINVAL;
  }
}

// While it lives, a write beyond the file size limit fails with EFBIG ("Disk full") and does not
// end the program with SIGXFSZ in the middle of a save, which could leave a file written in place
// half new.
class SizeLimitSignalHeld {
 public:
  SizeLimitSignalHeld() {
    if (!gOut.sizeLimited) return;
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    held_ =
        ::pthread_sigmask(SIG_BLOCK, &signal_, &before_) == 0 && !sigismember(&before_, SIGXFSZ);
  }
  ~SizeLimitSignalHeld() {
    if (!held_) return;
    const int error = errno;
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
      const timespec now{};
      ::sigtimedwait(&signal_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = error;
  }
  SizeLimitSignalHeld(const SizeLimitSignalHeld&) = delete;
  SizeLimitSignalHeld& operator=(const SizeLimitSignalHeld&) = delete;

 private:
  sigset_t signal_{};
  sigset_t before_{};
  bool held_ = false;
};

bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
  const SizeLimitSignalHeld held;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// Gives up the file being written: the temporary file goes (a failure to remove it leaves it
// behind, under its dot name), a file made just now through a link goes again, everything is
// let go.
void Abandon() {
  CloseHandle(gOut.temporary);
  if (!gOut.temporaryName.empty() && gOut.directory >= 0) {
    ::unlinkat(gOut.directory, gOut.temporaryName.c_str(), 0);
  }
  if (gOut.createdEarlier && gOut.directory >= 0 && gOut.earlier >= 0) {
    // Only while the name still stands for the file we made and nothing went into it.
    struct stat now {};
    struct stat ours {};
    if (::fstatat(gOut.directory, gOut.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(gOut.earlier, &ours) == 0 && now.st_dev == ours.st_dev &&
        now.st_ino == ours.st_ino && ours.st_size == 0) {
      ::unlinkat(gOut.directory, gOut.name.c_str(), 0);
    }
  }
  CloseHandle(gOut.earlier);
  CloseHandle(gOut.directory);
  CloseHandle(gOut.cwd);
  gOut = {};
}

FileResult Fail(int error, Stage stage) {
  Abandon();
  const FileResult result{FailureOf(error, stage), error};
  MachineState().fileFailed = true;
  CurrentObserver().OnFileFail(result.failure);
  return result;
}

// Another program holds the file when it has a lock on it of either kind programs use: a
// record lock (fcntl) or a whole-file lock (flock). On success the file stays locked by us.
bool HeldByAnotherProgram(int file) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  if (::fcntl(file, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // A file system without flock support has no such holders either.
  return ::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Finds the directory entry that is the earlier file, following the link at `name` in `from` as
// the system did when it opened the file. The entry found must be the very file opened; if it is
// not (the link changed meanwhile, or leads where it cannot be followed by name), there is none,
// and the file is written in place.
bool FindEntry(int from, const std::string& name, const struct stat& opened, int& directory,
               std::string& entry) {
  int dir = ::dup(from);
  if (dir < 0) return false;
  std::string at = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::fstatat(dir, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode) || !SameFile(st, opened)) break;
      directory = dir;
      entry = at;
      return true;
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(dir, at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    const std::string path(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
      at = path;
      continue;
    }
    at = path.substr(slash + 1);
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const int next = ::openat(dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (dir < 0 || at.empty()) break;
  }
  if (dir >= 0) ::close(dir);
  return false;
}

// A file's extended attributes (its access list among them), name to value. False when they
// cannot all be read; a file system without them has none.
bool ReadAttributes(int fd, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
  if (size == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = ::flistxattr(fd, names.data(), names.size());
  if (size < 0) return false;
  for (ssize_t at = 0; at < size;) {
    const std::string attribute(names.data() + at);
    at += static_cast<ssize_t>(attribute.size()) + 1;
    if (attribute.empty()) continue;
    const ssize_t length = ::fgetxattr(fd, attribute.c_str(), nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    if (length > 0 && ::fgetxattr(fd, attribute.c_str(), value.data(), value.size()) != length) {
      return false;
    }
    attributes[attribute] = std::move(value);
  }
  return true;
}

// Gives the new file what the earlier one has: owner, extended attributes (so its access list),
// mode. What a file system cannot hold is no failure; the answer is whether the new file ended up
// with exactly what the earlier one has, so that a rename keeps everything.
bool CarryOver(int from, const struct stat& earlier, int to) {
  std::map<std::string, std::string> wanted;
  if (!ReadAttributes(from, wanted)) return false;
  // The owner first: a change of owner clears the set-id bits, which the mode then sets again.
  struct stat st {};
  if (::fstat(to, &st) != 0) return false;
  if (st.st_uid != earlier.st_uid || st.st_gid != earlier.st_gid) {
    // Whether it took shows below, in what the new file ended up with.
    [[maybe_unused]] const int owned = ::fchown(to, earlier.st_uid, earlier.st_gid);
  }
  std::map<std::string, std::string> present;
  ReadAttributes(to, present);
  for (const auto& [attribute, value] : present) {
    if (!wanted.contains(attribute)) ::fremovexattr(to, attribute.c_str());
  }
  for (const auto& [attribute, value] : wanted) {
    const auto found = present.find(attribute);
    if (found == present.end() || found->second != value) {
      ::fsetxattr(to, attribute.c_str(), value.data(), value.size(), 0);
    }
  }
  ::fchmod(to, earlier.st_mode & 07777);

  if (::fstat(to, &st) != 0) return false;
  if (st.st_uid != earlier.st_uid || st.st_gid != earlier.st_gid ||
      (st.st_mode & 07777) != (earlier.st_mode & 07777)) {
    return false;
  }
  return ReadAttributes(to, present) && present == wanted;
}

// A temporary name beside the target: a dot, the target's name, a dot and six characters, the
// target's name shortened where the whole would not fit into one directory entry.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t keep = target.size();
  if (keep > NAME_MAX - 8) {
    keep = NAME_MAX - 8;
    // Not inside a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
  }
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 7919u + ++counter * 104729u;
    for (std::size_t i = 0; i < sizeof random; ++i) {
      random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
  }
  std::string name = "." + target.substr(0, keep) + ".";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Creates the temporary file in gOut.directory; -1 and errno on failure.
int CreateTemporary(mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(gOut.name);
    const int fd = ::openat(gOut.directory, name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      gOut.temporaryName = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Errors with which a directory refuses the new entry or the rename while the earlier file itself
// may still be written: no write permission on the directory, a sticky directory, a read-only
// directory around a file mounted on its own, a mount point, no room for an entry.
bool RefusedByTheDirectory(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV ||
         error == ENOSPC || error == EDQUOT || error == EMLINK || error == ENAMETOOLONG;
}

// From now on the earlier file is written in place; its bytes are kept to put back.
bool GoInPlace(int& error) {
  if (!gOut.readable) {
    // Bytes that cannot be read could not be put back.
    error = EACCES;
    return false;
  }
  if (!ReadAll(gOut.earlier, gOut.original)) {
    error = errno;
    return false;
  }
  CloseHandle(gOut.temporary);
  if (!gOut.temporaryName.empty()) ::unlinkat(gOut.directory, gOut.temporaryName.c_str(), 0);
  gOut.temporaryName.clear();
  gOut.inPlace = true;
  return true;
}

// Writes the new content over the earlier file, flushes it and cuts it to its new length; after
// a failure the old bytes go back. Returns 0 or the error.
int WriteInPlace() {
  const SizeLimitSignalHeld held;
  const int fd = gOut.earlier;
  if (WriteAllAt(fd, gOut.bytes, 0) && Flush(fd) &&
      ::ftruncate(fd, static_cast<off_t>(gOut.bytes.size())) == 0 && Flush(fd)) {
    return 0;
  }
  const int error = errno;
  if (WriteAllAt(fd, gOut.original, 0)) {
    // The first failure is the one reported; putting the old bytes back is all that is left.
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(gOut.original.size()));
  }
  Flush(fd);
  return error;
}

}  // namespace

FileResult CreateOutputFile(std::string_view name) {
  CurrentObserver().OnFileCreate(name);
  MachineState().outputName = std::string(name);
  CloseOutputFileSilently();
  gOut.open = true;
  gOut.name = std::string(name);
  rlimit limit{};
  gOut.sizeLimited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;

  gOut.cwd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (gOut.cwd < 0) return Fail(errno, Stage::kOpen);

  // What stands under the name now decides whether a file is replaced, and how.
  struct stat entry {};
  const bool exists = ::fstatat(gOut.cwd, gOut.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Fail(errno, Stage::kOpen);

  if (exists) {
    // The name is looked up as any program would, through a link too: where the system refuses
    // to follow it, so does the save.
    struct stat st {};
    const bool leadsToAFile = ::fstatat(gOut.cwd, gOut.name.c_str(), &st, 0) == 0;
    if (!leadsToAFile && !(errno == ENOENT && S_ISLNK(entry.st_mode))) {
      return Fail(errno, Stage::kOpen);
    }
    if (leadsToAFile) {
      if (S_ISDIR(st.st_mode)) return Fail(EISDIR, Stage::kOpen);
      // A device, pipe or socket is no application file.
      if (!S_ISREG(st.st_mode)) return Fail(EACCES, Stage::kOpen);
      // A file without any write permission is read-only, for every user, root included.
      if ((st.st_mode & 0222) == 0) return Fail(EACCES, Stage::kOpen);
    }
    // Opening for writing (never truncating) asks the system whether we may write the file; a
    // link that leads nowhere makes the file it names, as opening through it does.
    const int create = leadsToAFile ? 0 : O_CREAT;
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | create;
    gOut.earlier = ::openat(gOut.cwd, gOut.name.c_str(), O_RDWR | flags, 0666);
    gOut.readable = gOut.earlier >= 0;
    if (gOut.earlier < 0 && errno == EACCES) {
      gOut.earlier = ::openat(gOut.cwd, gOut.name.c_str(), O_WRONLY | flags, 0666);
    }
    if (gOut.earlier < 0) return Fail(errno, Stage::kOpen);
    if (::fstat(gOut.earlier, &gOut.earlierStat) != 0) return Fail(errno, Stage::kOpen);
    // Whatever the name came to stand for since it was looked at, only a writable file will do.
    if (!S_ISREG(gOut.earlierStat.st_mode) || (gOut.earlierStat.st_mode & 0222) == 0) {
      return Fail(EACCES, Stage::kOpen);
    }
    if (HeldByAnotherProgram(gOut.earlier)) return Fail(EAGAIN, Stage::kOpen);
    gOut.createdEarlier = !leadsToAFile;

    // Replacing by rename keeps everything only for a single link whose entry we can find and
    // whose directory takes a new file that gets all the earlier one has.
    int error = 0;
    std::string found;
    if (gOut.earlierStat.st_nlink == 1 &&
        FindEntry(gOut.cwd, gOut.name, gOut.earlierStat, gOut.directory, found)) {
      gOut.name = found;
      gOut.temporary = CreateTemporary(0600);
      if (gOut.temporary < 0) {
        error = errno;
        if (!RefusedByTheDirectory(error)) return Fail(error, Stage::kOpen);
      } else if (CarryOver(gOut.earlier, gOut.earlierStat, gOut.temporary)) {
        return {};
      }
    }
    if (!GoInPlace(error)) return Fail(error, Stage::kOpen);
    return {};
  }

  // No earlier file: a new one, made with the bits a new file gets here (the umask or the
  // directory's default access list), that takes its name only once it is complete.
  gOut.directory = ::dup(gOut.cwd);
  if (gOut.directory < 0) return Fail(errno, Stage::kOpen);
  gOut.temporary = CreateTemporary(0666);
  if (gOut.temporary < 0) return Fail(errno, Stage::kOpen);
  return {};
}

FileResult WriteFileBytes(std::string_view bytes) {
  CurrentObserver().OnFileWrite(bytes.size());
  if (!gOut.open) return Fail(EBADF, Stage::kWrite);
  gOut.bytes.append(bytes);
  if (gOut.inPlace) return {};  // written as a whole when the file is closed
  const auto at = static_cast<off_t>(gOut.bytes.size() - bytes.size());
  if (!WriteAllAt(gOut.temporary, bytes, at)) return Fail(errno, Stage::kWrite);
  return {};
}

FileResult CloseOutputFile() {
  CurrentObserver().OnFileClose();
  if (!gOut.open) return {};
  if (!gOut.inPlace) {
    // Every byte on the disk before the name changes over to the new file.
    if (!Flush(gOut.temporary)) return Fail(errno, Stage::kWrite);
    const int file = gOut.temporary;
    gOut.temporary = -1;
    if (::close(file) != 0 && errno != EINTR) return Fail(errno, Stage::kWrite);
    if (::renameat(gOut.directory, gOut.temporaryName.c_str(), gOut.directory, gOut.name.c_str()) ==
        0) {
      gOut.temporaryName.clear();
      gOut.createdEarlier = false;
      // The new entry itself reaches the disk too; the file is already in place, so a
      // directory that cannot be flushed is no failure of the save.
      const int directory = ::openat(gOut.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory >= 0) {
        Flush(directory);
        ::close(directory);
      }
      Abandon();
      return {};
    }
    int error = errno;
    // A file mounted on its own, or a directory that refuses the rename: write in place.
    if (gOut.earlier < 0 || !RefusedByTheDirectory(error)) return Fail(error, Stage::kReplace);
    if (!GoInPlace(error)) return Fail(error, Stage::kReplace);
  }
  const int error = WriteInPlace();
  if (error != 0) return Fail(error, Stage::kWrite);
  gOut.createdEarlier = false;
  Abandon();
  return {};
}

void CloseOutputFileSilently() {
  Abandon();
}
