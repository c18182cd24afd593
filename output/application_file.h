// The application file KWO.APP and the farewell screen.
#pragma once

#include <string>

// The farewell texts that name the upload board, its dial-up number and the authors; fixed when
// the program is built.
extern const char* const UploadBoardName;
extern const char* const UploadBoardNumber;
extern const char* const AuthorCredit;

// The bytes SaveApplication writes to KWO.APP for the answers as they stand: the fifteen lines.
std::string ApplicationFileContent();

// Writes KWO.APP, shows the farewell text in the text mode and ends the program. A failed write
// leaves any earlier KWO.APP as it was, reports the cause and ends the program with status 1.
[[noreturn]] void SaveApplication();
