// A file system for the save tests that stores files the way network and FUSE file systems do,
// when they are closed: a pass-through to a backing directory whose close of a handle opened for
// writing fails with EIO while the mode is "fail" (a file named fail in the backing directory's
// parent switches it on). Run in the foreground: store_at_close BACKING MOUNTPOINT [fuse options].
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

static int backing = -1;
static char switchPath[PATH_MAX];
// Handles opened for writing, by their descriptor here (a close is not told how it was opened).
static bool writable[4096];

// A path of the mount as a path relative to the backing directory.
static const char* Relative(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

static int Result(int r) {
  return r < 0 ? -errno : 0;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(fstat((int)fi->fh, st));
  return Result(fstatat(backing, Relative(path), st, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char* path, char* into, size_t size) {
  const ssize_t n = readlinkat(backing, Relative(path), into, size - 1);
  if (n < 0) return -errno;
  into[n] = '\0';
  return 0;
}

static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  const int fd = openat(backing, Relative(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    close(fd);
    return -errno;
  }
  for (struct dirent* e = readdir(dir); e != NULL; e = readdir(dir)) {
    fill(buffer, e->d_name, NULL, 0, 0);
  }
  closedir(dir);
  return 0;
}

static int MakeDir(const char* path, mode_t mode) {
  return Result(mkdirat(backing, Relative(path), mode));
}

static int Unlink(const char* path) {
  return Result(unlinkat(backing, Relative(path), 0));
}

static int RemoveDir(const char* path) {
  return Result(unlinkat(backing, Relative(path), AT_REMOVEDIR));
}

static int SymLink(const char* target, const char* path) {
  return Result(symlinkat(target, backing, Relative(path)));
}

static int Rename(const char* from, const char* to, unsigned int flags) {
  return Result(renameat2(backing, Relative(from), backing, Relative(to), flags));
}

static int Link(const char* from, const char* to) {
  return Result(linkat(backing, Relative(from), backing, Relative(to), 0));
}

static int ChMod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(fchmod((int)fi->fh, mode));
  return Result(fchmodat(backing, Relative(path), mode, 0));
}

static int ChOwn(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(fchown((int)fi->fh, uid, gid));
  return Result(fchownat(backing, Relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(ftruncate((int)fi->fh, size));
  const int fd = openat(backing, Relative(path), O_WRONLY);
  if (fd < 0) return -errno;
  const int r = Result(ftruncate(fd, size));
  close(fd);
  return r;
}

static int UTimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
  if (fi != NULL) return Result(futimens((int)fi->fh, times));
  return Result(utimensat(backing, Relative(path), times, AT_SYMLINK_NOFOLLOW));
}

static int Opened(int fd, struct fuse_file_info* fi) {
  if (fd < 0) return -errno;
  if (fd >= (int)(sizeof writable / sizeof writable[0])) {
    close(fd);
    return -EMFILE;
  }
  writable[fd] = (fi->flags & O_ACCMODE) != O_RDONLY;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  return Opened(openat(backing, Relative(path), fi->flags & ~O_NOFOLLOW), fi);
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  return Opened(openat(backing, Relative(path), fi->flags, mode), fi);
}

static int Read(const char* path, char* into, size_t size, off_t at, struct fuse_file_info* fi) {
  (void)path;
  const ssize_t n = pread((int)fi->fh, into, size, at);
  return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* bytes, size_t size, off_t at,
                 struct fuse_file_info* fi) {
  (void)path;
  const ssize_t n = pwrite((int)fi->fh, bytes, size, at);
  return n < 0 ? -errno : (int)n;
}

static int StatFs(const char* path, struct statvfs* st) {
  (void)path;
  return Result(fstatvfs(backing, st));
}

// Every close of a handle: where the bytes are stored, and where it fails.
static int Flush(const char* path, struct fuse_file_info* fi) {
  (void)path;
  if (writable[fi->fh] && access(switchPath, F_OK) == 0) return -EIO;
  return 0;
}

static int Release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  writable[fi->fh] = false;
  close((int)fi->fh);
  return 0;
}

static int FSync(const char* path, int dataOnly, struct fuse_file_info* fi) {
  (void)path;
  return Result(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static void* Init(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  config->use_ino = 1;
  // What the kernel caches it would not ask again; this file system answers every time.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .readlink = ReadLink,
    .mkdir = MakeDir,
    .unlink = Unlink,
    .rmdir = RemoveDir,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChMod,
    .chown = ChOwn,
    .truncate = Truncate,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .flush = Flush,
    .release = Release,
    .fsync = FSync,
    .readdir = ReadDir,
    .init = Init,
    .create = Create,
    .utimens = UTimens,
};

int main(int argc, char* argv[]) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s BACKING MOUNTPOINT [fuse options]\n", argv[0]);
    return 2;
  }
  backing = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (backing < 0) {
    perror(argv[1]);
    return 2;
  }
  snprintf(switchPath, sizeof switchPath, "%s/../fail", argv[1]);
  // The rest goes to FUSE: the mount point and its options, in the foreground, one thread.
  char* args[64];
  int n = 0;
  args[n++] = argv[0];
  args[n++] = (char*)"-f";
  args[n++] = (char*)"-s";
  for (int i = 2; i < argc && n < 63; ++i) args[n++] = argv[i];
  args[n] = NULL;
  return fuse_main(n, args, &kOperations, NULL);
}
