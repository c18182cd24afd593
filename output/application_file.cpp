#include "output/application_file.h"

#include <string>
#include <string_view>

#include "form/questionnaire.h"
#include "platform/services.h"

namespace {

constexpr const char* kApplicationFile = "KWO.APP";
constexpr int kZoneWidth = 14;
// Ticks of the pause before the key wait of a failed save, about a quarter of a second.
constexpr int kPauseTicks = 5;

// A failed save: the cause and where it happened on the form screen and on standard error (which
// outlives the window), then, at a console someone watches, a key before the program ends.
[[noreturn]] void ReportFailure(const FileResult& result, std::string_view where) {
  const std::string report = std::string(FileFailureMessage(result.failure)) +
                             " in module KWOAPP at SaveApplication (" + std::string(where) + ")";
  PutLine("");
  PutLine(report);
  ReportError(report);
  if (WatchedConsole()) {
    PutLine("");
    PutText("Hit any key to return to system");
    for (int i = 0; i < kPauseTicks; ++i) WaitTick();
    // Keys typed ahead must not end the wait before the message could be read.
    while (!PollKey().empty()) {
    }
    while (PollKey().empty()) {
    }
    PutLine("");
  }
  EndProgram(1);
}

// One line of KWO.APP: the label, blanks to the next 14-column zone beyond it, the answer as
// typed, CR LF.
std::string ApplicationLine(const std::string& label, const std::string& answer) {
  // The blanks run to the next 14-column tab stop, counted over the printing bytes written since
  // the line began; a label that ends on a stop still gets a whole zone.
  int printing = 0;
  for (const char c : label) {
    if (static_cast<unsigned char>(c) >= 0x20) ++printing;
  }
  const int filler = kZoneWidth - printing % kZoneWidth;
  std::string line = label;
  line.append(static_cast<std::size_t>(filler), ' ');
  line += answer;
  line += "\r\n";
  return line;
}

}  // namespace

std::string ApplicationFileContent() {
  std::string content;
  for (int i = 1; i <= kFieldCount; ++i) {
    content += ApplicationLine(FieldTable[i].label, FieldTable[i].answer);
  }
  return content;
}

void SaveApplication() {
  FileResult result = CreateOutputFile(kApplicationFile);
  if (!result.ok()) ReportFailure(result, "creating KWO.APP");
  for (int i = 1; i <= kFieldCount; ++i) {
    result = WriteFileBytes(ApplicationLine(FieldTable[i].label, FieldTable[i].answer));
    if (!result.ok()) ReportFailure(result, "writing line " + std::to_string(i));
  }
  result = CloseOutputFile();
  if (!result.ok()) ReportFailure(result, "closing KWO.APP");

  EnterTextMode();
  SetForeground(15);
  ClearScreen();
  PutLine("Please zip up a package containing KWO.APP and upload it to");
  PutLine(std::string(UploadBoardName) + " " + UploadBoardNumber +
          ", or give it to any KWO member.");
  PutLine("");
  PutLine("Thank you for joining the KWO team!");
  PutLine("");
  PutLine("Kwomara - Application Generator");
  PutLine(AuthorCredit);
  EndProgram(0);
}
