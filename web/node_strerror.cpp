// The replay runner under Node.js says what the native runner says for the same failure: the
// system's words for each error as the GNU C library has them, not the shorter ones of the C
// library the WebAssembly build comes with ("Filename too long", "I/O error", ...).
#include <cerrno>
#include <cstdio>
#include <cstring>

// Gives the message for an errno value by taking over the C library's own name: extern "C" leaves
// the name unmangled, so calls to strerror in the linked program can resolve here. The result is
// either a string literal or the static buffer below, so a caller must neither free it nor write
// to it.
extern "C" char* strerror(int error) {
  // Null means that no case matched, which the test after the switch relies on.
  const char* text = nullptr;
  // The labels are the errno macros because the numbers behind them differ between platforms:
  // ENOENT is 2 on Linux but not under Emscripten. Two macros with the same value cannot both be
  // listed, as duplicate case labels do not compile.
  switch (error) {
    // clang-format off
    case 0: text = "Success"; break;
    case EPERM: text = "Operation not permitted"; break;
    case ENOENT: text = "No such file or directory"; break;
    case ESRCH: text = "No such process"; break;
    case EINTR: text = "Interrupted system call"; break;
    case EIO: text = "Input/output error"; break;
    case ENXIO: text = "No such device or address"; break;
    case E2BIG: text = "Argument list too long"; break;
    case ENOEXEC: text = "Exec format error"; break;
    case EBADF: text = "Bad file descriptor"; break;
    case ECHILD: text = "No child processes"; break;
    case EAGAIN: text = "Resource temporarily unavailable"; break;
    case ENOMEM: text = "Cannot allocate memory"; break;
    case EACCES: text = "Permission denied"; break;
    case EFAULT: text = "Bad address"; break;
    case EBUSY: text = "Device or resource busy"; break;
    case EEXIST: text = "File exists"; break;
    case EXDEV: text = "Invalid cross-device link"; break;
    case ENODEV: text = "No such device"; break;
    case ENOTDIR: text = "Not a directory"; break;
    case EISDIR: text = "Is a directory"; break;
    case EINVAL: text = "Invalid argument"; break;
    case ENFILE: text = "Too many open files in system"; break;
    case EMFILE: text = "Too many open files"; break;
    case ENOTTY: text = "Inappropriate ioctl for device"; break;
    case ETXTBSY: text = "Text file busy"; break;
    case EFBIG: text = "File too large"; break;
    case ENOSPC: text = "No space left on device"; break;
    case ESPIPE: text = "Illegal seek"; break;
    case EROFS: text = "Read-only file system"; break;
    case EMLINK: text = "Too many links"; break;
    case EPIPE: text = "Broken pipe"; break;
    case EDOM: text = "Numerical argument out of domain"; break;
    case ERANGE: text = "Numerical result out of range"; break;
    case EDEADLK: text = "Resource deadlock avoided"; break;
    case ENAMETOOLONG: text = "File name too long"; break;
    case ENOLCK: text = "No locks available"; break;
    case ENOSYS: text = "Function not implemented"; break;
    case ENOTEMPTY: text = "Directory not empty"; break;
    case ELOOP: text = "Too many levels of symbolic links"; break;
    case ENODATA: text = "No data available"; break;
    case EOVERFLOW: text = "Value too large for defined data type"; break;
    case EILSEQ: text = "Invalid or incomplete multibyte or wide character"; break;
    case EOPNOTSUPP: text = "Operation not supported"; break;
    case ETIMEDOUT: text = "Connection timed out"; break;
    case ESTALE: text = "Stale file handle"; break;
    case EDQUOT: text = "Disk quota exceeded"; break;
    case ECANCELED: text = "Operation canceled"; break;
    // clang-format on
    default:
      // Leaves text null, so the number itself is reported.
      break;
  }
  // Static, because the pointer outlives the call; the next unlisted error overwrites it. The
  // longest result fits: 14 characters of words, 11 for the lowest int and the terminator make 26
  // of the 32 bytes.
  static char unknown[32];
  if (text == nullptr) {
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", error);
    return unknown;
  }
  // The standard signature returns a plain char*, hence the cast; the literal behind it stays
  // read-only.
  return const_cast<char*>(text);
}
