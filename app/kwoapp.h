// KWOAPP: the program's flow. Start-up shows the intro, lets the applicant choose a role, loads
// that role's questionnaire and hands over to the editing loop, which ends the program.
#pragma once

#include "form/questionnaire.h"

class Frontend;

// The character F10 delivers once start-up has mapped it to one: the form's save key.
inline constexpr char kSaveCharacter = static_cast<char>(207);

// The program's entry: the intro, then the rest of the start-up. Does not return.
[[noreturn]] void KwoAppMain();
// The start-up after the intro: the seeding, the role prompt, the role's form, then EditForm.
// Does not return.
[[noreturn]] void StartAfterIntro();
// Waits for 1, 2 or 3 and returns it; Esc ends the program. Every other key beeps.
int ChooseRole();
// Fills fields 1 to 15 of the field table with the role's questionnaire and sets roleName.
void LoadQuestionnaire(int role);
// The form's key loop; the program ends inside it.
[[noreturn]] void EditForm();

// Back to the state the program starts in (for running the program more than once in a process).
void ResetProgramState();

// Runs the whole program on a fresh machine with this front-end and returns its exit status.
int RunProgram(Frontend& frontend);
