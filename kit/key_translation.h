// The PC keyboard on a desktop keyboard: key presses, releases and typed text turned into the key
// strings the program polls for. The character byte comes from the text the desktop composed (so
// every layout, AltGr and dead keys work), the scan-code byte from the physical key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/pc_scan_codes.h"

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;       // either Alt key
  bool rightAlt = false;  // Alt held by the right key alone, which many layouts make AltGr
  bool altGr = false;     // a third-level shift that the desktop reports as such
  bool numLock = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

struct KeyEvent {
  enum class Kind { kDown, kUp, kText };
  Kind kind = Kind::kDown;
  // kDown, kUp: the physical key's PC scan code (0 when the key has none) and whether it is one
  // of the grey keys of the enhanced keyboard (E0 prefix).
  int scan = 0;
  bool extended = false;
  // kDown: the letter the layout puts on the key ('a' to 'z'), or 0; Ctrl+letter follows it.
  char layoutLetter = 0;
  // kDown: the character the layout puts on the key unshifted, or 0.
  char32_t keyChar = 0;
  // The modifiers held while the event happened (for a release: after it).
  KeyModifiers mods;
  // kText: the composed text, UTF-8.
  std::string text;
};

// One key for the keyboard queue; mappable for a real F1 to F10 press.
struct TranslatedKey {
  std::string keys;
  bool mappable = false;
  friend bool operator==(const TranslatedKey&, const TranslatedKey&) = default;
};

// What the keyboard remembers between events: a code being typed with Alt on the numeric pad,
// and a key pressed with the right Alt, which is Alt+key unless the text that follows shows that
// the layout made the right Alt an AltGr.
struct KeyboardState {
  bool composing = false;
  int code = 0;
  std::string pendingAltKey;  // the Alt+key string held back, or empty
  char32_t pendingChar = 0;   // the key's own character
  char32_t lastKeyChar = 0;   // the character of the latest key pressed
};

// Translates one desktop event into the keys it delivers (often none).
std::vector<TranslatedKey> TranslateKey(KeyboardState& state, const KeyEvent& event);
