#include "desktop/sdl_keys.h"

PcScan PcScanOf(SDL_Scancode s) {
  // SDL's scancodes are the keys' USB usages, as the shared table names them.
  const physkey::PhysicalKey* key = physkey::KeyOfUsage(static_cast<int>(s));
  if (key == nullptr) return {};
  return {key->scan, key->extended};
}

KeyModifiers ModifiersOf(Uint16 m) {
  KeyModifiers k;
  k.shift = (m & KMOD_SHIFT) != 0;
  k.ctrl = (m & KMOD_CTRL) != 0;
  k.alt = (m & KMOD_ALT) != 0;
  k.rightAlt = (m & KMOD_ALT) == KMOD_RALT;
  k.altGr = (m & KMOD_MODE) != 0;
  k.numLock = (m & KMOD_NUM) != 0;
  return k;
}

bool KeyEventOf(const SDL_Event& event, Uint16& lastMods, KeyEvent& out) {
  out = KeyEvent{};
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& k = event.key.keysym;
      out.kind = event.type == SDL_KEYDOWN ? KeyEvent::Kind::kDown : KeyEvent::Kind::kUp;
      const PcScan pc = PcScanOf(k.scancode);
      out.scan = pc.scan;
      out.extended = pc.extended;
      if (k.sym >= SDLK_a && k.sym <= SDLK_z) out.layoutLetter = static_cast<char>(k.sym);
      // Keys that type a character have that character's code point as their SDL key code.
      if (k.sym >= SDLK_SPACE && (k.sym & SDLK_SCANCODE_MASK) == 0 && k.sym != SDLK_DELETE) {
        out.keyChar = static_cast<char32_t>(k.sym);
      }
      // SDL stamps each key event with the modifiers as they stand after it.
      lastMods = k.mod;
      out.mods = ModifiersOf(k.mod);
      return true;
    }
    case SDL_TEXTINPUT:
      out.kind = KeyEvent::Kind::kText;
      out.text = event.text.text;
      // Text follows the key press that typed it, so it was typed under that press's modifiers
      // (the live state may already be that of later events in the queue).
      out.mods = ModifiersOf(lastMods);
      return true;
    default:
      return false;
  }
}

bool IsModifierKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

void FreshKeyWatch::Start(const Uint8* state, int count) {
  held_.fill(false);
  for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i) held_[i] = state[i] != 0;
}

bool FreshKeyWatch::Ends(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
  const SDL_Scancode s = e.key.keysym.scancode;
  if (s < 0 || s >= SDL_NUM_SCANCODES) return false;
  if (e.type == SDL_KEYUP) {
    held_[s] = false;
    return false;
  }
  const bool wasHeld = held_[s];
  held_[s] = true;
  return !wasHeld && e.key.repeat == 0 && !IsModifierKey(s);
}
