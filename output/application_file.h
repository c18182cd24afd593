// The application file KWO.APP and the farewell screen.
#pragma once

// Writes KWO.APP, shows the farewell text in the text mode and ends the program.
[[noreturn]] void SaveApplication();
