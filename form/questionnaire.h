// The three questionnaires, one per role, and the field table that holds the one in use with
// the applicant's answers.
#pragma once

#include <array>
#include <string>

struct FieldDefinition {
  const char*
      label;   // the question, printed from column 1; a label of blanks continues the one above
  int row;     // the text row of the label and the box
  int column;  // the column of the box's "["
  int width;   // the cells between the brackets
};

struct FormField {
  std::string label;
  int row = 0;
  int column = 0;
  int width = 0;
  std::string answer;  // what the applicant typed, at most width - 1 characters
  int seen = 0;        // 1 once the field has had the focus and been drawn
};

inline constexpr int kFieldCount = 15;
inline constexpr int kQuestionnaireEntries = 45;

// Entries 1 to 15 are the Cracker questionnaire, 16 to 30 the Supplier's, 31 to 45 the Courier's.
extern const std::array<FieldDefinition, kQuestionnaireEntries> QuestionnaireData;

// The entry at the single forward read position of QuestionnaireData; moves the position on.
FieldDefinition NextFieldDefinition();

// The fields of the loaded questionnaire, indexes 1 to 15 (entry 0 is not used).
extern std::array<FormField, kFieldCount + 1> FieldTable;

// The applicant's role: 1 Cracker, 2 Supplier, 3 Courier; and its display name, set when its
// questionnaire is loaded.
extern int Role;
extern std::string roleName;

// Back to the state the program starts in: read position on entry 1, every field empty, no role.
void ResetFormData();
