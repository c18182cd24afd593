#include "web/screen_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "kit/terminal_text.h"
#include "platform/cp437.h"

namespace {

// The role menu of the title picture, as the picture spells it.
constexpr std::string_view kRoleMenu = "What do you do? 1. Crack, 2. Supply, 3. Courier";

// A field row as the form draws it: the label from column 1, then the box, "[" and "]" dim, with
// the answer in white from the cell after "[" and the dim filler dots to "]". The field in focus
// has the white block cursor right behind its answer and the text cursor in the cell after that.
// Nothing else inside the brackets is white.
constexpr std::uint8_t kAnswerColour = 15;
constexpr std::uint8_t kBoxOpen = '[';
constexpr std::uint8_t kBoxClose = ']';
constexpr std::uint8_t kBlockCursor = 0xDB;

const TextCell& CellAt(const Machine& m, int row, int column) {
  return m.graphicsText[static_cast<std::size_t>((row - 1) * kTextColumns + column)];
}

// Where a row's box stands: the columns (from 0) of its brackets. An answer may hold brackets of
// its own, but the label before it holds none and nothing after the box is one: the box's are the
// first "[" and the last "]".
struct Box {
  int open = 0;
  int close = 0;
};

std::optional<Box> BoxOf(const Machine& m, int row) {
  int open = 0;
  while (open < kTextColumns && CellAt(m, row, open).character != kBoxOpen) ++open;
  for (int close = kTextColumns - 1; close > open; --close) {
    if (CellAt(m, row, close).character == kBoxClose) return Box{open, close};
  }
  return std::nullopt;
}

std::string Trimmed(std::string s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The label before a row's box, without its blanks (code page 437).
std::string LabelOf(const Machine& m, int row, const Box& box) {
  std::string label;
  for (int column = 0; column < box.open; ++column) {
    label += static_cast<char>(CellAt(m, row, column).character);
  }
  return Trimmed(std::move(label));
}

// The answer in a row's box: its white cells from the first, up to the block cursor if the text
// cursor stands right behind it on this row.
std::string AnswerOf(const Machine& m, int row, const Box& box) {
  const int blockCursor = m.cursorRow == row ? m.cursorColumn - 2 : -1;
  std::string answer;
  for (int column = box.open + 1; column < box.close; ++column) {
    const TextCell& cell = CellAt(m, row, column);
    if (cell.attribute != kAnswerColour) break;
    if (column == blockCursor && cell.character == kBlockCursor) break;
    answer += static_cast<char>(cell.character);
  }
  return answer;
}

// The question a field row asks: its label, or for a label of blanks the label of the rows above
// whose boxes it continues, with the line of the answer it is.
std::string QuestionOf(const Machine& m, int row, const Box& box) {
  for (int first = row; first >= 1; --first) {
    const std::optional<Box> above = BoxOf(m, first);
    if (!above || above->open != box.open) break;
    std::string label = LabelOf(m, first, *above);
    if (label.empty()) continue;
    if (first != row) label += " (line " + std::to_string(row - first + 1) + ")";
    return label;
  }
  return {};
}

}  // namespace

std::string ScreenText(const Machine& m, std::string_view failure) {
  switch (m.mode) {
    case DisplayMode::kPicture:
      return std::string(kRoleMenu);
    case DisplayMode::kGraphics: {
      if (!failure.empty()) return Cp437ToUtf8(failure);
      const std::optional<Box> box = BoxOf(m, m.cursorRow);
      if (!box) return {};
      std::string text = Cp437ToUtf8(QuestionOf(m, m.cursorRow, *box));
      const std::string answer = AnswerOf(m, m.cursorRow, *box);
      if (!answer.empty()) text += (text.empty() ? "" : " ") + Cp437ToUtf8(answer);
      return text;
    }
    case DisplayMode::kText:
      break;
  }
  std::string lines = TextScreenTrimmed(m);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

bool AnswersTyped(const Machine& m) {
  if (m.mode != DisplayMode::kGraphics) return false;
  for (int row = 1; row <= kGraphicsRows; ++row) {
    const std::optional<Box> box = BoxOf(m, row);
    if (box && !AnswerOf(m, row, *box).empty()) return true;
  }
  return false;
}
