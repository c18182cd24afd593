// What the C library of the web build (the page and the Node.js runner) leaves out. Its file
// system keeps no extended attributes: those calls fail as on a file system without them, which
// the save takes in its stride. Random bytes come from the system's source through getentropy.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

extern "C" ssize_t flistxattr(int, char*, std::size_t) {
  errno = ENOTSUP;
  return -1;
}

extern "C" ssize_t fgetxattr(int, const char*, void*, std::size_t) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int fsetxattr(int, const char*, const void*, std::size_t, int) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int fremovexattr(int, const char*) {
  errno = ENOTSUP;
  return -1;
}

extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < length;) {
    // getentropy gives at most 256 bytes a call.
    const std::size_t n = std::min<std::size_t>(length - done, 256);
    if (getentropy(bytes + done, n) != 0) return -1;
    done += n;
  }
  return static_cast<ssize_t>(length);
}
