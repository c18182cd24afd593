// The PC keyboard's physical keys: their scan codes (set 1), and the one table that names each
// key as the desktop (SDL's scancodes, which are USB usages) and the browser (KeyboardEvent.code)
// do. The desktop looks keys up in it; the page's table is generated from it at build time
// (tools/scan_codes_js.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

namespace physkey {

struct PhysicalKey {
  std::string_view code;  // the browser's KeyboardEvent.code
  int usage;              // the USB HID usage of the keyboard page, SDL's scancode
  int scan;               // the PC scan code
  bool extended;          // the grey key that shares its code with a numeric-pad key (E0 prefix)
};

inline constexpr std::array<PhysicalKey, 102> kPhysicalKeys = {{
    {"KeyA", 4, 0x1E, false},
    {"KeyB", 5, 0x30, false},
    {"KeyC", 6, 0x2E, false},
    {"KeyD", 7, 0x20, false},
    {"KeyE", 8, 0x12, false},
    {"KeyF", 9, 0x21, false},
    {"KeyG", 10, 0x22, false},
    {"KeyH", 11, 0x23, false},
    {"KeyI", 12, 0x17, false},
    {"KeyJ", 13, 0x24, false},
    {"KeyK", 14, 0x25, false},
    {"KeyL", 15, 0x26, false},
    {"KeyM", 16, 0x32, false},
    {"KeyN", 17, 0x31, false},
    {"KeyO", 18, 0x18, false},
    {"KeyP", 19, 0x19, false},
    {"KeyQ", 20, 0x10, false},
    {"KeyR", 21, 0x13, false},
    {"KeyS", 22, 0x1F, false},
    {"KeyT", 23, 0x14, false},
    {"KeyU", 24, 0x16, false},
    {"KeyV", 25, 0x2F, false},
    {"KeyW", 26, 0x11, false},
    {"KeyX", 27, 0x2D, false},
    {"KeyY", 28, 0x15, false},
    {"KeyZ", 29, 0x2C, false},
    {"Digit1", 30, 0x02, false},
    {"Digit2", 31, 0x03, false},
    {"Digit3", 32, 0x04, false},
    {"Digit4", 33, 0x05, false},
    {"Digit5", 34, 0x06, false},
    {"Digit6", 35, 0x07, false},
    {"Digit7", 36, 0x08, false},
    {"Digit8", 37, 0x09, false},
    {"Digit9", 38, 0x0A, false},
    {"Digit0", 39, k0, false},
    {"Enter", 40, kEnter, false},
    {"Escape", 41, kEsc, false},
    {"Backspace", 42, kBackspace, false},
    {"Tab", 43, kTab, false},
    {"Space", 44, kSpace, false},
    {"Minus", 45, kMinus, false},
    {"Equal", 46, kEquals, false},
    {"BracketLeft", 47, kLeftBracket, false},
    {"BracketRight", 48, kRightBracket, false},
    {"Backslash", 49, kBackslash, false},
    {"IntlHash", 50, kBackslash, false},
    {"Semicolon", 51, kSemicolon, false},
    {"Quote", 52, kApostrophe, false},
    {"Backquote", 53, kGrave, false},
    {"Comma", 54, kComma, false},
    {"Period", 55, kPeriod, false},
    {"Slash", 56, kSlash, false},
    {"CapsLock", 57, kCapsLock, false},
    {"F1", 58, kF1, false},
    {"F2", 59, kF1 + 1, false},
    {"F3", 60, kF1 + 2, false},
    {"F4", 61, kF1 + 3, false},
    {"F5", 62, kF1 + 4, false},
    {"F6", 63, kF1 + 5, false},
    {"F7", 64, kF1 + 6, false},
    {"F8", 65, kF1 + 7, false},
    {"F9", 66, kF1 + 8, false},
    {"F10", 67, kF1 + 9, false},
    {"F11", 68, kF11, false},
    {"F12", 69, kF12, false},
    {"ScrollLock", 71, kScrollLock, false},
    {"Pause", 72, kPause, true},
    {"Insert", 73, kPad0, true},
    {"Home", 74, kPad7, true},
    {"PageUp", 75, kPad9, true},
    {"Delete", 76, kPadPeriod, true},
    {"End", 77, kPad1, true},
    {"PageDown", 78, kPad3, true},
    {"ArrowRight", 79, kPad6, true},
    {"ArrowLeft", 80, kPad4, true},
    {"ArrowDown", 81, kPad2, true},
    {"ArrowUp", 82, kPad8, true},
    {"NumLock", 83, kNumLock, false},
    {"NumpadDivide", 84, kSlash, true},
    {"NumpadMultiply", 85, kPadMultiply, false},
    {"NumpadSubtract", 86, kPadMinus, false},
    {"NumpadAdd", 87, kPadPlus, false},
    {"NumpadEnter", 88, kEnter, true},
    {"Numpad1", 89, kPad1, false},
    {"Numpad2", 90, kPad2, false},
    {"Numpad3", 91, kPad3, false},
    {"Numpad4", 92, kPad4, false},
    {"Numpad5", 93, kPad5, false},
    {"Numpad6", 94, kPad6, false},
    {"Numpad7", 95, kPad7, false},
    {"Numpad8", 96, kPad8, false},
    {"Numpad9", 97, kPad9, false},
    {"Numpad0", 98, kPad0, false},
    {"NumpadDecimal", 99, kPadPeriod, false},
    {"IntlBackslash", 100, kIntlBackslash, false},
    {"ControlLeft", 224, kCtrl, false},
    {"ShiftLeft", 225, kLeftShift, false},
    {"AltLeft", 226, kAlt, false},
    {"ControlRight", 228, kCtrl, true},
    {"ShiftRight", 229, kRightShift, false},
    {"AltRight", 230, kAlt, true},
}};

// The key of a USB usage, or nullptr where the PC keyboard has none.
constexpr const PhysicalKey* KeyOfUsage(int usage) {
  for (const PhysicalKey& k : kPhysicalKeys) {
    if (k.usage == usage) return &k;
  }
  return nullptr;
}

}  // namespace physkey
