#include "platform/services.h"
#include "screen/screen.h"

// Placeholder until the form screen is built.
void DrawFrame() { ClearScreen(); }
void DrawField(int) {}
void DrawCompletionMeter() {}
