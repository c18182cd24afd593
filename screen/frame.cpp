#include <cstddef>
#include <string_view>

#include "form/questionnaire.h"
#include "platform/services.h"
#include "screen/screen.h"

namespace {

constexpr int kTitleColour = 12;
constexpr int kCreditColour = 5;
constexpr int kCreditNameColour = 13;
constexpr int kCaptionColour = 9;

constexpr int kTitleRow = 2;  // the closing line break scrolls it up to row 1
constexpr int kFootRow = 30;
constexpr int kRoleColumn = 53;
constexpr int kCaptionColumn = 77;
constexpr int kCaptionTopRow = 9;

// The credit's 23 cells from column 53: "Coded by: FormCrew/KWO!". The name goes on in single
// cells, then one piece whose blanks at columns 71 and 74 are filled afterwards, counted back and
// forth from the cursor, in the lead-in's colour.
constexpr std::string_view kCreditLeadIn = "Coded by: ";
constexpr char kCreditNameSingles[] = {'F', 'o', 'r', 'm', 'C', 'r'};
constexpr std::string_view kCreditNamePiece = "ew KW !";
constexpr std::string_view kCreditSeparator = "/";
constexpr std::string_view kCreditLast = "O";

}  // namespace

void DrawFrame() {
  // Both bars are the CP437 vertical line 0xB3.
  const std::string_view caption = "Done \xB3O\xB3 Meter";

  ClearScreen();
  SetForeground(kTitleColour);
  MoveCursor(kTitleRow, 6);
  PutLine("Kwomara");
  MoveCursor(kTitleRow, kRoleColumn);
  PutText(roleName);
  PutLine(" Application");

  MoveCursor(kFootRow, 6);
  PutText("Press <ESC> to Exit, F10 to Exit and Save");

  MoveCursor(kFootRow, kRoleColumn);
  SetForeground(kCreditColour);
  PutText(kCreditLeadIn);
  SetForeground(kCreditNameColour);
  for (const char c : kCreditNameSingles) PutText(std::string_view(&c, 1));
  PutText(kCreditNamePiece);
  SetForeground(kCreditColour);
  MoveCursor(kFootRow, CursorColumn() - 5);
  PutText(kCreditSeparator);
  MoveCursor(kFootRow, CursorColumn() + 2);
  // A break on the foot row scrolls the rows above it: the title ends on row 1.
  PutLine(kCreditLast);

  SetForeground(kCaptionColour);
  for (int k = 1; k <= 15; ++k) {
    MoveCursor(k + kCaptionTopRow - 1, kCaptionColumn);
    // The 15th step has no character left and only breaks the line.
    PutLine(caption.substr(static_cast<std::size_t>(k - 1), 1));
  }
}
