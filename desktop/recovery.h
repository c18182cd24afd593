// When KWO.APP cannot be written, the answers still go somewhere the user can find them: a new
// file in the user's data directory ($XDG_DATA_HOME/kwoapp/, by default ~/.local/share/kwoapp/),
// named with the date and time, written by the same careful save, never over another file.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

struct Recovery {
  bool saved = false;
  std::string path;    // saved: the file's full path; otherwise the directory tried
  std::string whyNot;  // not saved: the system's reason
};

// $XDG_DATA_HOME/kwoapp (when it is an absolute path), else $HOME/.local/share/kwoapp; empty when
// neither names a place.
std::string RecoveryDirectory();

// Saves bytes in a new file of `directory` (made, 0700, with its parents where missing), named
// KWO-YYYY-MM-DD-HHMMSS.APP from `when`, with -2, -3 ... added where that name is taken; mode
// 0600, and only where the directory is the user's own and no one else may write in it.
Recovery SaveRecoveryFile(const std::string& directory, std::string_view bytes,
                          const std::tm& when);

// The answers of the form as KWO.APP would have held them, saved now in RecoveryDirectory().
Recovery RecoverAnswers(std::string_view bytes);

// Why the answers could not be saved either, with the folder tried ("the answers could not be
// saved either in DIR (the folder belongs to another user)"); empty when they were saved. For
// whatever shows the failure to the user.
std::string RecoveryRefusal(const Recovery& recovery);
// For standard error: where the answers went, or that they could not be saved either.
std::string RecoveryReport(const Recovery& recovery);
// For the window's title, behind the program's name: that KWO.APP could not be written, and
// where the answers are (or that they could not be saved either).
std::string RecoveryTitle(const Recovery& recovery);
