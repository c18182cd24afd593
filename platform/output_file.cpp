// The output-file service: KWO.APP opened, written and closed the way a DOS program does, each
// failure in the terms it reports it, saved by the careful save of the host's file system.
#include <cerrno>
#include <string>
#include <string_view>

#include "hostfs/careful_save.h"
#include "platform/private/output_file.h"
#include "platform/private/state.h"

namespace {

struct OutputFile {
  bool open = false;
  CarefulSave save;
};

OutputFile gOut;

FileFailure FailureOf(int error, SaveStage stage) {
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
      return stage == SaveStage::kWrite ? FileFailure::kDiskFull : FileFailure::kTooManyFiles;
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
      return stage == SaveStage::kOpen ? FileFailure::kTooManyFiles : FileFailure::kDeviceIoError;
  }
}

// What the save has to say besides its outcome goes to the user's terminal.
void ReportNotes() {
  for (const std::string& note : gOut.save.notes()) CurrentHost().ReportError(note);
}

FileResult Fail(int error, SaveStage stage) {
  const bool damaged = gOut.save.putBackFailed();
  gOut.save.Abandon();
  gOut.open = false;
  const FileResult result{FailureOf(error, stage), error};
  MachineState().fileFailed = true;
  CurrentObserver().OnFileFail(result.failure);
  // The form's message names the first failure; that the earlier file could not be restored
  // either is for the user's terminal.
  ReportNotes();
  if (damaged) {
    CurrentHost().ReportError(
        "the earlier content could not be put back either: the file may be damaged");
  }
  return result;
}

FileResult FailedSave() {
  return Fail(gOut.save.error(), gOut.save.stage());
}

}  // namespace

FileResult CreateOutputFile(std::string_view name) {
  CurrentObserver().OnFileCreate(name);
  MachineState().outputName = std::string(name);
  CloseOutputFileSilently();
  gOut.open = true;
  if (!gOut.save.OpenInWorkingDirectory(name)) return FailedSave();
  return {};
}

FileResult WriteFileBytes(std::string_view bytes) {
  CurrentObserver().OnFileWrite(bytes.size());
  if (!gOut.open) return Fail(EBADF, SaveStage::kWrite);
  if (!gOut.save.Write(bytes)) return FailedSave();
  return {};
}

FileResult CloseOutputFile() {
  CurrentObserver().OnFileClose();
  if (!gOut.open) return {};
  gOut.open = false;
  if (!gOut.save.Commit()) return FailedSave();
  ReportNotes();
  return {};
}

void CloseOutputFileSilently() {
  gOut.save.Abandon();
  gOut.open = false;
}
