// Preloaded into kwoapp-replay by the tests: a file system that stores at close and fails there.
// Closing any file whose name ends in ".failclose" closes it and then reports an input/output
// error, as a network or FUSE file system does when the bytes could not be stored.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const Close real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  const char suffix[] = ".failclose";
  const bool fails = n >= static_cast<ssize_t>(sizeof suffix - 1) &&
                     std::memcmp(path + n - (sizeof suffix - 1), suffix, sizeof suffix - 1) == 0;
  const int result = real(fd);
  if (result != 0 || !fails) return result;
  errno = EIO;
  return -1;
}
