#include "output/application_file.h"

#include "platform/services.h"

// Placeholder until saving is built.
void SaveApplication() { EndProgram(0); }
