// The output file, written so that a failed save loses nothing: the bytes go to a temporary file
// beside the target, reach the disk, and only then replace the target in one rename. Until that
// rename an earlier file stays exactly as it was, and a failure removes the temporary file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/private/output_file.h"
#include "platform/private/state.h"

namespace {

// Where an operation failed decides what some system errors mean.
enum class Stage {
  kOpen,     // checking the earlier file and creating the temporary one
  kWrite,    // writing and flushing the bytes
  kReplace,  // the rename over the target
};

struct OutputFile {
  int file = -1;          // the temporary file being filled
  int earlier = -1;       // the file being replaced, held locked until it is replaced
  std::string temporary;  // the temporary file's path
  std::string target;     // the path it replaces
  std::string directory;  // the directory of both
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

// Gives up the file being written: the temporary file goes, the earlier file is let go.
void Abandon() {
  if (gOut.file >= 0) ::close(gOut.file);
  if (!gOut.temporary.empty()) ::unlink(gOut.temporary.c_str());
  if (gOut.earlier >= 0) ::close(gOut.earlier);
  gOut = {};
}

FileResult Fail(int error, Stage stage) {
  Abandon();
  const FileResult result{FailureOf(error, stage), error};
  MachineState().fileFailed = true;
  CurrentFrontend().OnFileFail(result.failure);
  return result;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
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

}  // namespace

FileResult CreateOutputFile(std::string_view name) {
  CurrentFrontend().OnFileCreate(name);
  CloseOutputFileSilently();
  gOut.target = std::string(name);

  // What stands under the name now decides whether it may be replaced and with which bits.
  struct stat earlier {};
  bool replacing = false;
  if (::lstat(gOut.target.c_str(), &earlier) == 0) {
    if (S_ISLNK(earlier.st_mode)) {
      // A link is kept: the file it leads to is the one replaced.
      char* resolved = ::realpath(gOut.target.c_str(), nullptr);
      if (resolved != nullptr) {
        gOut.target = resolved;
        std::free(resolved);
        if (::stat(gOut.target.c_str(), &earlier) != 0) return Fail(errno, Stage::kOpen);
      } else if (errno != ENOENT) {
        return Fail(errno, Stage::kOpen);
      }
    }
    if (S_ISDIR(earlier.st_mode)) return Fail(EISDIR, Stage::kOpen);
    if (S_ISREG(earlier.st_mode)) {
      replacing = true;
    } else if (!S_ISLNK(earlier.st_mode)) {
      return Fail(EACCES, Stage::kOpen);  // a device, pipe or socket is no application file
    }
  } else if (errno != ENOENT) {
    return Fail(errno, Stage::kOpen);
  }

  if (replacing) {
    // A file without any write permission is read-only, for every user, root included.
    if ((earlier.st_mode & 0222) == 0) return Fail(EACCES, Stage::kOpen);
    // Opening it for writing (without truncating) asks the system whether we may write it.
    gOut.earlier = ::open(gOut.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (gOut.earlier < 0) return Fail(errno, Stage::kOpen);
    if (HeldByAnotherProgram(gOut.earlier)) return Fail(EAGAIN, Stage::kOpen);
  }

  gOut.directory = DirectoryOf(gOut.target);
  std::string pattern = gOut.directory + "/." + BaseNameOf(gOut.target) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  gOut.file = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (gOut.file < 0) return Fail(errno, Stage::kOpen);
  gOut.temporary = buffer.data();

  mode_t mode = 0666 & ~CurrentUmask();
  if (replacing) {
    mode = earlier.st_mode & 07777;
    // Keep the owner and group where we may (root may); the bits are set after, since a change
    // of owner clears the set-id bits.
    if (earlier.st_uid != ::geteuid() || earlier.st_gid != ::getegid()) {
      if (::fchown(gOut.file, earlier.st_uid, earlier.st_gid) != 0) {
        // Not allowed for an ordinary user: the new file is then ours.
      }
    }
  }
  if (::fchmod(gOut.file, mode) != 0) return Fail(errno, Stage::kOpen);
  return {};
}

FileResult WriteFileBytes(std::string_view bytes) {
  CurrentFrontend().OnFileWrite(bytes.size());
  if (gOut.file < 0) return Fail(EBADF, Stage::kWrite);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(gOut.file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno, Stage::kWrite);
    if (n == 0) return Fail(ENOSPC, Stage::kWrite);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

FileResult CloseOutputFile() {
  CurrentFrontend().OnFileClose();
  if (gOut.file < 0) return {};
  // Every byte on the disk before the name changes over to the new file.
  if (::fsync(gOut.file) != 0 && errno != EINVAL) return Fail(errno, Stage::kWrite);
  const int file = gOut.file;
  gOut.file = -1;
  if (::close(file) != 0 && errno != EINTR) return Fail(errno, Stage::kWrite);
  if (::rename(gOut.temporary.c_str(), gOut.target.c_str()) != 0) {
    return Fail(errno, Stage::kReplace);
  }
  gOut.temporary.clear();
  // The new entry itself reaches the disk too; the file is already in place, so a directory that
  // cannot be flushed is no failure of the save.
  const int directory = ::open(gOut.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  Abandon();
  return {};
}

void CloseOutputFileSilently() {
  Abandon();
}
