// Running the real kwoapp-replay program in a child process: as another user, under a file size
// limit, with its standard output and error kept.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct ProgramOptions {
  std::optional<uid_t> user =
      std::nullopt;  // run as this user (and its own group of the same number)
  rlim_t fileSizeLimit = RLIM_INFINITY;
  rlim_t addressSpaceLimit = RLIM_INFINITY;
};

struct ProgramRun {
  int status = -1;  // the exit status, -1 when the program did not exit
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
  std::string failure;  // why the child could not be started as asked, empty when it was
};

// kwoapp-replay with scriptPath as its argument, in dir.
ProgramRun RunReplayProgramOn(const std::string& scriptPath, const std::filesystem::path& dir,
                              const ProgramOptions& options = {});
// kwoapp-replay running this script text, in dir.
ProgramRun RunReplayProgram(std::string_view script, const std::filesystem::path& dir,
                            const ProgramOptions& options = {});

// A user that other users' tests can run as: nobody, when this process may switch to it.
bool CanRunAsNobody();
inline constexpr uid_t kNobody = 65534;
