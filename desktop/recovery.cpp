#include "desktop/recovery.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostfs/careful_save.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Makes the directory and those above it that are missing; only the user may enter new ones.
bool MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string FileName(const std::tm& when, int attempt) {
  char name[64];
  std::snprintf(name, sizeof name, "KWO-%04d-%02d-%02d-%02d%02d%02d", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string result = name;
  if (attempt > 1) result += "-" + std::to_string(attempt);
  return result + ".APP";
}

}  // namespace

std::string RecoveryDirectory() {
  std::string data = Environment("XDG_DATA_HOME");
  if (data.empty() || data.front() != '/') {
    std::string home = Environment("HOME");
    if (home.empty() || home.front() != '/') {
      if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
      }
    }
    if (home.empty() || home.front() != '/') return "";
    data = home + "/.local/share";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/kwoapp";
}

Recovery SaveRecoveryFile(const std::string& directory, std::string_view bytes,
                          const std::tm& when) {
  Recovery recovery;
  recovery.path = directory;
  if (directory.empty()) {
    recovery.whyNot = "no home directory to save them in";
    return recovery;
  }
  if (!MakeDirectories(directory)) {
    recovery.whyNot = std::strerror(errno);
    return recovery;
  }
  const int dir = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    recovery.whyNot = std::strerror(errno);
    return recovery;
  }
  // The answers are private: only into a folder that is the user's own and that no one else may
  // change (a shared place where another user made the folder first is no such folder).
  struct stat folder {};
  if (::fstat(dir, &folder) != 0) {
    recovery.whyNot = std::strerror(errno);
  } else if (folder.st_uid != ::geteuid()) {
    recovery.whyNot = "the folder belongs to another user";
  } else if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    recovery.whyNot = "others may write in the folder";
  }
  if (!recovery.whyNot.empty()) {
    ::close(dir);
    return recovery;
  }
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string name = FileName(when, attempt);
    CarefulSave save;
    // Readable by the user alone, whatever the umask; a new name only, never through a link.
    if (save.Open(dir, name, {.replace = false, .newFileMode = 0600}) && save.Write(bytes) &&
        save.Commit()) {
      recovery.saved = true;
      recovery.path = directory + "/" + name;
      break;
    }
    // Another file has that name already (an earlier failure within the same second): the next.
    if (save.error() != EEXIST) {
      recovery.whyNot = std::strerror(save.error());
      break;
    }
  }
  if (!recovery.saved && recovery.whyNot.empty()) recovery.whyNot = std::strerror(EEXIST);
  ::close(dir);
  return recovery;
}

Recovery RecoverAnswers(std::string_view bytes) {
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  return SaveRecoveryFile(RecoveryDirectory(), bytes, when);
}

std::string RecoveryRefusal(const Recovery& recovery) {
  if (recovery.saved) return "";
  std::string why = "the answers could not be saved either";
  if (!recovery.path.empty()) why += " in " + recovery.path;
  return why + " (" + recovery.whyNot + ")";
}

std::string RecoveryReport(const Recovery& recovery) {
  if (recovery.saved) return "kwoapp: the answers are in " + recovery.path;
  return "kwoapp: " + RecoveryRefusal(recovery);
}

std::string RecoveryTitle(const Recovery& recovery) {
  if (recovery.saved) return "KWO.APP could not be written; the answers are in " + recovery.path;
  return "KWO.APP could not be written, and " + RecoveryRefusal(recovery);
}
