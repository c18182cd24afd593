/*
 * Runs kwoapp-replay in a forked child whose output goes to files in memory, and reports how it
 * ended. Both ways in lead to Run, which opens the program, forks, waits and then reads the output
 * back. StartChild works between the fork and the exec; a step that fails there ends the child
 * with a status from 120 to 123, which Run turns back into words. A script given as text reaches
 * the child as descriptor 3.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

// Reads by explicit offset because the child shares the file position and its writes leave it at
// the end, where a plain read would find nothing. An error ends the text just as the end of the
// file does.
std::string ReadAllOf(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

// The child's steps after fork; every failure ends it with a status that says which step.
[[noreturn]] void StartChild(int program, const std::string& scriptPath,
                             const std::filesystem::path& dir, const ProgramOptions& options,
                             int out, int err, int script) {
  ::dup2(out, 1);
  ::dup2(err, 2);
  // dup2 of 3 onto itself would change nothing, so close-on-exec has to be cleared by hand; a copy
  // made from another number starts without that flag.
  if (script == 3) ::fcntl(3, F_SETFD, 0);
  if (script >= 0 && script != 3) ::dup2(script, 3);
  if (options.user) {
    const gid_t group = static_cast<gid_t>(*options.user);
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0) {
      ::_exit(120);
    }
  }
  if (::chdir(dir.c_str()) != 0) ::_exit(121);
  const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(122);
  const rlimit space{options.addressSpaceLimit, options.addressSpaceLimit};
  if (options.addressSpaceLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &space) != 0) {
    ::_exit(122);
  }
  // The program itself decides what a file size limit does to it.
  std::signal(SIGXFSZ, SIG_DFL);
  // Started from the handle the parent opened: another user may not be able to reach the build
  // tree (a checkout in a home only its owner enters), but may run the program it holds.
  const char* argv[] = {"kwoapp-replay", scriptPath.c_str(), nullptr};
  ::fexecve(program, const_cast<char* const*>(argv), environ);
  ::_exit(123);
}

ProgramRun Run(const std::string& scriptPath, const std::filesystem::path& dir,
               const ProgramOptions& options, int script) {
  ProgramRun run;
  // Files rather than pipes: they take any amount of output with nobody reading, so the parent can
  // wait for the child first and read afterwards.
  const int out = ::memfd_create("kwo-out", MFD_CLOEXEC);
  const int err = ::memfd_create("kwo-err", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    run.failure = "memfd_create failed";
    return run;
  }
  const std::string path = std::string(KWO_BINARY_DIR) + "/kwoapp-replay";
  const int program = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) {
    run.failure = "cannot open " + path;
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) StartChild(program, scriptPath, dir, options, out, err, script);
  ::close(program);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    run.failure = "fork failed";
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
    // Status 121, for example, gives steps[1], "enter the directory". The program's own exit
    // statuses must stay outside 120 to 123, or they would be taken for a failed start.
    if (run.status >= 120 && run.status <= 123) {
      const char* steps[] = {"switch user", "enter the directory", "set the file size limit",
                             "start kwoapp-replay"};
      run.failure = std::string("the child could not ") + steps[run.status - 120];
    }
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.out = ReadAllOf(out);
  run.err = ReadAllOf(err);
  ::close(out);
  ::close(err);
  return run;
}

}  // namespace

ProgramRun RunReplayProgramOn(const std::string& scriptPath, const std::filesystem::path& dir,
                              const ProgramOptions& options) {
  return Run(scriptPath, dir, options, -1);
}

ProgramRun RunReplayProgram(std::string_view script, const std::filesystem::path& dir,
                            const ProgramOptions& options) {
  // The script in a file of memory, readable by any user, as descriptor 3 of the child.
  const int fd = ::memfd_create("kwo-script", MFD_CLOEXEC);
  ProgramRun failed;
  if (fd < 0) {
    failed.failure = "memfd_create failed";
    return failed;
  }
  // One write may take only part of the text, so the loop goes on from what is done.
  for (std::size_t done = 0; done < script.size();) {
    const ssize_t n = ::write(fd, script.data() + done, script.size() - done);
    if (n <= 0) {
      ::close(fd);
      failed.failure = "cannot write the script";
      return failed;
    }
    done += static_cast<std::size_t>(n);
  }
  // Opening /dev/fd/3 on Linux opens the memory file anew at offset 0, so the position the writes
  // left at its end does not matter.
  ProgramRun run = Run("/dev/fd/3", dir, options, fd);
  ::close(fd);
  return run;
}

bool CanRunAsNobody() {
  if (::geteuid() != 0) return false;
  // Tried in a child because the switch cannot be undone in this process. Being root is not proof
  // enough: in a user namespace the target id may not be mapped.
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? 0
                                                                                             : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
