// What the screen says, as text: the page hands it to a screen reader (its live region), since
// the canvas itself is only pixels.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

// The screen's text as the program waits for a key: the role menu's question and choices in the
// title picture, the focused field's question with its answer on the form (the field on the
// cursor's row), a failed save's message, or the text mode's lines. UTF-8.
std::string ScreenText(const Machine& m, std::string_view failure);

// Whether the form holds answers typed into it.
bool AnswersTyped();
