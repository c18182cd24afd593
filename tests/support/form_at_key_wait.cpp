/*
 * Puts the global machine and program state at the form's first key wait by making start-up's
 * calls directly, with no role prompt to answer.
 */
#include "tests/support/form_at_key_wait.h"

#include <string>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "screen/screen.h"

void EnterFormKeyWait(Host& host, int role, bool allSeen) {
  SetCurrentHost(&host);
  ResetMachine();
  ResetProgramState();
  // Takes the time from the current host, so the host must be set first.
  SeedRandomFromClock();
  TrailInit();
  Role = role;
  EnterGraphicsMode();
  SetPaletteEntry(14, {0, 0, 0});
  LoadQuestionnaire(role);
  DrawFrame();
  MapFunctionKey(10, std::string(1, kSaveCharacter));
  if (allSeen) {
    // Fields count from 1; entry 0 is left alone.
    for (int i = 1; i <= kFieldCount; ++i) FieldTable[i].seen = 1;
  }
}
