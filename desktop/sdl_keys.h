// SDL's keyboard events in the terms of the PC keyboard (desktop/keyboard.h).
#pragma once

#include <SDL.h>

#include "desktop/keyboard.h"

struct PcScan {
  int scan = 0;  // 0: the PC keyboard has no such key
  bool extended = false;
};

// The PC scan code of the key at the physical position of an SDL scancode.
PcScan PcScanOf(SDL_Scancode scancode);
KeyModifiers ModifiersOf(Uint16 sdlMods);
// The desktop event as a KeyEvent, or false for events that are not keyboard events. lastMods
// carries the modifiers of the latest key event from one call to the next.
bool KeyEventOf(const SDL_Event& event, Uint16& lastMods, KeyEvent& out);
