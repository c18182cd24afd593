#include "form/questionnaire.h"
#include "platform/services.h"
#include "screen/screen.h"

namespace {

constexpr int kMeterColumn = 79;
constexpr int kMeterBottomRow = 21;
constexpr int kMeterTopRow = 10;
constexpr int kCountedFields = 12;  // the comment lines 13 to 15 do not count

constexpr int kAnsweredColour = 15;
constexpr int kOpenColour = 8;
constexpr std::string_view kAnsweredCell = "\xDB";  // full block
constexpr std::string_view kOpenCell = "\xB2";      // dark shade

}  // namespace

void DrawCompletionMeter() {
  int count = 0;
  for (int k = 1; k <= kCountedFields; ++k) {
    if (!FieldTable[k].answer.empty()) ++count;
  }

  SetForeground(kAnsweredColour);
  for (int r = kMeterBottomRow; r >= kMeterBottomRow + 1 - count; --r) {
    MoveCursor(r, kMeterColumn);
    PutLine(kAnsweredCell);
  }
  SetForeground(kOpenColour);
  if (count < kCountedFields) {
    // Row 10 comes last, so its line break leaves the cursor at row 11, column 1.
    for (int r = kMeterBottomRow - count; r >= kMeterTopRow; --r) {
      MoveCursor(r, kMeterColumn);
      PutLine(kOpenCell);
    }
  }
}
