#include "app/kwoapp.h"
#include "animation/trail.h"
#include "form/questionnaire.h"
#include "platform/services.h"
#include "screen/screen.h"

// Until the editing loop is built: show field 1 and keep the trail running; Esc ends.
void EditForm() {
  DrawField(1);
  for (;;) {
    std::string key;
    while (key.empty()) {
      key = PollKey();
      TrailStep();
    }
    if (key == "\x1b") {
      EnterTextMode();
      ClearScreen();
      PutLine("Exiting...");
      EndProgram(0);
    }
  }
}
