#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "animation/trail.h"
#include "form/questionnaire.h"
#include "platform/services.h"
#include "screen/screen.h"

namespace {

constexpr int kFirstLetterColour = 15;
constexpr int kSecondLetterColour = 7;
constexpr int kDimColour = 8;
constexpr int kAnswerColour = 15;
// The fade reveals the field in 14, lights the second letter in 3 and sinks 6 along with 14.
constexpr int kRevealColour = 14;
constexpr int kCompanionColour = 6;
constexpr int kSecondLetterFadeColour = 3;

constexpr char kFiller = '\xFA';  // middle dot

// Part of the label; a label too short for it gives the empty text.
std::string_view LabelPart(std::string_view label, std::size_t from, std::size_t count) {
  return from < label.size() ? label.substr(from, count) : std::string_view();
}

constexpr Rgb Grey(int level) {
  const auto a = static_cast<std::uint8_t>(level);
  return {a, a, a};
}

// Every palette change of the fade is followed by two trail steps: they pace it.
void FadeTo(int attribute, int level) {
  SetPaletteEntry(attribute, Grey(level));
  TrailStep();
  TrailStep();
}

// The label's two lead letters at the start of its row: the first in its own colour, the second
// in `second`.
void DrawLeadLetters(const FormField& f, int second) {
  const std::string_view label = f.label;
  SetForeground(kFirstLetterColour);
  MoveCursor(f.row, 1);
  PutText(LabelPart(label, 0, 1));
  SetForeground(second);
  PutText(LabelPart(label, 1, 1));
}

void FirstFocusFade(FormField& f) {
  SetPaletteEntry(kRevealColour, Grey(0));
  SetPaletteEntry(kCompanionColour, Grey(0));
  SetForeground(kRevealColour);
  MoveCursor(f.row, 1);
  PutText(f.label);
  MoveCursor(f.row, f.column);
  PutText("[");
  PutText(std::string(static_cast<std::size_t>(f.width), kFiller));
  PutText("]");
  f.seen = 1;

  // Out of the black to white...
  for (int a = 0; a <= 63; ++a) FadeTo(kRevealColour, a);
  // ...with the first two letters held at white...
  SetPaletteEntry(kSecondLetterFadeColour, Grey(63));
  DrawLeadLetters(f, kSecondLetterFadeColour);
  // ...while the rest sinks to light grey, then dark grey.
  for (int a = 63; a >= 42; --a) {
    FadeTo(kRevealColour, a);
    FadeTo(kCompanionColour, a);
  }
  for (int a = 42; a >= 21; --a) FadeTo(kRevealColour, a);
}

}  // namespace

void DrawField(int i) {
  FormField& f = FieldTable[i];
  if (f.seen == 0) FirstFocusFade(f);

  const std::string_view label = f.label;
  DrawLeadLetters(f, kSecondLetterColour);
  SetForeground(kDimColour);
  if (label.size() > 2) PutText(LabelPart(label, 2, std::string_view::npos));

  SetForeground(kDimColour);
  MoveCursor(f.row, f.column);
  PutText("[");
  MoveCursor(f.row, f.column + f.width + 1);
  PutText("]");

  SetForeground(kAnswerColour);
  MoveCursor(f.row, f.column + 1);
  PutText(f.answer);
  SetForeground(kDimColour);
  const int fill = f.width - static_cast<int>(f.answer.size());
  if (fill > 0) PutText(std::string(static_cast<std::size_t>(fill), kFiller));

  DrawCompletionMeter();
}
