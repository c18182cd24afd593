// The recovery file of a failed save: where it goes, that it never takes another file's place,
// and what the user is told when it cannot be written either.
#include "desktop/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/replay_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Recovery, TheDataDirectoryComesFromXdgDataHomeOrTheHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/of/user", "/home/u", "/data/of/user/kwoapp"},
      {"/data/of/user/", "/home/u", "/data/of/user/kwoapp"},
      // A relative XDG_DATA_HOME is to be ignored, as an empty one.
      {"relative/data", "/home/u", "/home/u/.local/share/kwoapp"},
      {"", "/home/u", "/home/u/.local/share/kwoapp"},
      {nullptr, "/home/u", "/home/u/.local/share/kwoapp"},
  };
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Copied before the loop, because setenv may invalidate what getenv returned. Afterwards the
  // pointer itself is only compared with nullptr.
  const std::string savedXdg = xdg == nullptr ? "" : xdg;
  const std::string savedHome = std::getenv("HOME") == nullptr ? "" : std::getenv("HOME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg == nullptr ? "unset" : c.xdg);
    if (c.xdg == nullptr) {
      ::unsetenv("XDG_DATA_HOME");
    } else {
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(RecoveryDirectory(), c.expected);
  }
  // Unset and empty give the same directory above but are different states, so an unset variable
  // is unset again for the tests that follow in this process.
  if (xdg == nullptr) {
    ::unsetenv("XDG_DATA_HOME");
  } else {
    ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  }
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(Recovery, EveryFailureGetsAFileOfItsOwnInADirectoryOnlyTheUserEnters) {
  const fs::path dir = FreshTestDir("recovery-files");
  // Nothing here makes share or kwoapp, so the first save has to make both.
  const std::string where = (dir / "share" / "kwoapp").string();
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0: 126 and 11 are December 2026, as in the file names
  // below.
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 31;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  // Three failures within the same second.
  const std::vector<std::string> contents = {"first\r\n", "second\r\n", "third\r\n"};
  std::vector<std::string> paths;
  for (const std::string& bytes : contents) {
    const Recovery r = SaveRecoveryFile(where, bytes, when);
    ASSERT_TRUE(r.saved) << r.whyNot;
    paths.push_back(r.path);
    EXPECT_EQ(RecoveryReport(r), "kwoapp: the answers are in " + r.path);
    EXPECT_EQ(RecoveryTitle(r), "KWO.APP could not be written; the answers are in " + r.path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{where + "/KWO-2026-12-31-090507.APP",
                                             where + "/KWO-2026-12-31-090507-2.APP",
                                             where + "/KWO-2026-12-31-090507-3.APP"}));
  // Read back only after the third save, so that a save which overwrote an earlier file would
  // show.
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadBytes(paths[i]), contents[i]);
  EXPECT_EQ(FileNames(where).size(), 3u);  // no temporary file left
  struct stat st {};
  ASSERT_EQ(::stat(where.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link under the next name, even one that leads nowhere, is not written through.
  fs::create_symlink(dir / "elsewhere", fs::path(where) / "KWO-2026-12-31-090507-4.APP");
  // The link occupies number 4 although it has no target. A check that follows links would take
  // the name for free, and creating the file would then make "elsewhere" through the link. So the
  // answers must go to number 5.
  const Recovery r = SaveRecoveryFile(where, "fourth\r\n", when);
  ASSERT_TRUE(r.saved) << r.whyNot;
  EXPECT_EQ(r.path, where + "/KWO-2026-12-31-090507-5.APP");
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(Recovery, ARecoveryThatFailsTooSaysSo) {
  const fs::path dir = FreshTestDir("recovery-fails");
  // A plain file in the middle of the path stops every user, root included, which a folder without
  // write permission would not.
  WriteBytes(dir / "share", "a file where the data directory should be");
  const std::string where = (dir / "share" / "kwoapp").string();
  const Recovery r = SaveRecoveryFile(where, "answers\r\n", std::tm{});
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(RecoveryReport(r),
            "kwoapp: the answers could not be saved either in " + where + " (Not a directory)");
  EXPECT_EQ(RecoveryTitle(r),
            "KWO.APP could not be written, and the answers could not be saved "
            "either in " +
                where + " (Not a directory)");
  // The failed save must not remove or replace what stood in its way.
  EXPECT_EQ(ReadBytes(dir / "share"), "a file where the data directory should be");
}

// The answers are readable by the user alone, whatever the umask, and go only into a folder
// that is the user's own and that no one else may write; elsewhere the refusal says why.
TEST(Recovery, TheFileIsPrivateAndOnlyInAFolderOfTheUsersOwn) {
  struct Case {
    const char* what;
    mode_t umask;
    int folderMode;  // -1: the folder is made by the save
    bool otherOwner;
    const char* refusal;  // nullptr: saved
  };
  const Case cases[] = {
      {"a new folder, umask 022", 022, -1, false, nullptr},
      {"a new folder, umask 077", 077, -1, false, nullptr},
      {"an existing 0755 folder", 022, 0755, false, nullptr},
      {"a folder others may write", 022, 0777, false, "others may write in the folder"},
      {"a folder its group may write", 022, 0770, false, "others may write in the folder"},
      {"another user's shared folder", 022, 0777, true, "the folder belongs to another user"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a folder away. Other users still run the remaining cases, and the skip is
    // reported at the end.
    if (c.otherOwner && ::geteuid() != 0) {
      skipped = c.what;
      continue;
    }
    const fs::path dir = FreshTestDir("recovery-private");
    const fs::path where = dir / "kwoapp";
    if (c.folderMode >= 0) {
      fs::create_directory(where);
      // The mode is set with chmod because the one used at creation is cut by the umask: under
      // 022, 0777 would become 0755 and the folder would not be writable by others at all.
      ASSERT_EQ(::chmod(where.c_str(), static_cast<mode_t>(c.folderMode)), 0);
      if (c.otherOwner) {
        // This folder is also 0777, so two refusals would fit; the expected one shows that the
        // owner is judged before the write permissions.
        ASSERT_EQ(::chown(where.c_str(), kNobody, kNobody), 0);
      }
    }
    // The umask belongs to the whole process. It is put back right after the save, before a
    // failing ASSERT can leave the test.
    const mode_t before = ::umask(c.umask);
    const Recovery r = SaveRecoveryFile(where.string(), "answers\r\n", std::tm{});
    ::umask(before);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(r.saved) << r.whyNot;
      struct stat st {};
      // lstat does not follow links, so the check for a regular file also rules out a link at that
      // path.
      ASSERT_EQ(::lstat(r.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // The mask 07777 takes in the setuid, setgid and sticky bits too. Under umask 022 a file
      // created with the usual 0666 would end up 0644 and fail here.
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(ReadBytes(r.path), "answers\r\n");
      EXPECT_EQ(RecoveryRefusal(r), "");
    } else {
      EXPECT_FALSE(r.saved);
      // A refused folder stays as it was, without even a temporary file.
      EXPECT_TRUE(FileNames(where).empty());
      const std::string why =
          "the answers could not be saved either in " + where.string() + " (" + c.refusal + ")";
      // One reason in three wordings: bare, after the program's name, and as the second half of
      // the title's sentence.
      EXPECT_EQ(RecoveryRefusal(r), why);
      EXPECT_EQ(RecoveryReport(r), "kwoapp: " + why);
      EXPECT_EQ(RecoveryTitle(r), "KWO.APP could not be written, and " + why);
    }
  }
  // GTEST_SKIP leaves the test, so it has to come after the loop. Failures recorded before it
  // still count as failures.
  if (!skipped.empty()) GTEST_SKIP() << "needs root, to give a folder to another user: " << skipped;
}

}  // namespace
