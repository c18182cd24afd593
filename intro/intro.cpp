#include "intro/intro.h"

#include "platform/services.h"

// Placeholder until the intro is built.
void ShowIntro() { EnterPictureMode(); }
