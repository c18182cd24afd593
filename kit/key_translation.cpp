#include "kit/key_translation.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace {

using Kind = KeyEvent::Kind;

constexpr int kDropped = 253;  // never reaches the program

TranslatedKey Character(int code) {
  return {std::string(1, static_cast<char>(code)), false};
}

TranslatedKey Extended(int scan, bool mappable = false) {
  std::string keys(1, '\0');
  keys += static_cast<char>(scan);
  return {keys, mappable};
}

bool IsLetterKey(int scan) {
  return (scan >= physkey::kQ && scan <= physkey::kP) ||
         (scan >= physkey::kA && scan <= physkey::kL) ||
         (scan >= physkey::kZ && scan <= physkey::kM);
}

// The letter the US layout puts on a letter key, which the PC's Ctrl+letter followed.
char UsLetter(int scan) {
  static constexpr char kRowQ[] = "qwertyuiop";
  static constexpr char kRowA[] = "asdfghjkl";
  static constexpr char kRowZ[] = "zxcvbnm";
  if (scan >= physkey::kQ && scan <= physkey::kP) return kRowQ[scan - physkey::kQ];
  if (scan >= physkey::kA && scan <= physkey::kL) return kRowA[scan - physkey::kA];
  if (scan >= physkey::kZ && scan <= physkey::kM) return kRowZ[scan - physkey::kZ];
  return 0;
}

bool IsModifierKey(const KeyEvent& e) {
  switch (e.scan) {
    case physkey::kCtrl:
    case physkey::kLeftShift:
    case physkey::kRightShift:
    case physkey::kAlt:
    case physkey::kCapsLock:
    case physkey::kScrollLock:
      return true;
    case physkey::kNumLock:
      return !e.extended;
    default:
      return false;
  }
}

bool IsPadKey(const KeyEvent& e) {
  return !e.extended && e.scan >= physkey::kPad7 && e.scan <= physkey::kPadPeriod &&
         e.scan != physkey::kPadMinus && e.scan != physkey::kPadPlus;
}

// The digit of a numeric-pad key, or -1.
int PadDigit(const KeyEvent& e) {
  if (!IsPadKey(e) || e.scan == physkey::kPadPeriod) return -1;
  static constexpr int kDigits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
  return kDigits[e.scan - physkey::kPad7];
}

// The grey cursor block, or a numeric-pad key acting as one (NumLock off, or on with Shift).
bool IsNavigationKey(const KeyEvent& e) {
  const bool grey = e.extended && e.scan >= physkey::kPad7 && e.scan <= physkey::kPadPeriod &&
                    e.scan != physkey::kPadMinus && e.scan != physkey::kPad5 &&
                    e.scan != physkey::kPadPlus;
  const bool pad = IsPadKey(e) && e.scan != physkey::kPad5 && e.mods.numLock == e.mods.shift;
  return grey || pad;
}

bool IsFunctionKey(int scan) {
  return (scan >= physkey::kF1 && scan <= physkey::kF10) || scan == physkey::kF11 ||
         scan == physkey::kF12;
}

// F1 to F12 with a modifier: the PC's scan codes for the plain, Shift, Ctrl and Alt forms.
TranslatedKey FunctionKey(int scan, const KeyModifiers& m) {
  if (scan == physkey::kF11 || scan == physkey::kF12) {
    const int k = scan - physkey::kF11;
    if (m.alt) return Extended(pollkey::kAltF11Scan + k);
    if (m.ctrl) return Extended(pollkey::kCtrlF11Scan + k);
    if (m.shift) return Extended(pollkey::kShiftF11Scan + k);
    return Extended(pollkey::kF11Scan + k);
  }
  const int k = scan - physkey::kF1;
  if (m.alt) return Extended(pollkey::kAltF1Scan + k);
  if (m.ctrl) return Extended(pollkey::kCtrlF1Scan + k);
  if (m.shift) return Extended(pollkey::kShiftF1Scan + k);
  return Extended(pollkey::kF1Scan + k, /*mappable=*/true);
}

// A key pressed with Alt: the PC's Alt codes of the letters and the digit row.
std::vector<TranslatedKey> AltKeyDown(KeyboardState& state, const KeyEvent& e) {
  const KeyModifiers& m = e.mods;
  if (e.extended) return {};
  std::string altKey;
  if (IsLetterKey(e.scan)) altKey = Extended(e.scan).keys;
  if (e.scan >= physkey::k1 && e.scan <= physkey::k0)
    altKey = Extended(e.scan - physkey::k1 + pollkey::kAlt1Scan).keys;
  if (m.rightAlt && !m.ctrl) {
    // Alt+key or AltGr: the text that follows tells.
    state.pendingAltKey = altKey;
    state.pendingChar = e.keyChar;
    return {};
  }
  if (altKey.empty()) return {};
  return {{altKey, false}};
}

// A key pressed with Ctrl: the control characters, and Ctrl with the arrows.
std::vector<TranslatedKey> CtrlKeyDown(const KeyEvent& e) {
  if (IsNavigationKey(e)) {
    if (e.scan == physkey::kPad4) return {Extended(pollkey::kCtrlLeftScan)};
    if (e.scan == physkey::kPad6) return {Extended(pollkey::kCtrlRightScan)};
    return {};
  }
  if (IsLetterKey(e.scan)) {
    const char letter =
        (e.layoutLetter >= 'a' && e.layoutLetter <= 'z') ? e.layoutLetter : UsLetter(e.scan);
    return {Character(letter - 'a' + 1)};
  }
  switch (e.scan) {
    case physkey::kBackspace:
      return {Character(127)};
    case physkey::kEnter:
      return {Character(10)};
    case physkey::kEsc:
    case physkey::kLeftBracket:
      return {Character(pollkey::kEsc)};
    case physkey::kBackslash:
      return {Character(28)};
    case physkey::kRightBracket:
      return {Character(29)};
    case physkey::k1 + 5:  // the 6 key
      return {Character(30)};
    case physkey::kMinus:
      return {Character(31)};
    default:
      return {};
  }
}

// A key pressed alone (or with Shift) that is not a character's: the keys of control
// characters and the extended keys.
std::vector<TranslatedKey> PlainKeyDown(const KeyEvent& e) {
  if (IsNavigationKey(e)) return {Extended(e.scan)};
  switch (e.scan) {
    case physkey::kEsc:
      return {Character(pollkey::kEsc)};
    case physkey::kBackspace:
      return {Character(pollkey::kBackspace)};
    case physkey::kTab:
      return {e.mods.shift ? Extended(pollkey::kShiftTabScan) : Character(pollkey::kTab)};
    case physkey::kEnter:
      return {Character(pollkey::kEnter)};
    default:
      // Everything else that types a character arrives as text.
      return {};
  }
}

std::vector<TranslatedKey> KeyDown(KeyboardState& state, const KeyEvent& e) {
  if (IsModifierKey(e)) return {};
  const KeyModifiers& m = e.mods;
  state.lastKeyChar = e.keyChar;

  // Alt and digits on the numeric pad build a code, delivered when Alt is released.
  const int digit = PadDigit(e);
  if (m.alt && digit >= 0) {
    state.composing = true;
    state.code = (state.code * 10 + digit) % 256;
    return {};
  }
  state.composing = false;
  state.code = 0;

  if (IsFunctionKey(e.scan) && !e.extended) return {FunctionKey(e.scan, m)};
  // The space bar types a blank with Ctrl or Alt held as well.
  if ((m.alt || m.ctrl) && e.scan == physkey::kSpace) return {Character(' ')};
  if (m.alt) return AltKeyDown(state, e);
  if (m.ctrl) return CtrlKeyDown(e);
  return PlainKeyDown(e);
}

std::vector<TranslatedKey> KeyUp(KeyboardState& state, const KeyEvent& e) {
  if (e.scan != physkey::kAlt || e.mods.alt) return {};
  const KeyboardState done = state;
  state = {};
  if (!done.composing || done.code == 0 || done.code == kDropped) return {};
  return {Character(done.code)};
}

char32_t Lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// The text typed under the right Alt alone: the key's own character means Alt+key (the right
// Alt is an Alt), anything else was composed by an AltGr.
bool IsAltGrText(const KeyboardState& state, const KeyEvent& e) {
  std::size_t at = 0;
  char32_t c = 0;
  if (!DecodeUtf8(e.text, at, c)) return false;
  return at != e.text.size() || Lower(c) != Lower(state.lastKeyChar);
}

std::vector<TranslatedKey> Text(KeyboardState& state, const KeyEvent& e) {
  if (state.composing) return {};
  const bool altGr = e.mods.altGr || (e.mods.rightAlt && !e.mods.ctrl && IsAltGrText(state, e));
  if (!state.pendingAltKey.empty() || state.pendingChar != 0) {
    // The key pressed with the right Alt: its Alt form, or the AltGr character instead.
    TranslatedKey alt{std::exchange(state.pendingAltKey, {}), false};
    state.pendingChar = 0;
    if (!altGr) return alt.keys.empty() ? std::vector<TranslatedKey>{} : std::vector{alt};
  }
  // With Ctrl or Alt held the key itself decided; AltGr composes text as the layout says.
  if ((e.mods.ctrl || e.mods.alt) && !altGr) return {};
  std::vector<TranslatedKey> keys;
  std::size_t at = 0;
  char32_t c = 0;
  while (at < e.text.size()) {
    if (!DecodeUtf8(e.text, at, c)) break;
    const int code = UnicodeToCp437(c);
    if (code > 0 && code != kDropped) keys.push_back(Character(code));
  }
  return keys;
}

}  // namespace

std::vector<TranslatedKey> TranslateKey(KeyboardState& state, const KeyEvent& event) {
  if (event.kind == Kind::kText) return Text(state, event);
  // A key held back for its text that brought none is the Alt+key it looked like.
  std::vector<TranslatedKey> keys;
  if (!state.pendingAltKey.empty()) keys.push_back({std::exchange(state.pendingAltKey, {}), false});
  state.pendingChar = 0;
  const std::vector<TranslatedKey> more =
      event.kind == Kind::kDown ? KeyDown(state, event) : KeyUp(state, event);
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}
