#include "desktop/sdl_keys.h"

PcScan PcScanOf(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    // SDL numbers the letters alphabetically; the PC by their rows.
    static constexpr int kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return {kLetters[s - SDL_SCANCODE_A], false};
  }
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
    return {physkey::k1 + (s - SDL_SCANCODE_1), false};
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
    return {physkey::kF1 + (s - SDL_SCANCODE_F1), false};
  }
  switch (s) {
    case SDL_SCANCODE_RETURN:
      return {physkey::kEnter, false};
    case SDL_SCANCODE_ESCAPE:
      return {physkey::kEsc, false};
    case SDL_SCANCODE_BACKSPACE:
      return {physkey::kBackspace, false};
    case SDL_SCANCODE_TAB:
      return {physkey::kTab, false};
    case SDL_SCANCODE_SPACE:
      return {physkey::kSpace, false};
    case SDL_SCANCODE_MINUS:
      return {physkey::kMinus, false};
    case SDL_SCANCODE_EQUALS:
      return {physkey::kEquals, false};
    case SDL_SCANCODE_LEFTBRACKET:
      return {physkey::kLeftBracket, false};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {physkey::kRightBracket, false};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return {physkey::kBackslash, false};
    case SDL_SCANCODE_SEMICOLON:
      return {physkey::kSemicolon, false};
    case SDL_SCANCODE_APOSTROPHE:
      return {physkey::kApostrophe, false};
    case SDL_SCANCODE_GRAVE:
      return {physkey::kGrave, false};
    case SDL_SCANCODE_COMMA:
      return {physkey::kComma, false};
    case SDL_SCANCODE_PERIOD:
      return {physkey::kPeriod, false};
    case SDL_SCANCODE_SLASH:
      return {physkey::kSlash, false};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {physkey::kIntlBackslash, false};
    case SDL_SCANCODE_CAPSLOCK:
      return {physkey::kCapsLock, false};
    case SDL_SCANCODE_F11:
      return {physkey::kF11, false};
    case SDL_SCANCODE_F12:
      return {physkey::kF12, false};
    case SDL_SCANCODE_SCROLLLOCK:
      return {physkey::kScrollLock, false};
    case SDL_SCANCODE_PAUSE:
      return {physkey::kPause, true};
    case SDL_SCANCODE_INSERT:
      return {physkey::kPad0, true};
    case SDL_SCANCODE_HOME:
      return {physkey::kPad7, true};
    case SDL_SCANCODE_PAGEUP:
      return {physkey::kPad9, true};
    case SDL_SCANCODE_DELETE:
      return {physkey::kPadPeriod, true};
    case SDL_SCANCODE_END:
      return {physkey::kPad1, true};
    case SDL_SCANCODE_PAGEDOWN:
      return {physkey::kPad3, true};
    case SDL_SCANCODE_RIGHT:
      return {physkey::kPad6, true};
    case SDL_SCANCODE_LEFT:
      return {physkey::kPad4, true};
    case SDL_SCANCODE_DOWN:
      return {physkey::kPad2, true};
    case SDL_SCANCODE_UP:
      return {physkey::kPad8, true};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {physkey::kNumLock, false};
    case SDL_SCANCODE_KP_DIVIDE:
      return {physkey::kSlash, true};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {physkey::kPadMultiply, false};
    case SDL_SCANCODE_KP_MINUS:
      return {physkey::kPadMinus, false};
    case SDL_SCANCODE_KP_PLUS:
      return {physkey::kPadPlus, false};
    case SDL_SCANCODE_KP_ENTER:
      return {physkey::kEnter, true};
    case SDL_SCANCODE_KP_1:
      return {physkey::kPad1, false};
    case SDL_SCANCODE_KP_2:
      return {physkey::kPad2, false};
    case SDL_SCANCODE_KP_3:
      return {physkey::kPad3, false};
    case SDL_SCANCODE_KP_4:
      return {physkey::kPad4, false};
    case SDL_SCANCODE_KP_5:
      return {physkey::kPad5, false};
    case SDL_SCANCODE_KP_6:
      return {physkey::kPad6, false};
    case SDL_SCANCODE_KP_7:
      return {physkey::kPad7, false};
    case SDL_SCANCODE_KP_8:
      return {physkey::kPad8, false};
    case SDL_SCANCODE_KP_9:
      return {physkey::kPad9, false};
    case SDL_SCANCODE_KP_0:
      return {physkey::kPad0, false};
    case SDL_SCANCODE_KP_PERIOD:
      return {physkey::kPadPeriod, false};
    case SDL_SCANCODE_LCTRL:
      return {physkey::kCtrl, false};
    case SDL_SCANCODE_RCTRL:
      return {physkey::kCtrl, true};
    case SDL_SCANCODE_LSHIFT:
      return {physkey::kLeftShift, false};
    case SDL_SCANCODE_RSHIFT:
      return {physkey::kRightShift, false};
    case SDL_SCANCODE_LALT:
      return {physkey::kAlt, false};
    case SDL_SCANCODE_RALT:
      return {physkey::kAlt, true};
    default:
      return {};
  }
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
