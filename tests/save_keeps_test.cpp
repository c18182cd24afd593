// What a save keeps and where it goes: the owner, mode, access list, extended attributes and
// links of an earlier KWO.APP; saves where the directory takes no new entry (written in place);
// links, planted ones among them, opened only where the system itself lets them be followed;
// names and paths of any length; file systems without permission bits. The real kwoapp-replay
// runs each save, as root or as the user nobody.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/replay_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlier = "Handle:       an earlier application\r\n";
const std::string kSaveKeys = "key 1\ntype Zed\nkey F10\n";
const std::string kSaved = "Handle:       Zed\r\n";  // how the new file starts

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::map<std::string, std::string> Attributes(const fs::path& file) {
  std::map<std::string, std::string> attributes;
  std::vector<char> names(65536);
  const ssize_t size = ::listxattr(file.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size;) {
    const std::string name(names.data() + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    std::vector<char> value(65536);
    const ssize_t length = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
    attributes[name] =
        std::string(value.data(), static_cast<std::size_t>(std::max<ssize_t>(0, length)));
  }
  return attributes;
}

// What a shell command prints, and whether it succeeded.
bool Shell(const std::string& command, std::string* output = nullptr) {
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  return status == 0;
}

// A directory in the system's temporary directory, which the user nobody can reach (the build
// tree may lie under a home only root may enter), removed again at the end of the test.
class SharedDir {
 public:
  explicit SharedDir(const std::string& name)
      : path_(fs::temp_directory_path() / ("kwo-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    ::chmod(path_.c_str(), 0755);
  }
  ~SharedDir() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored)) ::chmod(entry.path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    fs::remove_all(path_, ignored);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void ExpectSaved(const ProgramRun& run) {
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// A save the system's rules let through (the new answers in the file), or one they refuse as
// they refuse opening the file for writing: EACCES, and the earlier bytes left.
void ExpectSavedOrRefused(const ProgramRun& run, const fs::path& file, bool saved,
                          const std::string& earlier = kEarlier) {
  if (saved) {
    ExpectSaved(run);
    EXPECT_TRUE(ReadBytes(file).starts_with(kSaved));
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Path/File access error in module KWOAPP at SaveApplication (creating KWO.APP)\n");
  EXPECT_EQ(ReadBytes(file), earlier);
}

TEST(SaveKeeps, AccessListsAndExtendedAttributesStayAndTheModeWithThem) {
  if (!Shell("command -v setfacl && command -v getfacl")) {
    GTEST_SKIP() << "the acl tools (setfacl, getfacl) are not installed";
  }
  struct Case {
    const char* what;
    const char* onFile;       // setfacl arguments for the earlier file, or none
    const char* attribute;    // an extended attribute for the earlier file, or none
    const char* onDirectory;  // setfacl arguments for the directory, or none
  };
  const Case cases[] = {
      {"an access list", "-m u:nobody:rw,g::r,m::rw", nullptr, nullptr},
      {"an access list that narrows the group", "-m u:nobody:r,m::r", nullptr, nullptr},
      {"a user attribute", nullptr, "user.kwo.note", nullptr},
      {"an access list and a user attribute", "-m g:nogroup:rw", "user.kwo.origin", nullptr},
      // The new file would inherit the directory's default list; the earlier file has none.
      {"no list in a directory with a default list", nullptr, nullptr, "-d -m u:nobody:rwx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = FreshTestDir("keep-acl");
    const fs::path file = dir / "KWO.APP";
    WriteBytes(file, kEarlier);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (c.onDirectory != nullptr &&
        !Shell(std::string("setfacl ") + c.onDirectory + " '" + dir.string() + "'")) {
      GTEST_SKIP() << "this file system takes no access lists";
    }
    if (c.onFile != nullptr &&
        !Shell(std::string("setfacl ") + c.onFile + " '" + file.string() + "'")) {
      GTEST_SKIP() << "this file system takes no access lists";
    }
    if (c.attribute != nullptr &&
        ::setxattr(file.c_str(), c.attribute, "kept \x01\x02", 7, 0) != 0) {
      GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
    }
    std::string listBefore;
    ASSERT_TRUE(Shell("getfacl -cp '" + file.string() + "'", &listBefore));
    const auto attributesBefore = Attributes(file);
    const struct stat before = StatOf(file);

    ExpectSaved(RunReplayProgram(kSaveKeys, dir));
    EXPECT_TRUE(ReadBytes(file).starts_with(kSaved));
    std::string listAfter;
    ASSERT_TRUE(Shell("getfacl -cp '" + file.string() + "'", &listAfter));
    EXPECT_EQ(listAfter, listBefore);
    EXPECT_EQ(Attributes(file), attributesBefore);
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
  }
}

TEST(SaveKeeps, AHardLinkedFileIsWrittenInPlaceUnderBothNames) {
  const fs::path dir = FreshTestDir("keep-hard-link");
  fs::create_directory(dir / "elsewhere");
  WriteBytes(dir / "KWO.APP", kEarlier + std::string(5000, 'e'));  // longer than the new file
  fs::create_hard_link(dir / "KWO.APP", dir / "elsewhere" / "copy.app");
  const ino_t inode = StatOf(dir / "KWO.APP").st_ino;
  ExpectSaved(RunReplayProgram(kSaveKeys, dir));
  const std::string saved = ReadBytes(dir / "KWO.APP");
  EXPECT_TRUE(saved.starts_with(kSaved));
  EXPECT_EQ(saved.size(), 7u * 16 + 8 * 30 + 3);  // cut to the new length
  EXPECT_EQ(ReadBytes(dir / "elsewhere" / "copy.app"), saved);
  EXPECT_EQ(StatOf(dir / "KWO.APP").st_ino, inode);
  EXPECT_EQ(StatOf(dir / "KWO.APP").st_nlink, 2u);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"KWO.APP", "elsewhere"}));
}

// Files the user nobody may write in directories where it may not make or replace an entry.
TEST(SaveKeeps, AWritableFileInADirectoryThatTakesNoNewEntryIsWrittenInPlace) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root, to run the save as the user nobody";
  struct Case {
    const char* what;
    mode_t directoryMode;
    uid_t fileOwner;
    mode_t fileMode;
    bool saved;  // or refused with "Path/File access error"
  };
  const Case cases[] = {
      {"its own file in a 0555 directory", 0555, kNobody, 0644, true},
      {"another user's file in a sticky directory", 01777, 0, 0666, true},
      {"another user's file in a 0555 directory", 0555, 0, 0646, true},
      // Without read permission the old bytes could not be put back after a failed write.
      {"a file it may write but not read, in a 0555 directory", 0555, kNobody, 0200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SharedDir shared("keep-in-place");
    const fs::path dir = shared.path() / "dir";
    fs::create_directory(dir);
    WriteBytes(dir / "KWO.APP", kEarlier);
    ASSERT_EQ(::chown((dir / "KWO.APP").c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod((dir / "KWO.APP").c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.directoryMode), 0);
    const struct stat before = StatOf(dir / "KWO.APP");
    const ProgramRun run = RunReplayProgram(kSaveKeys, dir, {.user = kNobody});
    ASSERT_EQ(run.failure, "");
    ExpectSavedOrRefused(run, dir / "KWO.APP", c.saved);
    const struct stat after = StatOf(dir / "KWO.APP");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
  }
}

// A file system of its own, mounted for one test and let go after.
class Mounted {
 public:
  Mounted() = default;
  ~Mounted() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool Mount(const char* source, const fs::path& target, const char* type, unsigned long flags,
             const char* options) {
    if (::mount(source, target.c_str(), type, flags, options) != 0) {
      why_ = std::string("mount failed: ") + std::strerror(errno);
      return false;
    }
    target_ = target;
    return true;
  }
  void Adopt(const fs::path& target) { target_ = target; }
  const std::string& why() const { return why_; }

 private:
  fs::path target_;
  std::string why_;
};

TEST(SaveKeeps, AFileMountedOnItsOwnIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file";
  const fs::path dir = FreshTestDir("keep-bind");
  const fs::path source = dir.string() + "-source.app";
  WriteBytes(source, kEarlier);
  WriteBytes(dir / "KWO.APP", "under the mount");
  Mounted mounted;
  if (!mounted.Mount(source.c_str(), dir / "KWO.APP", nullptr, MS_BIND, nullptr)) {
    GTEST_SKIP() << mounted.why();
  }
  ExpectSaved(RunReplayProgram(kSaveKeys, dir));
  EXPECT_TRUE(ReadBytes(source).starts_with(kSaved));
  EXPECT_EQ(StatOf(dir / "KWO.APP").st_ino, StatOf(source).st_ino);  // still the mounted file
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
}

TEST(SaveKeeps, AFileSystemWithoutRoomForAnEntryIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system";
  const fs::path dir = FreshTestDir("keep-no-inodes");
  Mounted mounted;
  // Two inodes: the root directory and the earlier file.
  if (!mounted.Mount("kwo-test", dir, "tmpfs", 0, "size=64k,nr_inodes=2")) {
    GTEST_SKIP() << mounted.why();
  }
  WriteBytes(dir / "KWO.APP", kEarlier);
  ExpectSaved(RunReplayProgram(kSaveKeys, dir));
  EXPECT_TRUE(ReadBytes(dir / "KWO.APP").starts_with(kSaved));
}

TEST(SaveKeeps, AFatVolumeWithoutPermissionBitsTakesTheSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a FUSE file system";
  if (!Shell("command -v fusefat && command -v mkfs.fat")) {
    GTEST_SKIP() << "fusefat or mkfs.fat (packages fusefat, dosfstools) is not installed";
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "replacing" : "a new file");
    const fs::path dir = FreshTestDir("keep-fat");
    const fs::path image = dir.string() + ".img";
    fs::remove(image);
    ASSERT_TRUE(Shell("mkfs.fat -C '" + image.string() + "' 1024"));
    Mounted mounted;
    if (!Shell("fusefat -o rw+ '" + image.string() + "' '" + dir.string() + "' >/dev/null")) {
      GTEST_SKIP() << "fusefat could not mount the volume";
    }
    mounted.Adopt(dir);
    if (earlier) {
      WriteBytes(dir / "KWO.APP", kEarlier + std::string(3000, 'e'));
      // The volume refuses a change of mode, as FAT does.
      ASSERT_NE(::chmod((dir / "KWO.APP").c_str(), 0644), 0);
    }
    ExpectSaved(RunReplayProgram(kSaveKeys, dir));
    const std::string saved = ReadBytes(dir / "KWO.APP");
    EXPECT_TRUE(saved.starts_with(kSaved));
    EXPECT_EQ(saved.size(), 7u * 16 + 8 * 30 + 3);
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
  }
}

// Sets one of the system's protections (fs.protected_symlinks, fs.protected_regular, ...) for one
// test, and back to what it was after.
class SystemSetting {
 public:
  SystemSetting(const std::string& name, const std::string& value) : path_("/proc/sys/fs/" + name) {
    std::ifstream in(path_);
    in >> before_;
    Set(value);
  }
  ~SystemSetting() {
    if (!before_.empty()) std::ofstream(path_) << before_ << "\n";
  }
  SystemSetting(const SystemSetting&) = delete;
  SystemSetting& operator=(const SystemSetting&) = delete;
  // Whether the setting took.
  bool Set(const std::string& value) {
    {
      std::ofstream out(path_);
      out << value << "\n";
    }
    std::string now;
    std::ifstream(path_) >> now;
    on_ = now == value;
    return on_;
  }
  bool on() const { return on_; }

 private:
  std::string path_;
  std::string before_;
  bool on_ = false;
};

TEST(SaveThroughALink, ALinkPlantedInAStickyDirectoryIsNotFollowed) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root, to plant links as other users";
  const SystemSetting protection("protected_symlinks", "1");
  if (!protection.on()) GTEST_SKIP() << "cannot turn on fs.protected_symlinks";
  constexpr uid_t kDaemon = 1;
  struct Case {
    const char* what;
    uid_t saver;
    uid_t linkOwner;
    uid_t targetOwner;
    mode_t targetMode;
    bool followed;
  };
  const Case cases[] = {
      {"root, a link of nobody's to root's file", 0, kNobody, 0, 0600, false},
      {"nobody, a link of daemon's to nobody's file", kNobody, kDaemon, kNobody, 0644, false},
      {"nobody, its own link", kNobody, kNobody, kNobody, 0644, true},
      {"root, its own link", 0, 0, 0, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SharedDir shared("planted-link");
    const fs::path sticky = shared.path() / "tmp";
    const fs::path victim = shared.path() / "victim";
    fs::create_directory(sticky);
    fs::create_directory(victim);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chown(victim.c_str(), c.targetOwner, c.targetOwner), 0);
    const fs::path target = victim / "secret";
    WriteBytes(target, "the victim's own file\n");
    ASSERT_EQ(::chown(target.c_str(), c.targetOwner, c.targetOwner), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.targetMode), 0);
    fs::create_symlink(target, sticky / "KWO.APP");
    ASSERT_EQ(::lchown((sticky / "KWO.APP").c_str(), c.linkOwner, c.linkOwner), 0);
    const struct stat before = StatOf(target);

    const ProgramRun run = RunReplayProgram(
        kSaveKeys, sticky, {.user = c.saver == 0 ? std::nullopt : std::optional(c.saver)});
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(fs::is_symlink(sticky / "KWO.APP"));
    EXPECT_EQ(FileNames(sticky), std::vector<std::string>{"KWO.APP"});
    EXPECT_EQ(FileNames(victim), std::vector<std::string>{"secret"});
    const struct stat after = StatOf(target);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Where the link is not followed, refused as the system refuses `cat KWO.APP` there: EACCES.
    ExpectSavedOrRefused(run, target, c.followed, "the victim's own file\n");
    if (!c.followed) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
  }
}

TEST(SaveThroughALink, ALinkThatLeadsNowhereMakesTheFileItNames) {
  const fs::path dir = FreshTestDir("link-dangling");
  fs::create_directory(dir / "made");
  fs::create_symlink("made/new.app", dir / "KWO.APP");
  ExpectSaved(RunReplayProgram(kSaveKeys, dir));
  EXPECT_TRUE(fs::is_symlink(dir / "KWO.APP"));
  EXPECT_TRUE(ReadBytes(dir / "made" / "new.app").starts_with(kSaved));
  EXPECT_EQ(FileNames(dir / "made"), std::vector<std::string>{"new.app"});

  // Into a directory that does not exist: nothing is made, the link stays.
  const fs::path missing = FreshTestDir("link-dangling-missing");
  fs::create_symlink("gone/new.app", missing / "KWO.APP");
  const ProgramRun run = RunReplayProgram(kSaveKeys, missing);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Path not found in module KWOAPP at SaveApplication (creating KWO.APP)\n");
  EXPECT_EQ(fs::read_symlink(missing / "KWO.APP"), "gone/new.app");
  EXPECT_EQ(FileNames(missing), std::vector<std::string>{"KWO.APP"});
}

TEST(SaveThroughALink, ATargetNameWithNoRoomLeftForATemporaryNameIsReplaced) {
  for (const std::size_t length : {247u, 248u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path dir = FreshTestDir("link-long-name");
    fs::create_directory(dir / "kept");
    const std::string name(length, 'n');
    WriteBytes(dir / "kept" / name, kEarlier);
    fs::create_symlink("kept/" + name, dir / "KWO.APP");
    ExpectSaved(RunReplayProgram(kSaveKeys, dir));
    EXPECT_TRUE(ReadBytes(dir / "kept" / name).starts_with(kSaved));
    EXPECT_EQ(FileNames(dir / "kept"), std::vector<std::string>{name});
  }
}

// Removes a tree whose paths may be longer than the system takes, one directory at a time.
void RemoveDeepTree(int parent, const char* name) {
  const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    std::vector<std::string> entries;
    if (DIR* list = ::fdopendir(::dup(dir))) {
      while (const dirent* e = ::readdir(list)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          entries.emplace_back(e->d_name);
        }
      }
      ::closedir(list);
    }
    for (const std::string& entry : entries) {
      if (::unlinkat(dir, entry.c_str(), 0) != 0) RemoveDeepTree(dir, entry.c_str());
    }
    ::close(dir);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

TEST(SaveKeeps, ACurrentDirectoryDeeperThanThePathLimitTakesTheSave) {
  const fs::path top = FreshTestDir("deep-directory");
  // 25 levels of 200 characters: a path longer than PATH_MAX, built and entered step by step.
  const std::string level(200, 'd');
  int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(dir, level.c_str(), 0755), 0);
    const int next = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    ASSERT_GE(dir, 0);
  }
  enum class Earlier { kNone, kFile, kLink };
  for (const Earlier earlier : {Earlier::kNone, Earlier::kFile, Earlier::kLink}) {
    SCOPED_TRACE(static_cast<int>(earlier));
    ::unlinkat(dir, "KWO.APP", 0);
    ::unlinkat(dir, "kept.app", 0);
    const char* file = earlier == Earlier::kLink ? "kept.app" : "KWO.APP";
    if (earlier != Earlier::kNone) {
      const int fd = ::openat(dir, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::write(fd, kEarlier.data(), kEarlier.size()),
                static_cast<ssize_t>(kEarlier.size()));
      ::close(fd);
    }
    if (earlier == Earlier::kLink) {
      ASSERT_EQ(::symlinkat("kept.app", dir, "KWO.APP"), 0);
    }
    // The child enters the deep directory through its handle: its path cannot be named.
    const ProgramRun run = RunReplayProgram(kSaveKeys, "/proc/self/fd/" + std::to_string(dir));
    ExpectSaved(run);
    const int fd = ::openat(dir, file, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char start[19] = {};
    EXPECT_EQ(::read(fd, start, sizeof start), static_cast<ssize_t>(sizeof start));
    ::close(fd);
    EXPECT_EQ(std::string(start, sizeof start), kSaved);
    struct stat link {};
    EXPECT_EQ(::fstatat(dir, "KWO.APP", &link, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(S_ISLNK(link.st_mode), earlier == Earlier::kLink);
  }
  ::close(dir);
  RemoveDeepTree(AT_FDCWD, top.c_str());
}

// Where the system refuses a program to open KWO.APP for writing with O_CREAT (as `echo x >
// KWO.APP` does), the save is refused too, for root as well, and nothing changes: another user's
// file in a sticky directory that others may write (fs.protected_regular, 2 in Debian).
TEST(SaveRefused, AnotherUsersFileInAStickyDirectoryWhereTheSystemProtectsIt) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root, to run saves as other users";
  SystemSetting regular("protected_regular", "0");
  if (!regular.on()) GTEST_SKIP() << "cannot set fs.protected_regular";
  constexpr uid_t kDaemon = 1;
  struct Case {
    const char* what;
    const char* level;  // fs.protected_regular
    mode_t directoryMode;
    uid_t fileOwner;
    uid_t saver;
    bool saved;
  };
  const Case cases[] = {
      {"root, nobody's file in a world-writable sticky directory", "2", 01777, kNobody, 0, false},
      {"root, the same without the protection", "0", 01777, kNobody, 0, true},
      {"nobody, daemon's file in a world-writable sticky directory", "1", 01777, kDaemon, kNobody,
       false},
      {"nobody, daemon's file in a group-writable sticky directory", "2", 01770, kDaemon, kNobody,
       false},
      {"nobody, the same where only world-writable ones are protected", "1", 01770, kDaemon,
       kNobody, true},
      {"nobody, its own file", "2", 01777, kNobody, kNobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(regular.Set(c.level));
    const SharedDir shared("protected-regular");
    const fs::path dir = shared.path() / "sticky";
    fs::create_directory(dir);
    WriteBytes(dir / "KWO.APP", kEarlier);
    ASSERT_EQ(::chown((dir / "KWO.APP").c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod((dir / "KWO.APP").c_str(), 0666), 0);
    ASSERT_EQ(::chown(dir.c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.directoryMode), 0);
    const struct stat before = StatOf(dir / "KWO.APP");
    const ProgramRun run = RunReplayProgram(
        kSaveKeys, dir, {.user = c.saver == 0 ? std::nullopt : std::optional(c.saver)});
    ASSERT_EQ(run.failure, "");
    const struct stat after = StatOf(dir / "KWO.APP");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
    ExpectSavedOrRefused(run, dir / "KWO.APP", c.saved);
    if (!c.saved) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
  }
}

unsigned FileFlags(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  int flags = -1;
  if (fd >= 0) ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
  if (fd >= 0) ::close(fd);
  return static_cast<unsigned>(flags);
}

bool SetFileFlags(const fs::path& file, unsigned flags) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int value = static_cast<int>(FileFlags(file) | flags);
  const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &value) == 0;
  ::close(fd);
  return set && (FileFlags(file) & flags) == flags;
}

// The file's flags (chattr's) stay, given to the new file by a user who owns the file but not the
// directory. (Flags it cannot give make the save write in place: see the traced tests.)
TEST(SaveKeeps, FileFlagsStay) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root, to set flags and run the save as nobody";
  const SharedDir shared("keep-flags");
  const fs::path dir = shared.path() / "dir";
  fs::create_directory(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  // No dump, no access times, synchronous writes, compressed: those this file system keeps.
  unsigned flags = 0;
  WriteBytes(dir / "probe", "");
  for (const unsigned flag : {FS_NODUMP_FL, FS_NOATIME_FL, FS_SYNC_FL, FS_COMPR_FL}) {
    if (SetFileFlags(dir / "probe", flag)) flags |= flag;
  }
  fs::remove(dir / "probe");
  if ((flags & FS_NODUMP_FL) == 0) GTEST_SKIP() << "this file system keeps no file flags";

  WriteBytes(dir / "KWO.APP", kEarlier);
  ASSERT_EQ(::chown((dir / "KWO.APP").c_str(), kNobody, kNobody), 0);
  ASSERT_TRUE(SetFileFlags(dir / "KWO.APP", flags));
  ino_t inode = StatOf(dir / "KWO.APP").st_ino;
  ExpectSaved(RunReplayProgram(kSaveKeys, dir, {.user = kNobody}));
  EXPECT_TRUE(ReadBytes(dir / "KWO.APP").starts_with(kSaved));
  EXPECT_NE(StatOf(dir / "KWO.APP").st_ino, inode);  // replaced by rename
  EXPECT_EQ(FileFlags(dir / "KWO.APP") & flags, flags);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"KWO.APP"});
}

// An earlier file far larger than the program may hold in memory (sparse here), written in place
// because it has a second name: the save keeps only what a put-back of the new bytes needs.
TEST(SaveKeeps, AHugeFileIsWrittenInPlaceInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#else
  const fs::path dir = FreshTestDir("keep-huge");
  constexpr off_t kHuge = off_t{8} << 30;
  {
    const int fd = ::open((dir / "KWO.APP").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, kEarlier.data(), kEarlier.size(), 0),
              static_cast<ssize_t>(kEarlier.size()));
    ASSERT_EQ(::pwrite(fd, "end", 3, kHuge - 3), 3);
    ::close(fd);
  }
  fs::create_hard_link(dir / "KWO.APP", dir / "copy.app");
  const ProgramRun run = RunReplayProgram(kSaveKeys, dir, {.addressSpaceLimit = rlim_t{1} << 30});
  ExpectSaved(run);
  const std::string saved = ReadBytes(dir / "KWO.APP");
  EXPECT_TRUE(saved.starts_with(kSaved));
  EXPECT_EQ(saved.size(), 7u * 16 + 8 * 30 + 3);
  EXPECT_EQ(ReadBytes(dir / "copy.app"), saved);
#endif
}

}  // namespace
