// The services the program's logic uses to reach the machine: display modes, text output,
// palette, pixels, keyboard, tone, timer, random numbers, the output file, the console and the
// program's end. They behave like the PC's video BIOS, keyboard buffer and DOS did, on a machine
// model that the platform layer owns (see machine.h); a front-end presents that model and feeds it
// keys and time.
//
// The program's time is the platform's: the services that take time say so below, and advance the
// program's clock by it. A front-end only lets the wall clock catch up with the program's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc_keys.h"

// An 18-bit colour: three 6-bit components, 0 to 63.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// --- Display ---------------------------------------------------------------------------------

// 640x480 in 16 attributes, 30 rows of 80 text cells of 8x16 pixels; standard palette, screen
// cleared, foreground 15, cursor at row 1, column 1.
void EnterGraphicsMode();
// 80x25 colour text; screen cleared, foreground 7.
void EnterTextMode();
// 320x200 in 256 colours; frame cleared to index 0, the mode's standard palette loaded.
void EnterPictureMode();

// Text and graphics modes: every row to attribute 0, cursor to row 1, column 1.
void ClearScreen();
void SetForeground(int attribute);
void MoveCursor(int row, int column);
// Writes whole cells (glyph in the foreground, the rest of the cell in attribute 0). A text that
// does not fit into the rest of the row breaks the line first, unless the cursor is in column 1.
void PutText(std::string_view text);
// PutText, then a line break. A break on the last row scrolls the text area above it.
void PutLine(std::string_view text);
// The cursor's column, 1 to 80; 1 once the cursor stands past column 80.
int CursorColumn();

// Graphics mode palette: every pixel of the attribute changes colour at once. Takes 4 ms: the
// pace of a field's fade, which is nothing but palette changes and trail steps.
void SetPaletteEntry(int attribute, Rgb colour);
// Graphics mode pixels: the attribute 0 to 15, or -1 outside the 640x480 screen.
int GetPixel(int x, int y);
// Outside the screen nothing is drawn.
void SetPixel(int x, int y, int attribute);

// Picture mode: the 64,000-byte frame, byte y * 320 + x for column x and row y.
std::uint8_t* PictureFrame();
// Picture mode palette: entries first to first + count - 1 take count (red, green, blue) triples.
void SetDacBlock(int first, int count, const std::uint8_t* triples);

// --- Keyboard and sound ----------------------------------------------------------------------

// The next key string: "" when no key waits, one character for a character key, or code 0 and
// the scan code for an extended key. Never waits for a key, but takes 2 ms: the pace of the form's
// key loop, one poll and one trail step. A poll that follows an empty poll with nothing else done
// in between is a loop that only waits for a key: nothing can change before one comes, so that
// poll lasts until a key is typed.
std::string PollKey();
// F1 to F10 (n = 1 to 10) deliver the first 15 characters of text from now on, one per poll.
void MapFunctionKey(int n, std::string_view text);
// The console's short warning tone.
void Beep();

// --- Time and random numbers -----------------------------------------------------------------

// Returns at the next change of the 18.2065 Hz timer tick, counted from the program's start.
void WaitTick();
// Seeds the generator from the time of day.
void SeedRandomFromClock();
// The generator's next value in [0, 1), a multiple of 2^-24.
float RandomUnit();

// --- The output file ---------------------------------------------------------------------------

// Why a file operation failed, in the terms the program reports it.
enum class FileFailure {
  kNone,
  kPathNotFound,     // the directory to hold the file does not exist
  kSharingConflict,  // another program holds the file (a lock)
  kWriteProtected,   // the medium is write-protected (a read-only file system)
  kAccessDenied,     // the file may not be written (read-only file, a directory of that name)
  kTooManyFiles,     // no room for a new entry, no free file handle, any other open failure
  kDiskFull,         // the medium accepts fewer bytes than were written
  kDiskNotReady,     // the drive is not ready
  kMediaError,       // the drive cannot identify the medium
  kDeviceFault,      // the drive reports a write fault
  kDeviceIoError,    // any other failure reported by the drive
};

struct FileResult {
  FileFailure failure = FileFailure::kNone;
  int systemError = 0;  // the errno behind the failure, 0 when there was none
  bool ok() const { return failure == FileFailure::kNone; }
};

// Opens the named file in the current directory for sequential writing.
FileResult CreateOutputFile(std::string_view name);
// Appends bytes to the open output file.
FileResult WriteFileBytes(std::string_view bytes);
// Writes out everything and closes the file; only now does it replace an earlier file.
FileResult CloseOutputFile();

// The message a program shows for a failed file operation ("Path not found", ...).
const char* FileFailureMessage(FileFailure failure);

// --- The console -----------------------------------------------------------------------------

// Whether keys come from a person at a keyboard and the screen is watched (neither input nor
// output redirected): only then does a failed save wait for a key before it ends.
bool WatchedConsole();
// An error report for the user's terminal, which outlives the screen: one line, without its end.
void ReportError(std::string_view line);

// --- The program's end -----------------------------------------------------------------------

// Ends the program: closes any open file, returns the display to the mode the program started
// in, and leaves with the exit status.
[[noreturn]] void EndProgram(int status = 0);
