// SDL's keyboard events in the terms of the PC keyboard (kit/key_translation.h).
#pragma once

#include <SDL.h>

#include <array>

#include "kit/key_translation.h"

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

// Keys that only change or lock others: Shift, Ctrl, Alt, AltGr, the logo keys, Caps, Num and
// Scroll Lock.
bool IsModifierKey(SDL_Scancode scancode);

// Watches for the key press that closes a finished program's window: a fresh press of a key that
// is not a modifier. A key already held when the watch starts (the F10 that ended the program)
// counts only after it was released; repeats of a held key never count.
class FreshKeyWatch {
 public:
  // Takes the keys held now (SDL_GetKeyboardState).
  void Start(const Uint8* state, int count);
  // Follows one event; true for the press that ends the wait.
  bool Ends(const SDL_Event& event);

 private:
  std::array<bool, SDL_NUM_SCANCODES> held_{};
};
