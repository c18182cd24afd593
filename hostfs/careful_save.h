// Saving a file on the host so that a failed save loses nothing: the bytes go to a name relative
// to an open directory handle, by a rename over the earlier file where a new file can take its
// place with everything it had, in place elsewhere, by the system's own rules of who may write
// what. The output-file service writes KWO.APP with it; the desktop's recovery file too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Where a save failed decides what some system errors mean.
enum class SaveStage {
  kOpen,     // examining the earlier file and making the new one
  kWrite,    // writing and flushing the bytes
  kReplace,  // the new file taking the name
};

struct SaveOptions {
  // False: an existing file (or a link) under the name is never touched; the save fails with
  // EEXIST instead.
  bool replace = true;
  // A new file gets this mode whatever the umask (-1: the umask decides, as for any new file).
  int newFileMode = -1;
};

class CarefulSave {
 public:
  CarefulSave() = default;
  ~CarefulSave() { Abandon(); }
  CarefulSave(const CarefulSave&) = delete;
  CarefulSave& operator=(const CarefulSave&) = delete;

  // Examines `name` in `directory` (a handle that may be O_PATH) and makes ready to write it.
  // False on failure, with error() and stage() set and nothing changed.
  bool Open(int directory, std::string_view name, SaveOptions options = {});
  // The same for `name` in the current directory.
  bool OpenInWorkingDirectory(std::string_view name, SaveOptions options = {});
  // Appends bytes.
  bool Write(std::string_view bytes);
  // Flushes everything and puts the new file in the earlier one's place.
  bool Commit();
  // Gives up: the earlier file stays as it was (or as put back), a temporary file goes.
  void Abandon();

  int error() const { return error_; }
  SaveStage stage() const { return stage_; }
  // A failed in-place write whose put-back failed too: the file may hold part of the new bytes.
  bool putBackFailed() const { return putBackFailed_; }
  // What the user should know besides the outcome, a line each for standard error: an earlier
  // file left under the temporary name, a new file that could not be taken back.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Extent {
    off_t at = 0;
    off_t length = 0;
    bool data = false;  // a hole otherwise
  };

  bool Fail(int error, SaveStage stage);
  bool Examine();
  bool ExamineExisting(const struct stat& entry);
  bool PrepareNewFile(int directory, const std::string& name);
  bool GoInPlace(int& error);
  bool WriteInPlace();
  bool Replace();
  bool Restart();
  bool StillNamed() const;
  bool KeepRange(off_t from, off_t to, std::vector<Extent>& extents, std::string& bytes,
                 off_t bound);
  bool PutBack(off_t oldSize, bool cut, off_t touched);
  bool MakeTemporary(int mode);
  void DropTemporary();
  bool Settle();
  void NoteNames();

  SaveOptions options_;
  int dir_ = -1;  // where the name is looked up
  std::string name_;
  int earlier_ = -1;  // the file the name leads to, when there is one
  bool readable_ = false;
  struct stat earlierStat_ {};
  // The directory entry the new file takes: the earlier file's own (links followed), or the
  // name a new file is made under.
  int entryDir_ = -1;
  std::string entryName_;
  int temporary_ = -1;  // closed (checked) once flushed, before it takes the name
  struct stat temporaryStat_ {};
  std::string temporaryName_;
  bool inPlace_ = false;
  bool exchanged_ = false;  // the earlier file is under the temporary name
  bool sizeLimited_ = false;
  int restarts_ = 0;
  std::string bytes_;  // everything written so far
  // In place: what a put-back needs of the earlier file (the part the new bytes cover, and the
  // part beyond their end where it is small enough to keep).
  std::vector<Extent> head_, tail_;
  std::string headBytes_, tailBytes_;
  bool tailKept_ = false;
  int error_ = 0;
  SaveStage stage_ = SaveStage::kOpen;
  bool putBackFailed_ = false;
  std::vector<std::string> notes_;
};
