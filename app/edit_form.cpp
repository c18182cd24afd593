// The form's key loop: one field in focus, the block cursor behind its answer, the trail running
// while the program waits, and one key handled per pass.
#include <string>
#include <string_view>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "output/application_file.h"
#include "platform/services.h"
#include "screen/screen.h"

namespace {

const std::string kUp(pollkey::kUp);
const std::string kDown(pollkey::kDown);
const std::string kEnter(1, pollkey::kEnter);
const std::string kSave(1, kSaveCharacter);  // F10, as start-up maps it
const std::string kEsc(1, pollkey::kEsc);
const std::string kBackspace(1, pollkey::kBackspace);
// Every key string above this one is a character to type: codes 32 to 255.
const std::string kLastControl = "\x1F";
constexpr std::string_view kBlockCursor = "\xDB";

std::string WaitForKey() {
  std::string key;
  while (key.empty()) {
    key = PollKey();
    TrailStep();
  }
  return key;
}

}  // namespace

void EditForm() {
  int focus = 1;
  for (;;) {
    FormField& f = FieldTable[focus];
    DrawField(focus);
    SetForeground(15);
    MoveCursor(f.row, f.column + static_cast<int>(f.answer.size()) + 1);
    PutText(kBlockCursor);

    const std::string key = WaitForKey();
    if (key == kUp) {
      // Redrawing the field being left puts its filler back over the block cursor.
      DrawField(focus);
      if (focus > 1) --focus;
    } else if (key == kDown || key == kEnter) {
      DrawField(focus);
      if (focus < kFieldCount) ++focus;
    } else if (key == kSave) {
      SaveApplication();
    } else if (key == kEsc) {
      EnterTextMode();
      ClearScreen();
      PutLine("Exiting...");
      EndProgram(0);
    } else if (key > kLastControl) {
      // Key strings compare byte by byte as unsigned values, a proper prefix the smaller, as
      // std::string compares them (its traits compare char as unsigned char). The block cursor
      // needs the cell after the answer, inside the brackets.
      if (static_cast<int>(f.answer.size()) < f.width - 1) f.answer += key;
    } else if (key == kBackspace) {
      if (!f.answer.empty()) f.answer.pop_back();
    } else {
      Beep();
    }
  }
}
