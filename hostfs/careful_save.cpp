// The careful save.
//
// The name is opened for writing the way any program opens it, with O_CREAT, so that the system
// itself decides what may be written: its permissions, a link another user planted in a sticky
// directory, another user's file or FIFO in one (fs.protected_symlinks, _regular, _fifos), for
// root too. Where a new file can take the earlier one's place with everything the earlier one had
// (owner, mode, extended attributes and access list, file flags; a single link; a directory that
// takes new entries), the bytes go to a temporary file beside it, reach the disk, and are
// exchanged with the earlier file in one rename; what comes out of the exchange must be the file
// examined, or the exchange is undone and the save starts over. Elsewhere the earlier file is
// written in place, what a put-back needs of it kept first. A new file (no earlier one, or a link
// that leads nowhere) takes its name only once it is whole, and never over a file made
// meanwhile.
#include "hostfs/careful_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#ifdef __linux__
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "hostfs/same_file.h"

namespace {

// Links followed by hand at most, as many as the system itself follows.
constexpr int kMaxLinks = 40;
// Times a save starts over after the name came to stand for another file while it was written.
constexpr int kMaxRestarts = 3;
// Exchanges tried at most to get the new file back after one that took another file's place.
constexpr int kMaxUndoExchanges = 16;
// Of an earlier file written in place, the bytes beyond the new content's end are kept (to put
// back after a failure at the very end) only up to this many.
constexpr off_t kKeptTailBytes = off_t{4} << 20;

// Calls f again while it is interrupted by a signal.
template <class F>
auto Retried(F f) {
  for (;;) {
    const auto result = f();
    if (result == -1 && errno == EINTR) continue;
    return result;
  }
}

void CloseHandle(int& fd) {
  // Linux closes the handle even when close reports EINTR: never again.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// No free file handle: an error of its own, never a sign of what the name stands for.
bool OutOfHandles(int error) {
  return error == EMFILE || error == ENFILE;
}

// Closes a handle that was written and reports the close's result: file systems that store a
// file's bytes only when it is closed (network and FUSE ones) fail there. Linux has let go of
// the handle even when the close was interrupted; the bytes had been flushed before.
bool CloseWritten(int& fd) {
  const int result = ::close(fd);
  fd = -1;
  return result == 0 || errno == EINTR;
}

// The close of a written handle, checked, while the handle itself stays open for a put-back:
// such file systems store at every close, of a duplicate too.
bool CloseCheck(int fd) {
  int copy = Retried([&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  if (copy < 0) return false;
  return CloseWritten(copy);
}

bool StatAt(int dir, const std::string& name, struct stat& st, int flags) {
  return Retried([&] { return ::fstatat(dir, name.c_str(), &st, flags); }) == 0;
}

// Flushes a file to the disk. A file that cannot be flushed at all (some special file systems)
// is taken as flushed.
bool Flush(int fd) {
  if (Retried([&] { return ::fsync(fd); }) == 0) return true;
  return errno == EINVAL;
}

// Flushes a directory's entries. A directory that may be searched but not read gives no handle
// to flush; the file system of `file`, which lives in it, is flushed whole instead.
bool FlushDirectory(int dir, int file) {
  const int handle =
      Retried([&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (handle < 0 && OutOfHandles(errno)) return false;
  if (handle >= 0) {
    // Only a device that fails fails the save: the file is in place already, and a directory
    // that cannot be flushed at all (some file systems refuse) has nothing to flush.
    const bool flushed = Flush(handle) || errno != EIO;
    const int error = errno;
    ::close(handle);
    errno = error;
    return flushed;
  }
#ifdef __linux__
  if (file >= 0) {
    return Retried([&] { return ::syncfs(file); }) == 0 || errno != EIO;
  }
#else
  static_cast<void>(file);
#endif
  ::sync();
  return true;
}

// While it lives, a write beyond the file size limit fails with EFBIG and does not end the
// program with SIGXFSZ in the middle of a save, which could leave a file written in place half
// new.
class SizeLimitSignalHeld {
 public:
  explicit SizeLimitSignalHeld(bool limited) {
    if (!limited) return;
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
      Retried([&] { return ::sigtimedwait(&signal_, nullptr, &now); });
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

// `reach`, where given, is where the file may have been changed up to: on a failure the whole
// part not yet written may have been, except past a file size limit, which nothing passes.
bool WriteAllAt(int fd, std::string_view bytes, off_t at, off_t* reach = nullptr) {
  std::size_t done = 0;
  if (reach != nullptr) *reach = at + static_cast<off_t>(bytes.size());
  while (done < bytes.size()) {
    const ssize_t n = Retried([&] {
      return ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    });
    if (n < 0) {
      if (reach != nullptr && errno == EFBIG) *reach = at + static_cast<off_t>(done);
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, char* into, std::size_t length, off_t at) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = Retried(
        [&] { return ::pread(fd, into + done, length - done, at + static_cast<off_t>(done)); });
    if (n < 0) return false;
    if (n == 0) {
      // The file got shorter meanwhile: what is gone reads as nothing.
      std::fill(into + done, into + length, '\0');
      return true;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Truncate(int fd, off_t length) {
  return Retried([&] { return ::ftruncate(fd, length); }) == 0;
}

// Makes [at, at + length) of the file a hole again; where the file system cannot, zeros.
bool PunchHole(int fd, off_t at, off_t length) {
#ifdef __linux__
  if (Retried([&] {
        return ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, length);
      }) == 0) {
    return true;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
#endif
  // Only the part the new bytes covered is ever filled this way: their size at most.
  const std::string zeros(static_cast<std::size_t>(std::min<off_t>(length, 65536)), '\0');
  for (off_t done = 0; done < length;) {
    const off_t n = std::min<off_t>(length - done, static_cast<off_t>(zeros.size()));
    if (!WriteAllAt(fd, std::string_view(zeros.data(), static_cast<std::size_t>(n)), at + done)) {
      return false;
    }
    done += n;
  }
  return true;
}

// Another program holds the file when it has a lock on it of either kind programs use: a
// record lock (fcntl) or a whole-file lock (flock). On success the file stays locked by us.
bool HeldByAnotherProgram(int file) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  if (Retried([&] { return ::fcntl(file, F_OFD_GETLK, &probe); }) == 0 && probe.l_type != F_UNLCK) {
    return true;
  }
  // A file system without flock support has no such holders either.
  return Retried([&] { return ::flock(file, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK;
}

// Follows the link at `name` in `from` by hand, as the system did when it looked the name up,
// to the directory entry at its end: the entry of the file `opened` (when given), or a name that
// does not exist (a link that leads nowhere). 1 when found; 0 when there is none such, for
// example because the link changed meanwhile; -1 with errno for an error that is the save's
// (no free handle; a link that leads nowhere but can only name a directory, EISDIR, as the
// system's own open refuses it).
int FindEntry(int from, const std::string& name, const struct stat* opened, int& directory,
              std::string& entry) {
  int dir = Retried([&] { return ::fcntl(from, F_DUPFD_CLOEXEC, 0); });
  if (dir < 0) return -1;
  std::string at = name;
  // The last link's target ends in a slash: it can only name a directory, and nothing is made
  // through it.
  bool directoryOnly = false;
  const auto isDirectory = [&] {
    ::close(dir);
    errno = EISDIR;
    return -1;
  };
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (!StatAt(dir, at, st, AT_SYMLINK_NOFOLLOW)) {
      if (errno == ENOENT && opened == nullptr) {
        if (directoryOnly) return isDirectory();
        directory = dir;
        entry = at;
        return 1;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (opened == nullptr && S_ISDIR(st.st_mode)) return isDirectory();
      if (opened == nullptr || !S_ISREG(st.st_mode) || !SameFile(st, *opened)) break;
      directory = dir;
      entry = at;
      return 1;
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n =
        Retried([&] { return ::readlinkat(dir, at.c_str(), target.data(), target.size()); });
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    std::string path(target.data(), static_cast<std::size_t>(n));
    directoryOnly = path.back() == '/';
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
      at = path;
      continue;
    }
    at = path.substr(slash + 1);
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const int next =
        Retried([&] { return ::openat(dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    const int error = errno;
    ::close(dir);
    dir = next;
    if (dir < 0) {
      if (OutOfHandles(error)) {
        errno = error;
        return -1;
      }
      break;
    }
  }
  if (dir >= 0) ::close(dir);
  return 0;
}

// A file's extended attributes (its access list among them), name to value. False when they
// cannot all be read; a file system without them has none.
bool ReadAttributes(int fd, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  ssize_t size = Retried([&] { return ::flistxattr(fd, nullptr, 0); });
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
  if (size == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = Retried([&] { return ::flistxattr(fd, names.data(), names.size()); });
  if (size < 0) return false;
  for (ssize_t at = 0; at < size;) {
    const std::string attribute(names.data() + at);
    at += static_cast<ssize_t>(attribute.size()) + 1;
    if (attribute.empty()) continue;
    const ssize_t length = Retried([&] { return ::fgetxattr(fd, attribute.c_str(), nullptr, 0); });
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    if (length > 0 && Retried([&] {
                        return ::fgetxattr(fd, attribute.c_str(), value.data(), value.size());
                      }) != length) {
      return false;
    }
    attributes[attribute] = std::move(value);
  }
  return true;
}

#ifdef __linux__
// The file flags a user can set (chattr's), of those a file can have.
constexpr unsigned kUserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                FS_IMMUTABLE_FL | FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL |
                                FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOCOMP_FL | FS_DAX_FL;

// The file's flags; 0 on a file system that keeps none.
bool ReadFlags(int fd, unsigned& flags) {
  int value = 0;
  if (Retried([&] { return ::ioctl(fd, FS_IOC_GETFLAGS, &value); }) != 0) {
    flags = 0;
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
  }
  flags = static_cast<unsigned>(value) & kUserFlags;
  return true;
}

// Gives `to` the flags of `from`; true when it ended up with them.
bool CarryFlags(int from, int to) {
  unsigned wanted = 0;
  unsigned present = 0;
  if (!ReadFlags(from, wanted) || !ReadFlags(to, present)) return false;
  if (wanted == present) return true;
  int all = 0;
  if (Retried([&] { return ::ioctl(to, FS_IOC_GETFLAGS, &all); }) != 0) return false;
  int value = static_cast<int>((static_cast<unsigned>(all) & ~kUserFlags) | wanted);
  Retried([&] { return ::ioctl(to, FS_IOC_SETFLAGS, &value); });
  return ReadFlags(to, present) && present == wanted;
}
#else
bool CarryFlags(int, int) {
  return true;
}
#endif

// Gives the new file what the earlier one has: file flags, owner, extended attributes (so its
// access list), mode. What a file system cannot hold is no failure; the answer is whether the new
// file ended up with exactly what the earlier one has, so that a rename keeps everything.
bool CarryOver(int from, const struct stat& earlier, int to) {
  std::map<std::string, std::string> wanted;
  if (!ReadAttributes(from, wanted)) return false;
  // The flags while the new file is still empty (some, like no copy-on-write, take only then).
  if (!CarryFlags(from, to)) return false;
  // The owner first: a change of owner clears the set-id bits, which the mode then sets again.
  struct stat st {};
  if (Retried([&] { return ::fstat(to, &st); }) != 0) return false;
  if (st.st_uid != earlier.st_uid || st.st_gid != earlier.st_gid) {
    // Whether it took shows below, in what the new file ended up with.
    Retried([&] { return ::fchown(to, earlier.st_uid, earlier.st_gid); });
  }
  std::map<std::string, std::string> present;
  ReadAttributes(to, present);
  for (const auto& [attribute, value] : present) {
    if (!wanted.contains(attribute)) {
      Retried([&, &a = attribute] { return ::fremovexattr(to, a.c_str()); });
    }
  }
  for (const auto& [attribute, value] : wanted) {
    const auto found = present.find(attribute);
    if (found == present.end() || found->second != value) {
      Retried([&, &a = attribute, &v = value] {
        return ::fsetxattr(to, a.c_str(), v.data(), v.size(), 0);
      });
    }
  }
  Retried([&] { return ::fchmod(to, earlier.st_mode & 07777); });

  if (Retried([&] { return ::fstat(to, &st); }) != 0) return false;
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
  if (Retried([&] { return ::getrandom(random, sizeof random, GRND_NONBLOCK); }) !=
      static_cast<ssize_t>(sizeof random)) {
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

// Errors with which a directory refuses the new entry or the rename while the earlier file itself
// may still be written: no write permission on the directory, a sticky directory, a read-only
// directory around a file mounted on its own, a mount point, no room for an entry.
bool RefusedByTheDirectory(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV ||
         error == ENOSPC || error == EDQUOT || error == EMLINK || error == ENAMETOOLONG;
}

bool NoRoom(int error) {
  return error == ENOSPC || error == EDQUOT;
}

int RenameAt2(int from, const std::string& a, int to, const std::string& b, unsigned flags) {
#ifdef __linux__
  return Retried([&] { return ::renameat2(from, a.c_str(), to, b.c_str(), flags); });
#else
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return Retried([&] { return ::renameat(from, a.c_str(), to, b.c_str()); });
#endif
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// An exchange or no-replace rename the file system does not know.
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

}  // namespace

bool CarefulSave::Fail(int error, SaveStage stage) {
  error_ = error;
  stage_ = stage;
  Abandon();
  error_ = error;
  stage_ = stage;
  return false;
}

bool CarefulSave::Open(int directory, std::string_view name, SaveOptions options) {
  Abandon();
  putBackFailed_ = false;
  notes_.clear();
  error_ = 0;
  restarts_ = 0;
  bytes_.clear();
  options_ = options;
  name_ = std::string(name);
  rlimit limit{};
  sizeLimited_ = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  dir_ = Retried([&] { return ::fcntl(directory, F_DUPFD_CLOEXEC, 0); });
  if (dir_ < 0) return Fail(errno, SaveStage::kOpen);
  return Examine();
}

void CarefulSave::DropTemporary() {
  // Only while the name still stands for the file made under it: names exchanged by another
  // program may have put someone's file there. One that cannot be removed is named.
  if (!temporaryName_.empty() && entryDir_ >= 0) {
    struct stat named {};
    bool gone = false;
    if (StatAt(entryDir_, temporaryName_, named, AT_SYMLINK_NOFOLLOW)) {
      gone = !SameFile(temporaryStat_, named) ||
             Retried([&] { return ::unlinkat(entryDir_, temporaryName_.c_str(), 0); }) == 0 ||
             errno == ENOENT;
    } else {
      gone = errno == ENOENT;
    }
    if (!gone) {
      notes_.push_back("a temporary file may be left behind: " + temporaryName_ + " (" +
                       std::strerror(errno) + ")");
    }
  }
  CloseHandle(temporary_);
  temporaryName_.clear();
  temporaryStat_ = {};
}

void CarefulSave::Abandon() {
  DropTemporary();
  CloseHandle(earlier_);
  CloseHandle(entryDir_);
  CloseHandle(dir_);
  readable_ = false;
  inPlace_ = false;
  exchanged_ = false;
  earlierStat_ = {};
  entryName_.clear();
  head_.clear();
  tail_.clear();
  headBytes_.clear();
  tailBytes_.clear();
  tailKept_ = false;
}

// Makes the temporary file beside the entry, never through a link and never over a file; false
// with errno.
bool CarefulSave::MakeTemporary(int mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(entryName_);
    const int fd = Retried([&] {
      return ::openat(entryDir_, temporary.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    });
    if (fd >= 0) {
      if (Retried([&] { return ::fstat(fd, &temporaryStat_); }) != 0) {
        const int error = errno;
        if (Retried([&] { return ::unlinkat(entryDir_, temporary.c_str(), 0); }) != 0) {
          notes_.push_back("a temporary file may be left behind: " + temporary + " (" +
                           std::strerror(errno) + ")");
        }
        ::close(fd);
        errno = error;
        return false;
      }
      temporary_ = fd;
      temporaryName_ = temporary;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool CarefulSave::PrepareNewFile(int directory, const std::string& name) {
  entryDir_ = directory;
  entryName_ = name;
  // The bits a new file gets here: the umask, or the directory's default access list, unless
  // the caller asks for its own.
  if (!MakeTemporary(options_.newFileMode >= 0 ? options_.newFileMode : 0666)) {
    return Fail(errno, SaveStage::kOpen);
  }
  if (options_.newFileMode >= 0 &&
      Retried([&] { return ::fchmod(temporary_, static_cast<mode_t>(options_.newFileMode)); }) !=
          0) {
    return Fail(errno, SaveStage::kOpen);
  }
  return true;
}

bool CarefulSave::Examine() {
  // What stands under the name now decides whether a file is replaced, and how.
  struct stat entry {};
  if (!StatAt(dir_, name_, entry, AT_SYMLINK_NOFOLLOW)) {
    if (errno != ENOENT) return Fail(errno, SaveStage::kOpen);
    const int directory = Retried([&] { return ::fcntl(dir_, F_DUPFD_CLOEXEC, 0); });
    if (directory < 0) return Fail(errno, SaveStage::kOpen);
    return PrepareNewFile(directory, name_);
  }
  if (!options_.replace) return Fail(EEXIST, SaveStage::kOpen);
  return ExamineExisting(entry);
}

bool CarefulSave::ExamineExisting(const struct stat& entry) {
  // The name is looked up as any program would, through a link too: where the system refuses
  // to follow it, so does the save.
  struct stat st {};
  if (!StatAt(dir_, name_, st, 0)) {
    if (errno != ENOENT || !S_ISLNK(entry.st_mode)) return Fail(errno, SaveStage::kOpen);
    // A link that leads nowhere: the file it names is made beside where it will stand, and
    // takes that name only once it is whole (and only if nothing took it meanwhile).
    int directory = -1;
    std::string found;
    const int result = FindEntry(dir_, name_, nullptr, directory, found);
    if (result < 0) return Fail(errno, SaveStage::kOpen);
    if (result == 0) return Fail(ENOENT, SaveStage::kOpen);
    return PrepareNewFile(directory, found);
  }

  // Opened first, for writing (never truncating) with O_CREAT, so that the system applies every
  // rule it has for a program that opens this name to write it; without waiting, so that a
  // FIFO or device put under the name meanwhile holds nothing up. What it is comes from the
  // handle: the file examined is the file written.
  const int flags = O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  earlier_ = Retried([&] { return ::openat(dir_, name_.c_str(), O_RDWR | flags, 0666); });
  readable_ = earlier_ >= 0;
  if (earlier_ < 0 && errno == EACCES) {
    earlier_ = Retried([&] { return ::openat(dir_, name_.c_str(), O_WRONLY | flags, 0666); });
  }
  if (earlier_ < 0) return Fail(errno, SaveStage::kOpen);
  if (Retried([&] { return ::fstat(earlier_, &earlierStat_); }) != 0) {
    return Fail(errno, SaveStage::kOpen);
  }
  if (S_ISDIR(earlierStat_.st_mode)) return Fail(EISDIR, SaveStage::kOpen);
  // A device, pipe or socket is no file to save into.
  if (!S_ISREG(earlierStat_.st_mode)) return Fail(EACCES, SaveStage::kOpen);
  if (!SameFile(earlierStat_, st)) {
    // The name came to stand for another file since it was looked at: look again.
    CloseHandle(earlier_);
    return Restart();
  }
  // A file without any write permission is read-only, for every user, root included.
  if ((earlierStat_.st_mode & 0222) == 0) return Fail(EACCES, SaveStage::kOpen);
  const int status = Retried([&] { return ::fcntl(earlier_, F_GETFL); });
  if (status < 0 ||
      Retried([&] { return ::fcntl(earlier_, F_SETFL, status & ~O_NONBLOCK); }) != 0) {
    return Fail(errno, SaveStage::kOpen);
  }
  if (HeldByAnotherProgram(earlier_)) return Fail(EAGAIN, SaveStage::kOpen);

  // Replacing by rename keeps everything only for a single link whose entry can be found and
  // whose directory takes a new file that gets all the earlier one has.
  int error = 0;
  if (earlierStat_.st_nlink == 1) {
    int directory = -1;
    std::string found;
    const int result = FindEntry(dir_, name_, &earlierStat_, directory, found);
    if (result < 0) return Fail(errno, SaveStage::kOpen);
    if (result > 0) {
      entryDir_ = directory;
      entryName_ = found;
      if (!MakeTemporary(0600)) {
        error = errno;
        if (!RefusedByTheDirectory(error)) return Fail(error, SaveStage::kOpen);
      } else if (CarryOver(earlier_, earlierStat_, temporary_)) {
        return true;
      }
    }
  }
  if (!GoInPlace(error)) return Fail(error, SaveStage::kOpen);
  return true;
}

// The save looks at the name afresh, the bytes written so far written again.
bool CarefulSave::Restart() {
  if (++restarts_ > kMaxRestarts) return Fail(EBUSY, SaveStage::kReplace);
  DropTemporary();
  CloseHandle(earlier_);
  CloseHandle(entryDir_);
  inPlace_ = false;
  exchanged_ = false;
  readable_ = false;
  if (!Examine()) return false;
  if (!inPlace_ && temporary_ >= 0 && !bytes_.empty()) {
    const SizeLimitSignalHeld held(sizeLimited_);
    if (!WriteAllAt(temporary_, bytes_, 0)) {
      const int error = errno;
      int refusal = error;
      if (!NoRoom(error) || !GoInPlace(refusal)) return Fail(error, SaveStage::kWrite);
    }
  }
  return true;
}

// From now on the earlier file is written in place.
bool CarefulSave::GoInPlace(int& error) {
  if (earlier_ < 0) return false;
  if (!readable_) {
    // Bytes that cannot be read could not be put back.
    error = EACCES;
    return false;
  }
  DropTemporary();
  inPlace_ = true;
  return true;
}

bool CarefulSave::Write(std::string_view bytes) {
  if (dir_ < 0) return Fail(EBADF, SaveStage::kWrite);
  bytes_.append(bytes);
  if (inPlace_) return true;  // written as a whole at the commit
  const SizeLimitSignalHeld held(sizeLimited_);
  const auto at = static_cast<off_t>(bytes_.size() - bytes.size());
  if (WriteAllAt(temporary_, bytes, at)) return true;
  const int error = errno;
  // No room for a second copy: the earlier file may still take the bytes in place.
  int refusal = error;
  if (NoRoom(error) && GoInPlace(refusal)) return true;
  return Fail(error, SaveStage::kWrite);
}

// The name still leads to the file being written in place.
bool CarefulSave::StillNamed() const {
  struct stat now {};
  return StatAt(dir_, name_, now, 0) && SameFile(now, earlierStat_);
}

// Keeps what a put-back needs of [from, to) of the earlier file: where its data and holes lie,
// and the data's bytes, unless there are more than `bound` of them.
bool CarefulSave::KeepRange(off_t from, off_t to, std::vector<Extent>& extents, std::string& bytes,
                            off_t bound) {
  extents.clear();
  bytes.clear();
  for (off_t at = from; at < to;) {
#ifdef SEEK_DATA
    off_t data = Retried([&] { return ::lseek(earlier_, at, SEEK_DATA); });
#else
    // No way to ask for holes here: all of it is data.
    errno = EINVAL;
    off_t data = -1;
#endif
    if (data < 0) {
      if (errno != ENXIO) {
        // No way to tell holes from data: all of it is data.
        if (errno != EINVAL) return false;
        data = at;
      } else {
        data = to;  // a hole up to the end
      }
    }
    data = std::min(data, to);
    if (data > at) extents.push_back({at, data - at, false});
    if (data >= to) break;
#ifdef SEEK_HOLE
    off_t hole = Retried([&] { return ::lseek(earlier_, data, SEEK_HOLE); });
#else
    off_t hole = -1;
#endif
    if (hole < 0) hole = to;
    hole = std::min(hole, to);
    if (static_cast<off_t>(bytes.size()) + (hole - data) > bound) return false;
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(hole - data));
    if (!ReadAllAt(earlier_, bytes.data() + start, static_cast<std::size_t>(hole - data), data)) {
      return false;
    }
    extents.push_back({data, hole - data, true});
    at = hole;
  }
  return true;
}

// Puts back what the failed write may have changed: the length, the bytes up to `touched`, and
// the part the cut took. True when the file is as it was, on the disk.
bool CarefulSave::PutBack(off_t oldSize, bool cut, off_t touched) {
  const SizeLimitSignalHeld held(sizeLimited_);
  bool whole = true;
  bool changed = false;
  // `holes`: holes too are made again (the part the new bytes covered). The part beyond the new
  // end, once the file is cut and grown back, is a hole already, whatever the file system.
  const auto restore = [&](const std::vector<Extent>& extents, const std::string& bytes, off_t upTo,
                           bool holes) {
    std::size_t at = 0;
    for (const Extent& e : extents) {
      const off_t length = std::min(e.length, upTo - e.at);
      if (length > 0 && e.data) {
        const std::string_view part(bytes.data() + at, static_cast<std::size_t>(length));
        whole = WriteAllAt(earlier_, part, e.at) && whole;
        changed = true;
      } else if (length > 0 && holes) {
        whole = PunchHole(earlier_, e.at, length) && whole;
        changed = true;
      }
      if (e.data) at += static_cast<std::size_t>(e.length);
    }
  };
  // The length first: a file the new bytes made longer is cut back, one they cut grows again
  // (as a hole, which the kept tail then fills).
  struct stat now {};
  if (Retried([&] { return ::fstat(earlier_, &now); }) != 0 || now.st_size != oldSize) {
    whole = Truncate(earlier_, oldSize) && whole;
    changed = true;
  }
  restore(head_, headBytes_, touched, true);
  if (cut) {
    if (tailKept_) {
      restore(tail_, tailBytes_, oldSize, false);
    } else {
      whole = false;
    }
  }
  // Nothing was changed, nothing needs to reach the disk.
  if (!changed) return whole;
  whole = Flush(earlier_) && whole;
  return CloseCheck(earlier_) && whole;
}

// Writes the new content over the earlier file, flushes it and cuts it to its new length; after
// a failure what the new bytes covered goes back.
bool CarefulSave::WriteInPlace() {
  if (!StillNamed()) return Restart() && Commit();
  struct stat st {};
  if (Retried([&] { return ::fstat(earlier_, &st); }) != 0) {
    return Fail(errno, SaveStage::kWrite);
  }
  const off_t oldSize = st.st_size;
  const auto newSize = static_cast<off_t>(bytes_.size());
  // The part the new bytes cover, a few times their size at most; the tail only if small.
  if (!KeepRange(0, std::min(oldSize, newSize), head_, headBytes_, newSize)) {
    return Fail(errno == 0 ? EIO : errno, SaveStage::kWrite);
  }
  tailKept_ = oldSize <= newSize || KeepRange(newSize, oldSize, tail_, tailBytes_, kKeptTailBytes);

  const SizeLimitSignalHeld held(sizeLimited_);
  bool cut = false;
  off_t touched = 0;
  bool ok = WriteAllAt(earlier_, bytes_, 0, &touched) && Flush(earlier_);
  if (ok && oldSize > newSize) {
    ok = Truncate(earlier_, newSize);
    // A cut that failed may still have cut part of it.
    struct stat after {};
    cut = ok || Retried([&] { return ::fstat(earlier_, &after); }) != 0 || after.st_size < oldSize;
  }
  // The file's last close reports what a file system that stores at close could not store.
  ok = ok && Flush(earlier_) && CloseCheck(earlier_);
  if (ok && !StillNamed()) {
    // Written into a file that no longer goes by the name: it gets its bytes back, and the save
    // starts over with the file that does.
    if (!PutBack(oldSize, cut, touched)) putBackFailed_ = true;
    return Restart() && Commit();
  }
  if (ok) return true;
  const int error = errno;
  if (!PutBack(oldSize, cut, touched)) putBackFailed_ = true;
  return Fail(error, SaveStage::kWrite);
}

// The whole new file takes the name: exchanged with the earlier file, which must be the one
// examined, or made under a name still free.
bool CarefulSave::Replace() {
  if (earlier_ < 0) {
    int done = RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, RENAME_NOREPLACE);
    if (done != 0 && Unsupported(errno)) {
      // No such rename here: a second link is made as atomically, and never over a file.
      done = Retried([&] {
        return ::linkat(entryDir_, temporaryName_.c_str(), entryDir_, entryName_.c_str(), 0);
      });
      if (done == 0) {
        Retried([&] { return ::unlinkat(entryDir_, temporaryName_.c_str(), 0); });
      } else if (errno != EEXIST) {
        // Nor links (a FAT volume, the web build's file system): a rename after a last look.
        struct stat st {};
        if (StatAt(entryDir_, entryName_, st, AT_SYMLINK_NOFOLLOW)) {
          errno = EEXIST;
          done = -1;
        } else {
          done = RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, 0);
        }
      }
    }
    if (done == 0) return true;
    if (errno == EEXIST && options_.replace) return Restart() && Commit();
    return false;
  }
  if (RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, RENAME_EXCHANGE) != 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENOENT && StatAt(entryDir_, temporaryName_, st, AT_SYMLINK_NOFOLLOW) &&
        SameFile(st, temporaryStat_)) {
      // Another program removed the earlier file meanwhile: the save starts over, making it anew.
      return Restart() && Commit();
    }
    errno = error;
    if (!Unsupported(errno)) return false;
    // No exchange here: the plainer rename, right after a last look at what it replaces.
    if (!StatAt(entryDir_, entryName_, st, AT_SYMLINK_NOFOLLOW) || !SameFile(st, earlierStat_)) {
      return Restart() && Commit();
    }
    return RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, 0) == 0;
  }
  struct stat out {};
  if (StatAt(entryDir_, temporaryName_, out, AT_SYMLINK_NOFOLLOW) && SameFile(out, earlierStat_)) {
    exchanged_ = true;
    return true;
  }
  // Another file stood under the name: it goes back, and the save starts over, if the new file
  // is what came back. Otherwise the names keep changing under the save: it gives up, and the
  // file under the temporary name, whoever's it is, stays there.
  // Each exchange moves files between the two names and loses none; another program renaming
  // the name meanwhile may need a few before the new file is back.
  for (int undo = 0; undo < kMaxUndoExchanges; ++undo) {
    struct stat back {};
    if (RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, RENAME_EXCHANGE) != 0) break;
    if (StatAt(entryDir_, temporaryName_, back, AT_SYMLINK_NOFOLLOW) &&
        SameFile(back, temporaryStat_)) {
      return Restart() && Commit();
    }
  }
  NoteNames();
  temporaryName_.clear();
  return Fail(EBUSY, SaveStage::kReplace);
}

// After an exchange that could not be undone: where the new file and the one it replaced are.
void CarefulSave::NoteNames() {
  struct stat named {};
  const bool found = StatAt(entryDir_, entryName_, named, AT_SYMLINK_NOFOLLOW);
  if (found && SameFile(named, temporaryStat_)) {
    notes_.push_back(entryName_ + " holds the new content; the file it replaced is in " +
                     temporaryName_);
  } else if (!found && errno != ENOENT) {
    notes_.push_back(entryName_ + " may hold the new content; the file it replaced may be in " +
                     temporaryName_ + " (" + std::strerror(errno) + ")");
  } else {
    notes_.push_back("a file may be left behind: " + temporaryName_);
  }
}

// The new file has the name: the change reaches the disk, and then the earlier file, now under
// the temporary name, goes. Where the change cannot be flushed, the earlier file gets its name
// back (a new file with no earlier one goes again), so that a failed save changed nothing.
bool CarefulSave::Settle() {
  if (!FlushDirectory(entryDir_, earlier_)) {
    const int error = errno;
    struct stat st {};
    if (exchanged_) {
      if (RenameAt2(entryDir_, temporaryName_, entryDir_, entryName_, RENAME_EXCHANGE) == 0 &&
          StatAt(entryDir_, temporaryName_, st, AT_SYMLINK_NOFOLLOW) &&
          SameFile(st, temporaryStat_)) {
        FlushDirectory(entryDir_, earlier_);
        return Fail(error, SaveStage::kReplace);  // which removes the new file
      }
      NoteNames();
    } else if (earlier_ < 0) {
      if (StatAt(entryDir_, entryName_, st, AT_SYMLINK_NOFOLLOW) && SameFile(st, temporaryStat_) &&
          Retried([&] { return ::unlinkat(entryDir_, entryName_.c_str(), 0); }) == 0) {
        FlushDirectory(entryDir_, earlier_);
      } else {
        notes_.push_back(entryName_ + " holds the new content, but may not be on the disk");
      }
    } else {
      notes_.push_back(entryName_ + " holds the new content, but may not be on the disk; the " +
                       "earlier one is gone");
    }
    temporaryName_.clear();
    return Fail(error, SaveStage::kReplace);
  }
  if (exchanged_ &&
      Retried([&] { return ::unlinkat(entryDir_, temporaryName_.c_str(), 0); }) != 0) {
    notes_.push_back("the earlier " + entryName_ + " is still there as " + temporaryName_ + " (" +
                     std::strerror(errno) + ")");
  }
  temporaryName_.clear();
  Abandon();
  return true;
}

bool CarefulSave::Commit() {
  if (dir_ < 0) return Fail(EBADF, SaveStage::kWrite);
  if (!inPlace_) {
    // Every byte on the disk, and the file closed (file systems that store at close fail
    // there), before the name changes over to the new file; a disk without room for the second
    // copy may still take the bytes in place.
    if (!Flush(temporary_) || !CloseWritten(temporary_)) {
      const int error = errno;
      int refusal = error;
      if (!NoRoom(error) || !GoInPlace(refusal)) return Fail(error, SaveStage::kWrite);
    }
  }
  if (!inPlace_) {
    const int restartsBefore = restarts_;
    const bool replaced = Replace();
    if (restarts_ != restartsBefore) return replaced;  // the save that started over has ended
    if (dir_ < 0) return false;                        // failed and given up already
    if (replaced) return Settle();
    const int error = errno;
    // A file mounted on its own, or a directory that refuses the rename: write in place.
    int refusal = error;
    if (!RefusedByTheDirectory(error) || !GoInPlace(refusal)) {
      return Fail(error, SaveStage::kReplace);
    }
  }
  const int restartsBefore = restarts_;
  const bool written = WriteInPlace();
  if (restarts_ != restartsBefore) return written;
  if (written) Abandon();
  return written;
}

bool CarefulSave::OpenInWorkingDirectory(std::string_view name, SaveOptions options) {
  Abandon();
  const int cwd = Retried([] { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (cwd < 0) return Fail(errno, SaveStage::kOpen);
  const bool opened = Open(cwd, name, options);
  ::close(cwd);
  return opened;
}
