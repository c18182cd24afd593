// The PC keyboard on a desktop keyboard: key presses, releases and typed text turned into the key
// strings the program polls for. The character byte comes from the text the desktop composed (so
// every layout, AltGr and dead keys work), the scan-code byte from the physical key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// PC scan codes (set 1) of the physical keys that matter here. Grey keys that share a code with a
// numeric-pad key carry the extended flag of KeyEvent.
namespace physkey {
inline constexpr int kEsc = 0x01;
inline constexpr int k1 = 0x02;  // digit row 1 to 9, then 0 at 0x0B
inline constexpr int k0 = 0x0B;
inline constexpr int kMinus = 0x0C;
inline constexpr int kEquals = 0x0D;
inline constexpr int kBackspace = 0x0E;
inline constexpr int kTab = 0x0F;
inline constexpr int kQ = 0x10;
inline constexpr int kP = 0x19;
inline constexpr int kLeftBracket = 0x1A;
inline constexpr int kRightBracket = 0x1B;
inline constexpr int kEnter = 0x1C;  // extended: the numeric pad's Enter
inline constexpr int kCtrl = 0x1D;   // extended: right Ctrl
inline constexpr int kA = 0x1E;
inline constexpr int kL = 0x26;
inline constexpr int kSemicolon = 0x27;
inline constexpr int kApostrophe = 0x28;
inline constexpr int kGrave = 0x29;
inline constexpr int kLeftShift = 0x2A;
inline constexpr int kBackslash = 0x2B;
inline constexpr int kZ = 0x2C;
inline constexpr int kM = 0x32;
inline constexpr int kComma = 0x33;
inline constexpr int kPeriod = 0x34;
inline constexpr int kSlash = 0x35;  // extended: the numeric pad's /
inline constexpr int kRightShift = 0x36;
inline constexpr int kPadMultiply = 0x37;
inline constexpr int kAlt = 0x38;  // extended: right Alt
inline constexpr int kSpace = 0x39;
inline constexpr int kCapsLock = 0x3A;
inline constexpr int kF1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
inline constexpr int kF10 = 0x44;
inline constexpr int kNumLock = 0x45;
inline constexpr int kScrollLock = 0x46;
inline constexpr int kPad7 = 0x47;  // Home
inline constexpr int kPad8 = 0x48;  // Up
inline constexpr int kPad9 = 0x49;  // PgUp
inline constexpr int kPadMinus = 0x4A;
inline constexpr int kPad4 = 0x4B;  // Left
inline constexpr int kPad5 = 0x4C;
inline constexpr int kPad6 = 0x4D;  // Right
inline constexpr int kPadPlus = 0x4E;
inline constexpr int kPad1 = 0x4F;       // End
inline constexpr int kPad2 = 0x50;       // Down
inline constexpr int kPad3 = 0x51;       // PgDn
inline constexpr int kPad0 = 0x52;       // Ins
inline constexpr int kPadPeriod = 0x53;  // Del
inline constexpr int kIntlBackslash = 0x56;
inline constexpr int kF11 = 0x57;
inline constexpr int kF12 = 0x58;
inline constexpr int kPause = 0x45;  // extended (with the E1 prefix on the PC): Pause and Break
}  // namespace physkey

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
