#include "web/screen_text.h"

#include "form/questionnaire.h"
#include "frontend/terminal_text.h"
#include "platform/cp437.h"

namespace {

// The role menu of the title picture, as the picture spells it.
constexpr std::string_view kRoleMenu = "What do you do? 1. Crack, 2. Supply, 3. Courier";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The question a field asks: its label, or for a label of blanks the label above it continues,
// with the line of the answer it is.
std::string Question(int field) {
  int first = field;
  while (first > 1 && Trimmed(FieldTable[first].label).empty()) --first;
  std::string question(Trimmed(FieldTable[first].label));
  if (first != field) question += " (line " + std::to_string(field - first + 1) + ")";
  return question;
}

}  // namespace

std::string ScreenText(const Machine& m, std::string_view failure) {
  switch (m.mode) {
    case DisplayMode::kPicture:
      return std::string(kRoleMenu);
    case DisplayMode::kGraphics:
      if (!failure.empty()) return Cp437ToUtf8(failure);
      for (int i = 1; i <= kFieldCount; ++i) {
        if (FieldTable[i].row != m.cursorRow) continue;
        std::string text = Cp437ToUtf8(Question(i));
        if (!FieldTable[i].answer.empty()) text += " " + Cp437ToUtf8(FieldTable[i].answer);
        return text;
      }
      return {};
    case DisplayMode::kText:
      break;
  }
  std::string lines = TextScreenTrimmed(m);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

bool AnswersTyped() {
  for (int i = 1; i <= kFieldCount; ++i) {
    if (!FieldTable[i].answer.empty()) return true;
  }
  return false;
}
