// The output file: one file at a time, opened, filled and closed in one go.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/frontend.h"
#include "platform/private/output_file.h"

namespace {

int gFile = -1;

FileFailure FailureOf(int error, bool opening) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileFailure::kPathNotFound;
    case EROFS:
      return FileFailure::kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileFailure::kAccessDenied;
    case EAGAIN:
      return FileFailure::kSharingConflict;
    case EMFILE:
    case ENFILE:
      return FileFailure::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return FileFailure::kDiskFull;
    case EIO:
      return FileFailure::kDeviceIoError;
    default:
      return opening ? FileFailure::kTooManyFiles : FileFailure::kDeviceIoError;
  }
}

FileResult Fail(int error, bool opening) {
  const FileResult result{FailureOf(error, opening), error};
  CurrentFrontend().OnFileFail(result.failure);
  return result;
}

}  // namespace

FileResult CreateOutputFile(std::string_view name) {
  CurrentFrontend().OnFileCreate(name);
  CloseOutputFileSilently();
  const std::string path(name);
  gFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (gFile < 0) return Fail(errno, true);
  return {};
}

FileResult WriteFileBytes(std::string_view bytes) {
  CurrentFrontend().OnFileWrite(bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(gFile, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno, false);
    if (n == 0) return Fail(ENOSPC, false);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

FileResult CloseOutputFile() {
  CurrentFrontend().OnFileClose();
  const int file = gFile;
  gFile = -1;
  if (file < 0) return {};
  if (::fsync(file) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(file);
    return Fail(error, false);
  }
  if (::close(file) != 0) return Fail(errno, false);
  return {};
}

void CloseOutputFileSilently() {
  if (gFile >= 0) ::close(gFile);
  gFile = -1;
}
