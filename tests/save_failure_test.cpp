// Saves that fail, each for a cause this machine can produce: the right message on standard
// error, exit status 1, and an earlier KWO.APP left byte for byte as it was, with no temporary
// file left behind. File systems of their own (read-only, full) are mounted where the tests run
// as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "output/application_file.h"
#include "platform/font.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "replay/replay.h"
#include "tests/support/cells.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_host.h"
#include "tests/support/replay_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlier = "Handle:       an earlier application\r\n" + std::string(3000, 'e');
const std::string kSaveKeys = "key 1\ntype Zed\nkey F10\n";

struct Failed {
  int status = -1;
  std::string screen;
  std::string errors;              // standard error
  std::vector<std::string> trace;  // from the create on
};

// Runs the session in dir with its trace and standard error kept outside dir, which may be
// read-only, full or gone.
Failed RunCapturing(const fs::path& dir, const fs::path& side, const std::string& keys) {
  fs::create_directories(side);
  Failed f;
  StderrCapture capture(side / "stderr.txt");
  const ReplayOutcome run = RunReplay("trace " + (side / "t.txt").string() + "\n" + keys, dir);
  f.errors = capture.Finish();
  f.status = run.status;
  f.screen = run.screen;
  const std::vector<std::string> trace = ReadLines(side / "t.txt");
  const auto create = std::find(trace.begin(), trace.end(), "create KWO.APP");
  f.trace.assign(create, trace.end());
  return f;
}

// What every failed save shows: the message with its locator on standard error, the failure in
// the trace, no farewell, exit status 1.
void ExpectFailure(const Failed& f, const std::string& message) {
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.errors.rfind(message + " in module KWOAPP at SaveApplication (", 0), 0u) << f.errors;
  EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
  EXPECT_NE(std::find(f.trace.begin(), f.trace.end(), "fail " + message), f.trace.end());
  ASSERT_FALSE(f.trace.empty());
  EXPECT_EQ(f.trace.back(), "end 1");
  EXPECT_EQ(f.screen, "");  // the start mode again, cleared; no farewell
}

void ExpectEarlierIntact(const fs::path& dir, const std::vector<std::string>& names) {
  EXPECT_EQ(ReadBytes(dir / "KWO.APP"), kEarlier);
  EXPECT_EQ(FileNames(dir), names);  // no temporary file left
}

TEST(SaveFailure, AReadOnlyKwoAppIsRefusedEvenForRoot) {
  for (const mode_t mode : {0444u, 0400u, 0555u, 0000u}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const fs::path dir = FreshTestDir("fail-readonly");
    WriteBytes(dir / "KWO.APP", kEarlier);
    ASSERT_EQ(::chmod((dir / "KWO.APP").c_str(), mode), 0);
    const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
    ExpectFailure(f, "Path/File access error");
    EXPECT_EQ(f.errors,
              "Path/File access error in module KWOAPP at SaveApplication (creating "
              "KWO.APP)\n");
    ExpectEarlierIntact(dir, {"KWO.APP"});
    struct stat st {};
    ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST(SaveFailure, ADirectoryNamedKwoAppIsRefused) {
  const fs::path dir = FreshTestDir("fail-directory");
  fs::create_directory(dir / "KWO.APP");
  WriteBytes(dir / "KWO.APP" / "inside", kEarlier);
  const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
  ExpectFailure(f, "Path/File access error");
  EXPECT_TRUE(fs::is_directory(dir / "KWO.APP"));
  EXPECT_EQ(ReadBytes(dir / "KWO.APP" / "inside"), kEarlier);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
}

// A link that can only lead to a directory is refused as the system's own open refuses it
// ("Is a directory"), whether the directory is there or not: nothing is made through it.
TEST(SaveFailure, ALinkToADirectoryIsRefused) {
  for (const char* target : {"sub/", "missing/", "sub", "sub/.", ".", "sub/.."}) {
    SCOPED_TRACE(target);
    const fs::path dir = FreshTestDir("fail-link-directory");
    fs::create_directory(dir / "sub");
    fs::create_symlink(target, dir / "KWO.APP");
    const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
    ExpectFailure(f, "Path/File access error");
    EXPECT_EQ(fs::read_symlink(dir / "KWO.APP"), target);
    EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"KWO.APP", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
}

TEST(SaveFailure, ARemovedCurrentDirectoryIsPathNotFound) {
  const fs::path dir = FreshTestDir("fail-removed");
  const fs::path side = dir.string() + "-side";
  fs::create_directories(side);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  fs::remove(dir);
  std::ostringstream out, err;
  StderrCapture capture(side / "stderr.txt");
  const int status =
      RunReplayScript("trace " + (side / "t.txt").string() + "\n" + kSaveKeys, out, err);
  Failed f;
  f.errors = capture.Finish();
  fs::current_path(before);
  f.status = status;
  f.screen = out.str();
  const std::vector<std::string> trace = ReadLines(side / "t.txt");
  f.trace.assign(std::find(trace.begin(), trace.end(), "create KWO.APP"), trace.end());
  ExpectFailure(f, "Path not found");
  EXPECT_FALSE(fs::exists(dir));
}

// A child process that holds a lock on the file until told to let go.
class LockHolder {
 public:
  enum class Kind { kRecordWrite, kRecordRead, kOpenFileWrite, kFlockExclusive, kFlockShared };

  LockHolder(const fs::path& file, Kind kind) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(file.c_str(), O_RDWR);
      bool locked = fd >= 0;
      struct flock lock {};
      lock.l_whence = SEEK_SET;
      lock.l_len = 0;
      switch (kind) {
        case Kind::kRecordWrite:
          lock.l_type = F_WRLCK;
          locked = locked && ::fcntl(fd, F_SETLK, &lock) == 0;
          break;
        case Kind::kRecordRead:
          lock.l_type = F_RDLCK;
          locked = locked && ::fcntl(fd, F_SETLK, &lock) == 0;
          break;
        case Kind::kOpenFileWrite:
          lock.l_type = F_WRLCK;
          locked = locked && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
          break;
        case Kind::kFlockExclusive:
          locked = locked && ::flock(fd, LOCK_EX) == 0;
          break;
        case Kind::kFlockShared:
          locked = locked && ::flock(fd, LOCK_SH) == 0;
          break;
      }
      const char answer = locked ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST(SaveFailure, AFileLockedByAnotherProcessIsPermissionDenied) {
  struct Case {
    const char* what;
    LockHolder::Kind kind;
  };
  const Case cases[] = {
      {"fcntl write lock", LockHolder::Kind::kRecordWrite},
      {"fcntl read lock", LockHolder::Kind::kRecordRead},
      {"open file description lock", LockHolder::Kind::kOpenFileWrite},
      {"flock exclusive", LockHolder::Kind::kFlockExclusive},
      {"flock shared", LockHolder::Kind::kFlockShared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = FreshTestDir("fail-lock");
    WriteBytes(dir / "KWO.APP", kEarlier);
    Failed f;
    {
      LockHolder holder(dir / "KWO.APP", c.kind);
      ASSERT_TRUE(holder.locked());
      f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
    }
    ExpectFailure(f, "Permission denied");
    ExpectEarlierIntact(dir, {"KWO.APP"});
  }
  // Once the lock is gone the same save goes through.
  const fs::path dir = FreshTestDir("fail-lock");
  WriteBytes(dir / "KWO.APP", kEarlier);
  { LockHolder holder(dir / "KWO.APP", LockHolder::Kind::kRecordWrite); }
  EXPECT_EQ(RunReplay(kSaveKeys, dir).status, 0);
  EXPECT_EQ(ReadBytes(dir / "KWO.APP").substr(0, 19), "Handle:       Zed\r\n");
}

TEST(SaveFailure, NoFreeFileHandleIsTooManyFiles) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "replacing" : "new file");
    const fs::path dir = FreshTestDir("fail-handles");
    const fs::path side = dir.string() + "-side";
    fs::create_directories(side);
    if (earlier) WriteBytes(dir / "KWO.APP", kEarlier);
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
      // Standard error to a file first; then no handle is left for the save.
      const int err = ::open((side / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      ::close(err);
      // The sanitizers' runtime opens files of its own to check a type the first time it meets
      // it; one run first lets it meet every type before no handle is left.
      RunReplay("key Esc\n", side / "warm-up");
      const int lowestFree = ::dup(0);
      ::close(lowestFree);
      const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(99);
      const ReplayOutcome run = RunReplay(kSaveKeys, dir);
      ::_exit(run.status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = ReadBytes(side / "stderr.txt");
    EXPECT_EQ(errors.rfind("Too many files in module KWOAPP at SaveApplication (creating", 0), 0u)
        << errors;
    if (earlier) {
      ExpectEarlierIntact(dir, {"KWO.APP"});
    } else {
      EXPECT_TRUE(FileNames(dir).empty());
    }
  }
}

// However few file handles the program may have, a save either replaces KWO.APP as it would
// with many, or fails with "Too many files" and leaves it as it was: a handle it cannot get never
// makes it take another way (written in place, as if the file had no entry of its own).
TEST(SaveFailure, DescriptorLimitsNeverChangeHowTheFileIsSaved) {
  int saved = 0;
  int refused = 0;
  for (int limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    const fs::path dir = FreshTestDir("fail-limits");
    const fs::path side = dir.string() + "-side";
    fs::create_directories(side);
    WriteBytes(dir / "KWO.APP", kEarlier);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &before), 0);
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
      const int err = ::open((side / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      RunReplay("key Esc\n", side / "warm-up");  // see NoFreeFileHandleIsTooManyFiles
      ::close_range(3, ~0u, 0);                  // standard input, output and error only
      const rlimit lowered{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) ::_exit(99);
      ::_exit(RunReplay(kSaveKeys, dir).status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string errors = ReadBytes(side / "stderr.txt");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &after), 0);
    if (WEXITSTATUS(status) == 0) {
      ++saved;
      EXPECT_TRUE(ReadBytes(dir / "KWO.APP").starts_with("Handle:       Zed\r\n"));
      EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
      EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
    } else {
      ++refused;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(errors.rfind("Too many files in module KWOAPP at SaveApplication (", 0), 0u)
          << errors;
      ExpectEarlierIntact(dir, {"KWO.APP"});
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
  // The table spans both outcomes.
  EXPECT_GT(saved, 0);
  EXPECT_GT(refused, 0);
}

TEST(SaveFailure, WithoutWritePermissionAnOrdinaryUserGetsPathFileAccessError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  struct Case {
    const char* what;
    bool earlier;
    mode_t directoryMode;
  };
  // The earlier file belongs to root with 0644; the new one would need a writable directory.
  const Case cases[] = {{"root's file", true, 0777}, {"root's directory", false, 0755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The user nobody must reach the directories: the build tree may lie under a home that
    // only root can enter, so these live in the system's temporary directory.
    const fs::path dir =
        fs::temp_directory_path() / ("kwo-fail-user-" + std::to_string(::getpid()));
    const fs::path side = dir.string() + "-side";
    fs::remove_all(dir);
    fs::remove_all(side);
    fs::create_directories(dir);
    fs::create_directories(side);
    if (c.earlier) WriteBytes(dir / "KWO.APP", kEarlier);
    ::chmod(dir.c_str(), c.directoryMode);
    ::chmod(side.c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
      const int err = ::open((side / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err, 2);
      ::close(err);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(RunReplay(kSaveKeys, dir).status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot switch to the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = ReadBytes(side / "stderr.txt");
    EXPECT_EQ(errors.rfind("Path/File access error in module KWOAPP", 0), 0u) << errors;
    if (c.earlier) {
      ExpectEarlierIntact(dir, {"KWO.APP"});
    } else {
      EXPECT_TRUE(FileNames(dir).empty());
    }
    fs::remove_all(dir);
    fs::remove_all(side);
  }
}

// A small tmpfs of its own, mounted for one test and unmounted after.
class ScratchFileSystem {
 public:
  ScratchFileSystem(const fs::path& dir, const char* options) : dir_(dir) {
    if (::geteuid() != 0) {
      why_ = "not root: cannot mount a file system for the test";
      return;
    }
    if (::mount("kwo-test", dir.c_str(), "tmpfs", 0, options) != 0) {
      why_ = std::string("mount failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~ScratchFileSystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  ScratchFileSystem(const ScratchFileSystem&) = delete;
  ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string why_;
};

TEST(SaveFailure, AReadOnlyFileSystemIsPermissionDenied) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "replacing" : "new file");
    const fs::path dir = FreshTestDir("fail-rofs");
    ScratchFileSystem scratch(dir, "size=64k");
    if (!scratch.mounted()) GTEST_SKIP() << scratch.why();
    if (earlier) WriteBytes(dir / "KWO.APP", kEarlier);
    if (!scratch.MakeReadOnly()) GTEST_SKIP() << "remount read-only failed";
    const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
    ExpectFailure(f, "Permission denied");
    if (earlier) {
      ExpectEarlierIntact(dir, {"KWO.APP"});
    } else {
      EXPECT_TRUE(FileNames(dir).empty());
    }
  }
}

// A file system that stores a file when it is closed and may fail there, as network and FUSE
// file systems do: where the close fails, the save fails and the earlier KWO.APP stays as it was,
// by rename and in place (no new file where there was none); where it works, the save works.
TEST(SaveFailure, AFileSystemThatFailsAtCloseFailsTheSave) {
#ifndef KWO_STORE_AT_CLOSE
  GTEST_SKIP() << "built without FUSE's library (libfuse3-dev)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a FUSE file system";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  const fs::path root = FreshTestDir("fail-at-close");
  const fs::path backing = root / "backing";
  const fs::path mount = root / "mount";
  fs::create_directories(backing);
  fs::create_directories(mount);
  std::cout.flush();
  const pid_t server = ::fork();
  if (server == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(KWO_STORE_AT_CLOSE, KWO_STORE_AT_CLOSE, backing.c_str(), mount.c_str(), nullptr);
    ::_exit(127);
  }
  struct stat above {};
  struct stat at {};
  ::stat(root.c_str(), &above);
  bool mounted = false;
  for (int wait = 0; wait < 100 && !mounted; ++wait) {
    ::usleep(50000);
    mounted = ::stat(mount.c_str(), &at) == 0 && at.st_dev != above.st_dev;
  }
  const auto stop = [&] {
    ::umount2(mount.c_str(), MNT_DETACH);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  };
  if (!mounted) {
    stop();
    GTEST_SKIP() << "the FUSE file system could not be mounted";
  }
  struct Case {
    const char* what;
    bool closeFails;
    bool earlier;
    const char* link;  // a second name: written in place
  };
  const Case cases[] = {
      {"closes that work", false, true, nullptr},
      {"by rename", true, true, nullptr},
      {"in place", true, true, "other.app"},
      {"a new file", true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(backing)) fs::remove_all(entry.path());
    std::vector<std::string> names;
    if (c.earlier) {
      WriteBytes(backing / "KWO.APP", kEarlier);
      names.push_back("KWO.APP");
    }
    if (c.link != nullptr) {
      fs::create_hard_link(backing / "KWO.APP", backing / c.link);
      names.push_back(c.link);
    }
    std::sort(names.begin(), names.end());
    if (c.closeFails) {
      WriteBytes(root / "fail", "");
    } else {
      fs::remove(root / "fail");
    }
    const Failed f = RunCapturing(mount, root.string() + "-side", kSaveKeys);
    if (!c.closeFails) {
      EXPECT_EQ(f.status, 0) << f.errors;
      EXPECT_TRUE(ReadBytes(backing / "KWO.APP").starts_with("Handle:       Zed\r\n"));
      continue;
    }
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.errors.ends_with("\n") &&
                f.errors.find("Device I/O error in module KWOAPP at SaveApplication (closing") !=
                    std::string::npos)
        << f.errors;
    EXPECT_EQ(FileNames(backing), names);  // no temporary file left
    if (c.earlier) {
      EXPECT_EQ(ReadBytes(backing / "KWO.APP"), kEarlier);
    }
  }
  stop();
#endif
}

// Fills every block left on the file system at dir, with a file named filler.
std::string FillUp(const fs::path& dir) {
  const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return "";
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
  return ReadBytes(dir / "filler");
}

// A full disk leaves no room for the temporary copy; an earlier file whose blocks can take the
// new bytes is then written in place, and only where it cannot is the disk full.
TEST(SaveFailure, AFullFileSystemTakesTheSaveInPlaceOrIsDiskFull) {
  struct Case {
    const char* what;
    std::optional<std::string> earlier;
    const char* where;  // nullptr: saved
  };
  const Case cases[] = {
      {"an earlier file with room in its blocks", kEarlier, nullptr},
      {"an empty earlier file", std::string(), "closing KWO.APP"},
      {"no earlier file", std::nullopt, "writing line 1"},
  };
  const fs::path plain = FreshTestDir("fail-full-plain");
  ASSERT_EQ(RunReplay(kSaveKeys, plain).status, 0);
  const std::string saved = ReadBytes(plain / "KWO.APP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = FreshTestDir("fail-full");
    ScratchFileSystem scratch(dir, "size=16k");
    if (!scratch.mounted()) GTEST_SKIP() << scratch.why();
    if (c.earlier) WriteBytes(dir / "KWO.APP", *c.earlier);
    const std::string filler = FillUp(dir);
    ASSERT_FALSE(filler.empty());
    const std::vector<std::string> names = c.earlier ? std::vector<std::string>{"KWO.APP", "filler"}
                                                     : std::vector<std::string>{"filler"};
    const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
    if (c.where == nullptr) {
      EXPECT_EQ(f.status, 0) << f.errors;
      EXPECT_EQ(ReadBytes(dir / "KWO.APP"), saved);
    } else {
      ExpectFailure(f, "Disk full");
      EXPECT_EQ(f.errors,
                std::string("Disk full in module KWOAPP at SaveApplication (") + c.where + ")\n");
      if (c.earlier) {
        EXPECT_EQ(ReadBytes(dir / "KWO.APP"), *c.earlier);
      }
    }
    EXPECT_EQ(FileNames(dir), names);  // no temporary file left
    EXPECT_EQ(ReadBytes(dir / "filler"), filler);
  }
}

// A full disk under a sparse earlier file whose first bytes are a hole: the new bytes find no
// room in place either, and putting the old ones back leaves the hole a hole (a disk of 1 MB
// under a file of 1 GB).
TEST(SaveFailure, APutBackLeavesASparseFileSparse) {
  const fs::path dir = FreshTestDir("fail-sparse");
  ScratchFileSystem scratch(dir, "size=1m");
  if (!scratch.mounted()) GTEST_SKIP() << scratch.why();
  constexpr off_t kSize = off_t{1} << 30;
  {
    const int fd = ::open((dir / "KWO.APP").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "the end", 7, kSize - 7), 7);
    ::close(fd);
  }
  struct stat before {};
  ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &before), 0);
  const std::string filler = FillUp(dir);
  const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
  ExpectFailure(f, "Disk full");
  EXPECT_EQ(f.errors, "Disk full in module KWOAPP at SaveApplication (closing KWO.APP)\n");
  struct stat after {};
  ASSERT_EQ(::stat((dir / "KWO.APP").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  EXPECT_LE(after.st_blocks, before.st_blocks);
  const int fd = ::open((dir / "KWO.APP").c_str(), O_RDONLY);
  std::string head(4096, 'x');
  std::string end(7, 'x');
  EXPECT_EQ(::pread(fd, head.data(), head.size(), 0), 4096);
  EXPECT_EQ(::pread(fd, end.data(), end.size(), kSize - 7), 7);
  ::close(fd);
  EXPECT_EQ(head, std::string(4096, '\0'));
  EXPECT_EQ(end, "the end");
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"KWO.APP", "filler"}));
  EXPECT_EQ(ReadBytes(dir / "filler"), filler);
}

TEST(SaveFailure, NoRoomForANewEntryIsTooManyFiles) {
  // An earlier file is written in place there; a new one finds no entry.
  const fs::path dir = FreshTestDir("fail-entries");
  // One inode: the root directory's.
  ScratchFileSystem scratch(dir, "size=64k,nr_inodes=1");
  if (!scratch.mounted()) GTEST_SKIP() << scratch.why();
  const Failed f = RunCapturing(dir, dir.string() + "-side", kSaveKeys);
  ExpectFailure(f, "Too many files");
  EXPECT_TRUE(FileNames(dir).empty());
}

// A file size limit makes a write fail part of the way (EFBIG), in the real program, which
// ignores the signal that the limit would otherwise kill it with.
TEST(SaveFailure, AFileSizeLimitIsDiskFullAndLeavesTheEarlierFileAsItWas) {
  struct Case {
    const char* what;
    const char* earlier;  // the earlier file's name, none for a new file
    const char* link;     // a second name for it: a hard link, or none
    const char* where;    // the locator
    bool longer = false;  // the earlier file is longer than the limit already
  };
  // The new file is 355 bytes; the limit lets 200 of them through. The earlier file is shorter
  // than the limit, so that its bytes can go back; or longer, made before the limit, and then
  // only the part the write reached needs to go back (nothing beyond the limit changed, so the
  // file is not said to be damaged).
  const Case cases[] = {
      {"replacing by rename", "KWO.APP", nullptr, "writing line 8"},
      {"writing in place over a hard-linked file", "KWO.APP", "other.app", "closing KWO.APP"},
      {"in place over a file longer than the limit", "KWO.APP", "other.app", "closing KWO.APP",
       true},
      {"a new file", nullptr, nullptr, "writing line 8"},
  };
  for (const Case& c : cases) {
    const std::string earlier = c.longer ? kEarlier : "Handle:       an earlier application\r\n";
    SCOPED_TRACE(c.what);
    const fs::path dir = FreshTestDir("fail-size-limit");
    std::vector<std::string> names;
    if (c.earlier != nullptr) {
      WriteBytes(dir / c.earlier, earlier);
      names.push_back(c.earlier);
    }
    if (c.link != nullptr) {
      fs::create_hard_link(dir / c.earlier, dir / c.link);
      names.push_back(c.link);
    }
    std::sort(names.begin(), names.end());
    const ProgramRun run = RunReplayProgram(kSaveKeys, dir, {.fileSizeLimit = 200});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              std::string("Disk full in module KWOAPP at SaveApplication (") + c.where + ")\n");
    EXPECT_EQ(FileNames(dir), names);  // no temporary file left
    for (const std::string& name : names) EXPECT_EQ(ReadBytes(dir / name), earlier) << name;
  }

  // Through a link that led nowhere: the file it names is made for the save, and goes again.
  const fs::path dir = FreshTestDir("fail-size-limit-link");
  fs::create_directory(dir / "made");
  fs::create_symlink("made/new.app", dir / "KWO.APP");
  const ProgramRun run = RunReplayProgram(kSaveKeys, dir, {.fileSizeLimit = 200});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(fs::is_empty(dir / "made"));
  EXPECT_EQ(fs::read_symlink(dir / "KWO.APP"), "made/new.app");
}

// Runs kwoapp-replay on the script under ptrace and kills it at its system call number `killAt`
// (counting the calls it enters); -1 runs it to its end. Returns the number of calls it entered.
int RunKilledAt(const fs::path& dir, const fs::path& script, int killAt) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker cannot run when traced
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0 || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      ::_exit(120);
    }
    ::raise(SIGSTOP);
    const std::string program = std::string(KWO_BINARY_DIR) + "/kwoapp-replay";
    ::execl(program.c_str(), program.c_str(), script.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int stops = 0;
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) break;
    if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) signal = WSTOPSIG(status);
      continue;
    }
    // Stops alternate between entering and leaving a call.
    if (stops++ % 2 == 0 && stops / 2 == killAt) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
  }
  return stops / 2;
}

TEST(SaveFailure, AKillAtAnySystemCallLeavesTheEarlierFileOrTheWholeNewOne) {
  // Replacing by rename, and making a new file: the name never shows a part of a file.
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "replacing" : "a new file");
    const fs::path dir = FreshTestDir("fail-kill");
    const fs::path script = dir.string() + "-script.txt";
    WriteBytes(script, kSaveKeys);
    const auto prepare = [&] {
      for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
      if (earlier) WriteBytes(dir / "KWO.APP", kEarlier);
    };
    prepare();
    const int calls = RunKilledAt(dir, script, -1);
    if (calls < 0) GTEST_SKIP() << "cannot trace a child process";
    // The calls before the save: those of the same keys without F10, which end the script.
    const fs::path before = dir.string() + "-before.txt";
    WriteBytes(before, kSaveKeys.substr(0, kSaveKeys.find("key F10")));
    const int first = RunKilledAt(dir, before, -1);
    ASSERT_GT(first, 0);
    const std::string saved = ReadBytes(dir / "KWO.APP");
    ASSERT_TRUE(saved.starts_with("Handle:       Zed\r\n"));
    int old = 0;
    int whole = 0;
    for (int at = std::max(1, first - 10); at <= calls; ++at) {
      prepare();
      RunKilledAt(dir, script, at);
      const std::string now = ReadBytes(dir / "KWO.APP");
      const bool isOld = earlier ? now == kEarlier : !fs::exists(dir / "KWO.APP");
      EXPECT_TRUE(isOld || now == saved) << "killed at call " << at << " of " << calls;
      old += isOld ? 1 : 0;
      whole += now == saved ? 1 : 0;
    }
    // Both kinds of end were met: the kills fell before and after the rename.
    EXPECT_GT(old, 0);
    EXPECT_GT(whole, 0);
  }
}

// A front-end at a console someone watches: keys come as typed, one is pushed when the program
// has polled `keyAtPoll` times; the graphics screen is kept as it was at the first poll.
class ConsoleHost : public RecordingHost {
 public:
  bool WatchedConsole() const override { return true; }
  void BeforePoll() override {
    RecordingHost::BeforePoll();
    if (polls == 1) screenAtFirstPoll = TheMachine().pixels;
    if (polls == keyAtPoll) PushKey("y");
  }
  int keyAtPoll = 4;
  decltype(Machine::pixels) screenAtFirstPoll{};
};

// The text a row of the graphics screen shows from column 1.
std::string RowText(const decltype(Machine::pixels)& pixels, int row, std::size_t length) {
  return CellText(pixels.data(), row, 1, static_cast<int>(length));
}

TEST(SaveFailure, AtAConsoleTheMessageStaysUntilAFreshKey) {
  const fs::path dir = FreshTestDir("fail-console");
  fs::create_directory(dir / "KWO.APP");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  ConsoleHost console;
  SetCurrentHost(&console);
  ResetMachine();
  ResetProgramState();
  EnterGraphicsMode();
  LoadQuestionnaire(1);
  MoveCursor(4, 12);  // where the block cursor left it behind "ab" in field 1
  PushKey("x");       // typed ahead: discarded, it does not end the wait
  StderrCapture capture(dir.string() + "-stderr.txt");
  const int status = EndStatusOf(SaveApplication);
  const std::string errors = capture.Finish();
  SetCurrentHost(nullptr);
  fs::current_path(before);
  EXPECT_EQ(status, 1);
  const std::string message =
      "Path/File access error in module KWOAPP at SaveApplication (creating KWO.APP)";
  EXPECT_EQ(errors, message + "\n");
  // A line break, the message on the next row, an empty row, then the prompt.
  EXPECT_EQ(RowText(console.screenAtFirstPoll, 5, message.size()), message);
  const std::string prompt = "Hit any key to return to system";
  EXPECT_EQ(RowText(console.screenAtFirstPoll, 7, prompt.size()), prompt);
  EXPECT_EQ(console.polls, console.keyAtPoll);  // ended on the fresh key, not the typed-ahead one
  EXPECT_GE(std::count(console.events.begin(), console.events.end(), "tick"), 1);
  EXPECT_EQ(TheMachine().mode, DisplayMode::kText);  // back to the start mode
}

}  // namespace
