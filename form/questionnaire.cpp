/*
 * Keeps all the questionnaires in one flat table, read through a single forward position that
 * knows nothing of roles. A caller reaches a later questionnaire by reading past the earlier ones:
 * 15 reads before the Supplier's, 30 before the Courier's. The position goes back only through
 * ResetFormData, which empties the fields and the role with it.
 */
#include "form/questionnaire.h"

// Questionnaires are told apart only by place, so an entry added to or taken from one shifts those
// after it.
const std::array<FieldDefinition, kQuestionnaireEntries> QuestionnaireData = {{
    // Cracker
    {"Handle:", 4, 9, 30},
    {"Real First Name:", 6, 18, 30},
    {"Affiliations:", 8, 15, 53},
    {"Age:", 10, 6, 3},
    {"Telephone Number:", 12, 19, 14},
    {"Best time to call:", 14, 20, 10},
    {"Years programming:", 16, 20, 3},
    {"Languages you know:", 18, 21, 47},
    {"What you have cracked:", 20, 24, 47},
    {"  ", 21, 24, 47},
    {"Boards you can be found on:", 23, 28, 40},
    {"         And their numbers:", 24, 28, 40},
    {"Comments:", 26, 11, 57},
    {"   ", 27, 11, 57},
    {"   ", 28, 11, 57},
    // Supplier
    {"Handle:", 4, 9, 30},
    {"Real First Name:", 6, 18, 30},
    {"Affiliations:", 8, 15, 53},
    {"Age:", 10, 6, 3},
    {"Telephone Number:", 12, 19, 14},
    {"Best time to call:", 14, 20, 10},
    {"What you can supply KWO:", 16, 26, 42},
    {"Where do you get them:", 18, 24, 34},
    {"How fast do you get warez:", 20, 32, 36},
    {"Modem type & speed:", 22, 20, 20},
    {"Boards you can be found on:", 24, 28, 40},
    {"         And their numbers:", 25, 28, 40},
    {"Comments:", 27, 11, 57},
    {"   ", 28, 11, 57},
    {"   ", 29, 11, 57},
    // Courier
    {"Handle:", 4, 9, 30},
    {"Real First Name:", 6, 18, 30},
    {"Affiliations:", 8, 15, 53},
    {"Age:", 10, 6, 3},
    {"Telephone Number:", 12, 19, 14},
    {"Best time to call:", 14, 20, 10},
    {"How often do you call out:", 16, 28, 40},
    {"Do you call LD:", 18, 17, 5},
    {"How fast do you courier warez:", 20, 32, 36},
    {"Modem type & speed:", 22, 20, 20},
    {"Boards you can be found on:", 24, 28, 40},
    {"         And their numbers:", 25, 28, 40},
    {"Comments:", 27, 11, 57},
    {"   ", 28, 11, 57},
    {"   ", 29, 11, 57},
}};

std::array<FormField, kFieldCount + 1> FieldTable;

namespace {
int gReadPosition = 0;  // index of the next entry to read, 0 for entry 1
}  // namespace

FieldDefinition NextFieldDefinition() {
  // Start-up reads at most all 45 entries; the position never passes the last one.
  const FieldDefinition& entry = QuestionnaireData[gReadPosition];
  // The entry was picked before this move. The 45th read leaves the position at 44, so further
  // reads repeat the last entry.
  if (gReadPosition < kQuestionnaireEntries - 1) ++gReadPosition;
  return entry;
}

int Role = 0;
std::string roleName;

void ResetFormData() {
  // Otherwise the next form would read on from where the last one stopped, after 15 reads at the
  // Supplier's "Handle:".
  gReadPosition = 0;
  for (FormField& f : FieldTable) f = FormField{};
  Role = 0;
  roleName.clear();
}
