/*
 * Takes the program from intro to form: start-up asks for a role, loads its fields into the shared
 * field table and hands over to the key loop. Control does not come back up this chain; Esc at the
 * role prompt or in the form ends the program. A run resets the form data and the trail first, as
 * these globals outlive it.
 */
#include "app/kwoapp.h"

#include "animation/trail.h"
#include "form/questionnaire.h"
#include "intro/intro.h"
#include "output/application_file.h"
#include "platform/run.h"
#include "platform/services.h"
#include "screen/screen.h"

namespace {

constexpr char kEsc = pollkey::kEsc;

// One pass of 15 reads into the field table; answers and seen flags stay as they are.
void ReadOnePass() {
  for (int i = 1; i <= kFieldCount; ++i) {
    const FieldDefinition d = NextFieldDefinition();
    FormField& f = FieldTable[i];
    f.label = d.label;
    f.row = d.row;
    f.column = d.column;
    f.width = d.width;
  }
}

}  // namespace

void KwoAppMain() {
  ShowIntro();
  StartAfterIntro();
}

void StartAfterIntro() {
  SeedRandomFromClock();
  TrailInit();
  Role = ChooseRole();
  EnterGraphicsMode();
  SetPaletteEntry(14, {0, 0, 0});
  LoadQuestionnaire(Role);
  DrawFrame();
  // Must come before EditForm, which recognises the save key only by this character.
  MapFunctionKey(10, std::string(1, kSaveCharacter));
  EditForm();
}

int ChooseRole() {
  for (;;) {
    // Empty again for each try: a rejected key kept here would skip the polling and beep without
    // end.
    std::string key;
    while (key.empty()) key = PollKey();
    if (key == std::string(1, kEsc)) {
      EnterTextMode();
      ClearScreen();
      EndProgram(0);
    }
    // String comparisons, byte by byte: only "1", "2" and "3" lie strictly between "0" and "4".
    if (key > "0" && key < "4") return key[0] - '0';
    Beep();
  }
}

// Each pass overwrites the one before, so the last wins: role 3 reads 45 definitions and keeps the
// final 15.
void LoadQuestionnaire(int role) {
  ReadOnePass();
  roleName = "Cracker";
  if (role > 1) {
    ReadOnePass();
    roleName = "Supplier";
  }
  if (role == 3) {
    ReadOnePass();
    roleName = "Courier";
  }
}

void ResetProgramState() {
  ResetFormData();
  TrailInit();
}

std::string ApplicationFileBytes() {
  return ApplicationFileContent();
}

int RunProgram(Host& host) {
  ResetProgramState();
  return RunOnMachine(host, KwoAppMain);
}
