// The console: whether someone watches it, error reports for the user's terminal, and the
// messages of failed file operations.
#include "platform/private/state.h"

bool WatchedConsole() {
  EnterService();
  return CurrentHost().WatchedConsole();
}

void ReportError(std::string_view line) {
  EnterService();
  CurrentHost().ReportError(line);
}

// Returns string literals, so the caller may keep the pointer and must not free it.
const char* FileFailureMessage(FileFailure failure) {
  switch (failure) {
    case FileFailure::kNone:
      return "";
    case FileFailure::kPathNotFound:
      return "Path not found";
    // Both causes give this one text, so the message alone can't tell them apart.
    case FileFailure::kSharingConflict:
    case FileFailure::kWriteProtected:
      return "Permission denied";
    case FileFailure::kAccessDenied:
      return "Path/File access error";
    case FileFailure::kTooManyFiles:
      return "Too many files";
    case FileFailure::kDiskFull:
      return "Disk full";
    case FileFailure::kDiskNotReady:
      return "Disk not ready";
    case FileFailure::kMediaError:
      return "Disk-media error";
    case FileFailure::kDeviceFault:
      return "Device fault";
    case FileFailure::kDeviceIoError:
      return "Device I/O error";
  }
  // Reached only by a value without a case above, so the result is never null.
  return "Device I/O error";
}
