// Saves of the real kwoapp-replay under ptrace, with faults put in at the system calls of the
// save itself: each call interrupted once (EINTR), a device that fails, another program that
// exchanges KWO.APP with another name at the worst moment, a kill at every call through a link
// that leads nowhere, and the flush of a directory that cannot be read.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/replay_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kSaveKeys = "key 1\ntype Zed\nkey F10\n";
// Longer than the new file, so that writing it in place cuts it.
const std::string kEarlier = "Handle:       an earlier application\r\n" + std::string(3000, 'e');

// What the tracer does when the program enters a call.
struct Step {
  enum Kind { kRun, kKill, kFail } kind = kRun;
  int error = 0;  // kFail: the call is not made and fails with this error
};
// The call's index (from 1), number and arguments; what to do.
using Tracer = std::function<Step(int index, long number, const user_regs_struct& regs)>;

struct Call {
  long number;
  long result;
  unsigned long long first;  // the first argument (a close's descriptor)
  unsigned long long third;  // the third argument (an open's flags)
};

struct Traced {
  int status = -1;  // the exit status, -1 when it did not exit
  int calls = 0;    // the calls it entered
  std::string err;
  std::vector<Call> log;
};

// kwoapp-replay on `script` in `dir` under ptrace, as `user` where given.
Traced RunTraced(const fs::path& dir, const fs::path& script, const Tracer& tracer,
                 std::optional<uid_t> user = std::nullopt) {
  Traced traced;
  const std::string path = std::string(KWO_BINARY_DIR) + "/kwoapp-replay";
  const int program = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const fs::path errors = fs::temp_directory_path() / ("kwo-traced-" + std::to_string(::getpid()));
  const int err = ::open(errors.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (program < 0 || err < 0) return traced;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker cannot run when traced
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(err, 2);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) {
      ::_exit(120);
    }
    if (::chdir(dir.c_str()) != 0 || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      ::_exit(121);
    }
    ::raise(SIGSTOP);
    const char* argv[] = {"kwoapp-replay", script.c_str(), nullptr};
    ::fexecve(program, const_cast<char* const*>(argv), environ);
    ::_exit(122);
  }
  ::close(program);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return traced;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int stops = 0;
  int signal = 0;
  int failWith = 0;  // the call being left was skipped: it fails with this
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) break;
    if (::waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status)) {
      traced.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) break;
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) signal = WSTOPSIG(status);
      continue;
    }
    user_regs_struct regs{};
    ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
    // Stops alternate between entering and leaving a call.
    if (stops++ % 2 == 0) {
      const int index = stops / 2 + 1;
      traced.log.push_back({static_cast<long>(regs.orig_rax), 0, regs.rdi, regs.rdx});
      const Step step = tracer(index, static_cast<long>(regs.orig_rax), regs);
      if (step.kind == Step::kKill) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        break;
      }
      if (step.kind == Step::kFail) {
        regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: nothing is done
        ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        failWith = step.error;
      }
    } else {
      if (failWith != 0) {
        regs.rax = static_cast<unsigned long long>(-static_cast<long long>(failWith));
        ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        failWith = 0;
      }
      traced.log.back().result = static_cast<long>(regs.rax);
    }
  }
  traced.calls = (stops + 1) / 2;
  traced.err = ReadBytes(errors);
  ::close(err);
  fs::remove(errors);
  return traced;
}

const Tracer kJustRun = [](int, long, const user_regs_struct&) { return Step{}; };

// The calls a save makes on files and directories (not close: Linux closes the handle even
// when it reports EINTR).
const std::set<long> kFileCalls = {
    SYS_openat,    SYS_newfstatat, SYS_fstat,    SYS_pwrite64,   SYS_pread64,     SYS_fsync,
    SYS_ftruncate, SYS_renameat2,  SYS_unlinkat, SYS_linkat,     SYS_fcntl,       SYS_flock,
    SYS_ioctl,     SYS_fchown,     SYS_fchmod,   SYS_flistxattr, SYS_fgetxattr,   SYS_fsetxattr,
    SYS_lseek,     SYS_fallocate,  SYS_syncfs,   SYS_readlinkat, SYS_fremovexattr};

// The save begins where the program opens its current directory's handle.
bool StartsTheSave(long number, unsigned long long flags) {
  return number == SYS_openat && (flags & O_PATH) != 0;
}

// A directory for one case, with the script beside it.
struct Scene {
  fs::path dir;
  fs::path script;
  int firstSaveCall = 0;      // the first call that belongs to the save
  int lastSaveCall = 0;       // a little after the last call of the save
  int calls = 0;              // all the calls of an undisturbed run
  std::vector<long> numbers;  // and what they were
  std::vector<Call> log;      // with their arguments
  std::string saved;          // what the undisturbed save writes
};

// Sets up the scene with `prepare` and runs it once undisturbed. The save begins where the
// program opens its current directory's handle (O_PATH), and does nothing else on the way out.
std::optional<Scene> Survey(const std::string& name,
                            const std::function<void(const fs::path&)>& prepare) {
  Scene scene;
  scene.dir = FreshTestDir(name);
  scene.script = scene.dir.string() + "-script.txt";
  WriteBytes(scene.script, kSaveKeys);
  prepare(scene.dir);
  const Traced whole = RunTraced(scene.dir, scene.script, kJustRun);
  if (whole.status != 0) return std::nullopt;
  scene.calls = whole.calls;
  for (const Call& call : whole.log) scene.numbers.push_back(call.number);
  scene.log = whole.log;
  scene.saved = ReadBytes(scene.dir / "KWO.APP");
  const auto first = std::find_if(whole.log.begin(), whole.log.end(), [](const Call& call) {
    return StartsTheSave(call.number, call.third);
  });
  if (first == whole.log.end()) return std::nullopt;
  scene.firstSaveCall = static_cast<int>(first - whole.log.begin()) + 1;
  // Its last flush, a few calls on: what follows is the farewell and the program's end.
  const std::set<long> flushes = {SYS_fsync, SYS_syncfs};
  for (std::size_t i = 0; i < whole.log.size(); ++i) {
    if (flushes.contains(whole.log[i].number)) scene.lastSaveCall = static_cast<int>(i) + 1 + 4;
  }
  scene.lastSaveCall = std::min(scene.lastSaveCall, scene.calls);
  return scene;
}

void Clear(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

// The earlier KWO.APP alone in dir; with a second name (link), a save writes it in place.
void PrepareEarlier(const fs::path& dir, const char* link) {
  Clear(dir);
  WriteBytes(dir / "KWO.APP", kEarlier);
  if (link != nullptr) fs::create_hard_link(dir / "KWO.APP", dir / link);
}

// The two ways a save goes: by rename over a KWO.APP of one name, in place into one of two.
struct SavePath {
  const char* what;
  const char* link;  // the second name
};
constexpr SavePath kSavePaths[] = {{"by rename", nullptr}, {"in place", "other.app"}};

// Every call of the save interrupted in turn, once: each is tried again, and the save is the
// same, by rename and in place (where the file is cut to its new length).
TEST(SaveTraced, EveryCallInterruptedOnceIsTriedAgain) {
  for (const SavePath& c : kSavePaths) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&](const fs::path& dir) { PrepareEarlier(dir, c.link); };
    const std::optional<Scene> scene = Survey("traced-eintr", prepare);
    if (!scene) GTEST_SKIP() << "cannot trace a child process";
    ASSERT_TRUE(scene->saved.starts_with("Handle:       Zed\r\n"));
    std::set<long> interrupted;
    for (int at = scene->firstSaveCall; at <= scene->lastSaveCall; ++at) {
      if (!kFileCalls.contains(scene->numbers[static_cast<std::size_t>(at) - 1])) continue;
      prepare(scene->dir);
      bool hit = false;
      const Traced run = RunTraced(scene->dir, scene->script,
                                   [&](int index, long number, const user_regs_struct&) {
                                     if (index != at || !kFileCalls.contains(number)) return Step{};
                                     hit = true;
                                     interrupted.insert(number);
                                     return Step{Step::kFail, EINTR};
                                   });
      if (!hit) continue;
      EXPECT_EQ(run.status, 0) << "interrupted at call " << at << ": " << run.err;
      EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), scene->saved) << "at call " << at;
      if (c.link != nullptr) {
        EXPECT_EQ(ReadBytes(scene->dir / c.link), scene->saved);
      }
      const std::size_t names = c.link != nullptr ? 2 : 1;
      EXPECT_EQ(FileNames(scene->dir).size(), names) << "at call " << at;  // no temporary left
    }
    // The calls that matter were among them.
    for (const long call : {SYS_openat, SYS_pwrite64, SYS_fsync}) {
      EXPECT_TRUE(interrupted.contains(call)) << call;
    }
    if (c.link != nullptr) {
      EXPECT_TRUE(interrupted.contains(SYS_ftruncate));
    } else {
      EXPECT_TRUE(interrupted.contains(SYS_renameat2));
    }
  }
}

// In place, the device fails the first write; then, in the second case, every write after it,
// so that the old bytes cannot go back either: that is said on standard error.
TEST(SaveTraced, AFailedPutBackIsReportedOnStandardError) {
  const auto prepare = [](const fs::path& dir) {
    Clear(dir);
    WriteBytes(dir / "KWO.APP", kEarlier);
    fs::create_hard_link(dir / "KWO.APP", dir / "other.app");
  };
  const std::optional<Scene> scene = Survey("traced-put-back", prepare);
  if (!scene) GTEST_SKIP() << "cannot trace a child process";
  const std::string message =
      "Device I/O error in module KWOAPP at SaveApplication (closing KWO.APP)\n";
  for (const bool putBackFails : {false, true}) {
    SCOPED_TRACE(putBackFails ? "the put-back fails too" : "the put-back works");
    prepare(scene->dir);
    int writes = 0;
    const Traced run =
        RunTraced(scene->dir, scene->script, [&](int index, long number, const user_regs_struct&) {
          if (index < scene->firstSaveCall || number != SYS_pwrite64) return Step{};
          ++writes;
          return writes == 1 || putBackFails ? Step{Step::kFail, EIO} : Step{};
        });
    EXPECT_EQ(run.status, 1);
    if (putBackFails) {
      EXPECT_EQ(
          run.err,
          "the earlier content could not be put back either: the file may be damaged\n" + message);
    } else {
      EXPECT_EQ(run.err, message);
      EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), kEarlier);
    }
  }
}

// Another program exchanges KWO.APP with another file (renameat2 RENAME_EXCHANGE) just as the
// save replaces it, or writes it in place: the save replaces or writes only the file that
// still goes by the name, and the other file keeps its bytes.
TEST(SaveTraced, AnExchangeOfNamesNeverCostsTheOtherFileItsBytes) {
  struct Case {
    const char* what;
    bool inPlace;     // KWO.APP has a second name
    long swapAtCall;  // the exchange comes as the save enters this call
  };
  const Case cases[] = {
      {"as the new file takes the name", false, SYS_renameat2},
      {"as the bytes are written in place", true, SYS_pwrite64},
      {"as the file written in place is flushed", true, SYS_fsync},
  };
  const std::string other = "Handle:       the other file\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&](const fs::path& dir) {
      Clear(dir);
      WriteBytes(dir / "KWO.APP", kEarlier);
      ::chmod((dir / "KWO.APP").c_str(), 0640);
      if (c.inPlace) fs::create_hard_link(dir / "KWO.APP", dir / "second.app");
      WriteBytes(dir / "other.app", other);
      ::chmod((dir / "other.app").c_str(), 0604);
    };
    const std::optional<Scene> scene = Survey("traced-exchange", prepare);
    if (!scene) GTEST_SKIP() << "cannot trace a child process";
    prepare(scene->dir);
    bool swapped = false;
    const Traced run =
        RunTraced(scene->dir, scene->script, [&](int index, long number, const user_regs_struct&) {
          if (swapped || index < scene->firstSaveCall || number != c.swapAtCall) return Step{};
          swapped = true;
          EXPECT_EQ(::renameat2(AT_FDCWD, (scene->dir / "KWO.APP").c_str(), AT_FDCWD,
                                (scene->dir / "other.app").c_str(), RENAME_EXCHANGE),
                    0);
          return Step{};
        });
    ASSERT_TRUE(swapped);
    // The earlier file is now other.app; the other file went by KWO.APP when the save ended.
    EXPECT_EQ(ReadBytes(scene->dir / "other.app"), kEarlier);
    struct stat st {};
    ASSERT_EQ(::stat((scene->dir / "other.app").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (c.inPlace) {
      EXPECT_EQ(ReadBytes(scene->dir / "second.app"), kEarlier);
    }
    ASSERT_EQ(::stat((scene->dir / "KWO.APP").c_str(), &st), 0);
    if (run.status == 0) {
      // Started over with the file that went by the name, and replaced it with all it had.
      EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), scene->saved);
      EXPECT_EQ(st.st_mode & 0777, 0604u);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), other);
    }
    const std::size_t names = c.inPlace ? 3 : 2;
    EXPECT_EQ(FileNames(scene->dir).size(), names);  // no temporary left
  }
}

// Names exchanged again and again while the save replaces the file and undoes a wrong exchange:
// whatever the save reports, no file is lost, and a good save wrote what it was given.
TEST(SaveTraced, ExchangesAtEveryRenameLoseNoFile) {
  const std::string other = "Handle:       the other file\r\n";
  const auto prepare = [&](const fs::path& dir) {
    Clear(dir);
    WriteBytes(dir / "KWO.APP", kEarlier);
    WriteBytes(dir / "other.app", other);
  };
  const std::optional<Scene> scene = Survey("traced-exchanges", prepare);
  if (!scene) GTEST_SKIP() << "cannot trace a child process";
  for (const int swaps : {2, 3, 5}) {
    SCOPED_TRACE(std::to_string(swaps) + " exchanges");
    prepare(scene->dir);
    int done = 0;
    const Traced run =
        RunTraced(scene->dir, scene->script, [&](int index, long number, const user_regs_struct&) {
          if (done == swaps || index < scene->firstSaveCall || number != SYS_renameat2) {
            return Step{};
          }
          ++done;
          ::renameat2(AT_FDCWD, (scene->dir / "KWO.APP").c_str(), AT_FDCWD,
                      (scene->dir / "other.app").c_str(), RENAME_EXCHANGE);
          return Step{};
        });
    std::multiset<std::string> contents;
    for (const std::string& name : FileNames(scene->dir)) {
      contents.insert(ReadBytes(scene->dir / name));
    }
    EXPECT_EQ(contents.count(kEarlier) + contents.count(other), 2u - (run.status == 0 ? 1 : 0))
        << "status " << run.status;
    if (run.status == 0) {
      EXPECT_EQ(contents.count(scene->saved), 1u);
      EXPECT_EQ(contents.size(), 2u);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(contents.count(kEarlier), 1u);
      EXPECT_EQ(contents.count(other), 1u);
    }
  }
}

// Killed at any call while saving through a link that leads nowhere: the file it names is
// either not there or whole.
TEST(SaveTraced, AKillThroughALinkThatLeadsNowhereLeavesNoFileOrTheWholeOne) {
  const auto prepare = [](const fs::path& dir) {
    Clear(dir);
    fs::create_directory(dir / "made");
    fs::create_symlink("made/new.app", dir / "KWO.APP");
  };
  const std::optional<Scene> scene = Survey("traced-dangling", prepare);
  if (!scene) GTEST_SKIP() << "cannot trace a child process";
  const std::string& saved = scene->saved;
  ASSERT_TRUE(saved.starts_with("Handle:       Zed\r\n"));
  int none = 0;
  int whole = 0;
  for (int at = scene->firstSaveCall; at <= scene->lastSaveCall; ++at) {
    prepare(scene->dir);
    RunTraced(scene->dir, scene->script, [&](int index, long, const user_regs_struct&) {
      return index == at ? Step{Step::kKill} : Step{};
    });
    const fs::path target = scene->dir / "made" / "new.app";
    const bool absent = !fs::exists(target);
    EXPECT_TRUE(absent || ReadBytes(target) == saved) << "killed at call " << at;
    EXPECT_TRUE(fs::is_symlink(scene->dir / "KWO.APP"));
    none += absent ? 1 : 0;
    whole += absent ? 0 : 1;
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(whole, 0);
}

// In a directory that may be written and searched but not read, the new entry still reaches
// the disk: after the rename comes a flush that succeeds.
TEST(SaveTraced, TheRenameIsFlushedInADirectoryThatCannotBeRead) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root, to run the save as the user nobody";
  const fs::path shared =
      fs::temp_directory_path() / ("kwo-traced-0333-" + std::to_string(::getpid()));
  fs::remove_all(shared);
  fs::create_directories(shared / "dir");
  ::chmod(shared.c_str(), 0755);
  WriteBytes(shared / "script.txt", kSaveKeys);
  ::chmod((shared / "script.txt").c_str(), 0644);
  WriteBytes(shared / "dir" / "KWO.APP", kEarlier);
  ASSERT_EQ(::chown((shared / "dir").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((shared / "dir" / "KWO.APP").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod((shared / "dir").c_str(), 0333), 0);
  const Traced run = RunTraced(shared / "dir", shared / "script.txt", kJustRun, kNobody);
  ::chmod((shared / "dir").c_str(), 0755);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(shared / "dir" / "KWO.APP").starts_with("Handle:       Zed\r\n"));
  const auto rename = std::find_if(run.log.begin(), run.log.end(), [](const Call& call) {
    return call.number == SYS_renameat2 && call.result == 0;
  });
  ASSERT_NE(rename, run.log.end());
  EXPECT_NE(std::find_if(rename, run.log.end(),
                         [](const Call& call) {
                           return (call.number == SYS_fsync || call.number == SYS_syncfs) &&
                                  call.result == 0;
                         }),
            run.log.end());
  fs::remove_all(shared);
}

// File flags the new file cannot be given (the system refuses to set them): the earlier file is
// written in place and keeps them.
TEST(SaveTraced, FlagsThatCannotBeGivenMakeTheSaveWriteInPlace) {
  const auto prepare = [](const fs::path& dir) {
    Clear(dir);
    WriteBytes(dir / "KWO.APP", kEarlier);
    const int fd = ::open((dir / "KWO.APP").c_str(), O_RDONLY);
    int flags = FS_NODUMP_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  };
  const std::optional<Scene> scene = Survey("traced-flags", prepare);
  if (!scene) GTEST_SKIP() << "cannot trace a child process";
  prepare(scene->dir);
  const auto flagsOf = [&] {
    const int fd = ::open((scene->dir / "KWO.APP").c_str(), O_RDONLY);
    int flags = 0;
    const bool kept = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return kept ? flags & FS_NODUMP_FL : -1;
  };
  if (flagsOf() != FS_NODUMP_FL) GTEST_SKIP() << "this file system keeps no file flags";
  struct stat before {};
  ASSERT_EQ(::stat((scene->dir / "KWO.APP").c_str(), &before), 0);
  bool refused = false;
  const Traced run =
      RunTraced(scene->dir, scene->script, [&](int, long number, const user_regs_struct& regs) {
        if (number != SYS_ioctl || regs.rsi != FS_IOC_SETFLAGS) return Step{};
        refused = true;
        return Step{Step::kFail, EPERM};
      });
  EXPECT_TRUE(refused);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), scene->saved);
  struct stat after {};
  ASSERT_EQ(::stat((scene->dir / "KWO.APP").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(flagsOf(), FS_NODUMP_FL);
  EXPECT_EQ(FileNames(scene->dir), std::vector<std::string>{"KWO.APP"});
}

// A call of the save on files, close too; the standard streams are the runner's, not the save's.
bool IsSaveFileCall(long number, unsigned long long first) {
  if (number == SYS_close) return first > 2;
  return kFileCalls.contains(number);
}

// The names in dir besides KWO.APP and the given ones; each must be named on standard error.
void ExpectLeftoversNamed(const fs::path& dir, const std::set<std::string>& known,
                          const std::string& err) {
  for (const std::string& name : FileNames(dir)) {
    if (name == "KWO.APP" || known.contains(name)) continue;
    EXPECT_NE(err.find(name), std::string::npos) << name << " left unnamed: " << err;
  }
}

// The device fails one call of the save (EIO), closes too, as file systems that store at close
// fail there; or, in the second mode, that call and every one after it. Whatever the save
// reports, it agrees with the file: status 0, the whole new content; status 1, the earlier file
// exactly as it was, unless standard error says it may be damaged, which only a put-back that
// fails too may say. A file left beside it is named on standard error.
TEST(SaveTraced, EveryFailingCallLeavesTheStatusAndTheFileInAgreement) {
  const std::string damaged = "the file may be damaged";
  for (const SavePath& c : kSavePaths) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&](const fs::path& dir) { PrepareEarlier(dir, c.link); };
    const std::optional<Scene> scene = Survey("traced-eio", prepare);
    if (!scene) GTEST_SKIP() << "cannot trace a child process";
    const std::set<std::string> known = {c.link == nullptr ? "" : c.link};
    std::vector<long> saveCalls;  // the save's file calls, in order
    for (int i = scene->firstSaveCall; i <= scene->lastSaveCall; ++i) {
      const Call& call = scene->log[static_cast<std::size_t>(i) - 1];
      if (IsSaveFileCall(call.number, call.first)) saveCalls.push_back(call.number);
    }
    for (const bool fromThenOn : {false, true}) {
      SCOPED_TRACE(fromThenOn ? "that call and every one after" : "that call only");
      int failedCloses = 0;  // status 1 from a failed close
      int damagedRuns = 0;
      std::set<int> statuses;
      for (std::size_t at = 1; at <= saveCalls.size(); ++at) {
        const long number = saveCalls[at - 1];
        prepare(scene->dir);
        // The save's file calls are counted from its start, so that the calls around them that
        // the runner's memory or a loaded machine may add or leave out move nothing.
        std::size_t counted = 0;
        bool saving = false;
        const Traced run =
            RunTraced(scene->dir, scene->script, [&](int, long n, const user_regs_struct& regs) {
              saving = saving || StartsTheSave(n, regs.rdx);
              if (!saving || !IsSaveFileCall(n, regs.rdi)) return Step{};
              ++counted;
              const bool hit = fromThenOn ? counted >= at : counted == at;
              return hit ? Step{Step::kFail, EIO} : Step{};
            });
        SCOPED_TRACE("failing from file call " + std::to_string(at) + ": " + run.err);
        statuses.insert(run.status);
        const std::string now = ReadBytes(scene->dir / "KWO.APP");
        if (run.status == 0) {
          EXPECT_EQ(now, scene->saved);
        } else {
          ASSERT_EQ(run.status, 1);
          if (run.err.find(damaged) != std::string::npos) {
            ++damagedRuns;
            // Only where a put-back met a failure too.
            EXPECT_TRUE(fromThenOn);
          } else if (run.err.find("KWO.APP may hold the new content") != std::string::npos) {
            // The exchange could not be undone, nor looked at: said so.
            EXPECT_TRUE(fromThenOn);
            EXPECT_TRUE(now == scene->saved || now == kEarlier);
          } else if (run.err.find("KWO.APP holds the new content") != std::string::npos) {
            // The exchange could not be undone: said so, and the file is the new one.
            EXPECT_TRUE(fromThenOn);
            EXPECT_EQ(now, scene->saved);
          } else {
            EXPECT_EQ(now, kEarlier);
          }
          if (number == SYS_close) ++failedCloses;
        }
        if (c.link != nullptr) {
          EXPECT_EQ(ReadBytes(scene->dir / c.link), now);
        }
        ExpectLeftoversNamed(scene->dir, known, run.err);
      }
      EXPECT_TRUE(statuses.contains(0) && statuses.contains(1));
      // The written file's close is checked.
      EXPECT_GT(failedCloses, 0);
      if (fromThenOn && c.link != nullptr) {
        EXPECT_GT(damagedRuns, 0);
      }
    }
  }
}

// Another program removes KWO.APP just as the save replaces it, or writes it in place: the
// save starts over and makes it anew, and the other name keeps the earlier bytes.
TEST(SaveTraced, AKwoAppRemovedMidSaveIsSavedAnew) {
  struct Case {
    const char* what;
    const char* link;
    long removeAtCall;
  };
  const Case cases[] = {
      {"as the new file takes the name", nullptr, SYS_renameat2},
      {"as the bytes are written in place", "other.app", SYS_pwrite64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&](const fs::path& dir) { PrepareEarlier(dir, c.link); };
    const std::optional<Scene> scene = Survey("traced-removed", prepare);
    if (!scene) GTEST_SKIP() << "cannot trace a child process";
    prepare(scene->dir);
    bool removed = false;
    const Traced run =
        RunTraced(scene->dir, scene->script, [&](int index, long number, const user_regs_struct&) {
          if (removed || index < scene->firstSaveCall || number != c.removeAtCall) return Step{};
          removed = true;
          EXPECT_EQ(::unlink((scene->dir / "KWO.APP").c_str()), 0);
          return Step{};
        });
    ASSERT_TRUE(removed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(scene->dir / "KWO.APP"), scene->saved);
    if (c.link != nullptr) {
      EXPECT_EQ(ReadBytes(scene->dir / c.link), kEarlier);
      EXPECT_EQ(FileNames(scene->dir), (std::vector<std::string>{"KWO.APP", c.link}));
    } else {
      EXPECT_EQ(FileNames(scene->dir), std::vector<std::string>{"KWO.APP"});
    }
  }
}

// A FIFO put under the name (or a link to one) just before the save opens it is opened without
// waiting, seen for what it is, and never written.
TEST(SaveTraced, AFifoSwappedInIsNeverWritten) {
  for (const bool throughALink : {false, true}) {
    SCOPED_TRACE(throughALink ? "a link to a FIFO" : "a FIFO");
    const auto prepare = [](const fs::path& dir) {
      Clear(dir);
      WriteBytes(dir / "KWO.APP", kEarlier);
    };
    const std::optional<Scene> scene = Survey("traced-fifo", prepare);
    if (!scene) GTEST_SKIP() << "cannot trace a child process";
    prepare(scene->dir);
    const fs::path fifo = scene->dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    bool swapped = false;
    const Traced run = RunTraced(
        scene->dir, scene->script, [&](int index, long number, const user_regs_struct& r) {
          // The open of KWO.APP itself: for writing, O_CREAT, not the temporary's O_EXCL.
          if (swapped || index < scene->firstSaveCall || number != SYS_openat ||
              (r.rdx & O_CREAT) == 0 || (r.rdx & O_EXCL) != 0) {
            return Step{};
          }
          swapped = true;
          if (throughALink) {
            fs::create_symlink("fifo", scene->dir / "link");
            fs::rename(scene->dir / "link", scene->dir / "KWO.APP");
          } else {
            fs::rename(fifo, scene->dir / "KWO.APP");
          }
          return Step{};
        });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Path/File access error in module KWOAPP", 0), 0u) << run.err;
    char byte = 0;
    // Nothing in it, and no writer left.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "written into the FIFO";
    ::close(reader);
  }
}

// A sparse earlier file written in place (it has a second name) on a file system that cannot
// punch holes: the last flush fails, the file is put back, and its holes stay holes, so that the
// put-back takes no more disk than the file had.
TEST(SaveTraced, APutBackWhereHolesCannotBePunchedLeavesThemHoles) {
  constexpr off_t kSize = off_t{64} << 20;
  const std::string start = "Handle:       an earlier application\r\n";
  const auto prepare = [&](const fs::path& dir) {
    Clear(dir);
    WriteBytes(dir / "KWO.APP", start);
    const int fd = ::open((dir / "KWO.APP").c_str(), O_WRONLY);
    ::pwrite(fd, "end", 3, kSize - 3);
    ::close(fd);
    fs::create_hard_link(dir / "KWO.APP", dir / "other.app");
  };
  const std::optional<Scene> scene = Survey("traced-holes", prepare);
  if (!scene) GTEST_SKIP() << "cannot trace a child process";
  prepare(scene->dir);
  struct stat before {};
  ASSERT_EQ(::stat((scene->dir / "KWO.APP").c_str(), &before), 0);
  if (before.st_blocks * 512 > (off_t{1} << 20)) GTEST_SKIP() << "no sparse files here";
  int flushes = 0;
  bool punched = false;
  const Traced run =
      RunTraced(scene->dir, scene->script, [&](int index, long number, const user_regs_struct&) {
        if (index < scene->firstSaveCall) return Step{};
        if (number == SYS_fallocate) {
          punched = true;
          return Step{Step::kFail, EOPNOTSUPP};
        }
        // The flush after the cut.
        if (number == SYS_fsync && ++flushes == 2) return Step{Step::kFail, EIO};
        return Step{};
      });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
  struct stat after {};
  ASSERT_EQ(::stat((scene->dir / "KWO.APP").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "holes filled: " << after.st_blocks * 512;
  const std::string bytes = ReadBytes(scene->dir / "KWO.APP");
  EXPECT_TRUE(bytes.starts_with(start));
  EXPECT_TRUE(bytes.ends_with("end"));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'),
            kSize - static_cast<off_t>(start.size()) - 3);
  static_cast<void>(punched);
}

}  // namespace
