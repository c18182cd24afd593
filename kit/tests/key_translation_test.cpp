/*
 * Feeds sequences of desktop key events through TranslateKey and checks the key strings that come
 * out. Small builders make the modifier sets, events and expected strings, so that a table row
 * reads as what is typed and what is delivered. Each row starts from a fresh KeyboardState that
 * its events share, because a row may depend on a key held back or a code half typed. A second
 * test looks at the mappable flag, which the table's comparison leaves out.
 */
#include "kit/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = KeyEvent::Kind;

KeyModifiers Plain() {
  return {};
}
KeyModifiers Shift() {
  return {.shift = true};
}
KeyModifiers Ctrl() {
  return {.ctrl = true};
}
KeyModifiers Alt() {
  return {.alt = true};
}
// Both flags are set because alt stands for either Alt key and rightAlt narrows it down.
KeyModifiers RightAlt() {
  return {.alt = true, .rightAlt = true};
}
// A key with the character the layout puts on it.
KeyEvent Key(int scan, char32_t c, KeyModifiers m = {}) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::kDown;
  e.scan = scan;
  e.keyChar = c;
  if (c >= 'a' && c <= 'z') e.layoutLetter = static_cast<char>(c);
  e.mods = m;
  return e;
}
// Here alt stays clear: the desktop names the third-level shift itself, so the text need not tell
// AltGr from Alt.
KeyModifiers AltGr() {
  return {.altGr = true};
}
KeyModifiers NumLock() {
  return {.numLock = true};
}

// keyChar stays 0, so rows that compare the text with the key's own character use Key instead.
KeyEvent Down(int scan, KeyModifiers m = {}, bool extended = false, char letter = 0) {
  KeyEvent e;
  e.kind = Kind::kDown;
  e.scan = scan;
  e.extended = extended;
  e.layoutLetter = letter;
  e.mods = m;
  return e;
}
KeyEvent Grey(int scan, KeyModifiers m = {}) {
  return Down(scan, m, true);
}
// The modifiers are those left after the release: Up(kAlt) means no Alt is held any more, while
// Up(kAlt, Alt(), true) lets go of the right one with the other still down.
KeyEvent Up(int scan, KeyModifiers m = {}, bool extended = false) {
  KeyEvent e = Down(scan, m, extended);
  e.kind = Kind::kUp;
  return e;
}
KeyEvent Text(std::string text, KeyModifiers m = {}) {
  KeyEvent e;
  e.kind = Kind::kText;
  e.text = std::move(text);
  e.mods = m;
  return e;
}

// The count constructor is needed for the zero byte, since a "\0" literal would convert to an
// empty string. Ext(72) is the two bytes 0 and 72.
std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}
std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}

struct Case {
  const char* name;
  std::vector<KeyEvent> events;
  std::vector<std::string> keys;  // what the events deliver, in order
};

// Joins what the events deliver into one flat list, so a row checks the order of the keys but not
// which event brought them. One state passes through the whole sequence, which lets a release
// finish a code that earlier presses began.
std::vector<std::string> Deliver(const std::vector<KeyEvent>& events) {
  KeyboardState state;
  std::vector<std::string> keys;
  for (const KeyEvent& e : events) {
    for (const TranslatedKey& t : TranslateKey(state, e)) keys.push_back(t.keys);
  }
  return keys;
}

using namespace physkey;
// Letter keys by their PC scan codes.
constexpr int kC = 0x2E;
constexpr int kE = 0x12;
constexpr int kX = 0x2D;

// Letters arrive through their text, while Enter or Ctrl+A need only the press, and text that
// follows Ctrl+C is swallowed. With the right Alt the text decides: after a press of 'q', "@"
// differs from the key's character and is delivered as typed, but "q" matches it and gives Alt+Q
// (0, 0x10). A press released without text counts as Alt too. A comma matches its key as well, but
// Alt+comma has no key string, so nothing comes.
TEST(KeyTranslation, TableOfCases) {
  // Pad digits typed under Alt make a decimal number whose low byte counts: 321 - 256 = 65 is A,
  // while 256 leaves 0 and delivers nothing. Another key drops the code, so 6, X, 5 gives Alt+X
  // and then code 5. F1 is 59, 84, 94 or 104 when plain or with Shift, Ctrl or Alt, and F10 is 9
  // more in each form. Alt+1 is 120 and Alt+0 is 129, because 0 ends the digit row.
  const Case cases[] = {
      // Characters come from the composed text, in code page 437.
      {"a letter typed", {Down(kA, Plain(), false, 'a'), Text("a")}, {"a"}},
      {"Shift+letter", {Down(kA, Shift(), false, 'a'), Text("A", Shift())}, {"A"}},
      {"space", {Down(kSpace), Text(" ")}, {" "}},
      {"Ctrl+Space and Alt+Space type a blank too, once",
       {Down(kSpace, Ctrl()), Text(" ", Ctrl()), Down(kSpace, Alt()), Text(" ", Alt())},
       {" ", " "}},
      {"e acute", {Text("\xC3\xA9")}, {Ch(0x82)}},
      {"u umlaut", {Text("\xC3\xBC")}, {Ch(0x81)}},
      {"pound sign", {Text("\xC2\xA3")}, {Ch(0x9C)}},
      {"one half", {Text("\xC2\xBD")}, {Ch(0xAB)}},
      {"sharp s", {Text("\xC3\x9F")}, {Ch(0xE1)}},
      {"dark shade", {Text("\xE2\x96\x93")}, {Ch(0xB2)}},
      {"a character outside the code page", {Text("\xE2\x82\xAC")}, {}},
      {"superscript two is 253, dropped", {Text("\xC2\xB2")}, {}},
      {"text of several characters",
       {Text("a\xC3\xA9"
             "b")},
       {"a", Ch(0x82), "b"}},
      {"text without any key event (input method)", {Text("\xC3\xB1")}, {Ch(0xA4)}},
      {"AltGr composes as the layout says", {Down(kQ, AltGr()), Text("@", AltGr())}, {"@"}},
      {"AltGr with a character of the code page",
       {Down(kE, AltGr()), Text("\xE2\x82\xAC", AltGr()), Down(kM, AltGr()),
        Text("\xC2\xB5", AltGr())},
       {Ch(0xE6)}},
      // Many layouts make the right Alt an AltGr, and the desktop reports it as the right Alt:
      // the text that follows the key tells which it is.
      {"AltGr+Q on a German layout gives @",
       {Key(kQ, 'q', RightAlt()), Text("@", RightAlt()), Up(kQ, RightAlt())},
       {"@"}},
      {"AltGr+7 on a German layout gives {",
       {Key(k1 + 6, '7', RightAlt()), Text("{", RightAlt())},
       {"{"}},
      {"AltGr+M gives micro", {Key(kM, 'm', RightAlt()), Text("\xC2\xB5", RightAlt())}, {Ch(0xE6)}},
      {"AltGr+E gives the euro sign, outside the code page",
       {Key(kE, 'e', RightAlt()), Text("\xE2\x82\xAC", RightAlt())},
       {}},
      {"AltGr+< gives |", {Key(kIntlBackslash, '<', RightAlt()), Text("|", RightAlt())}, {"|"}},
      {"right Alt+Q on a US layout is Alt+Q",
       {Key(kQ, 'q', RightAlt()), Text("q", RightAlt()), Up(kQ, RightAlt())},
       {Ext(0x10)}},
      {"right Alt+Shift+Q on a US layout is Alt+Q",
       {Key(kQ, 'q',
            [] {
              // The shifted text "Q" still has to count as the key's own 'q', or this row would
              // deliver a letter instead of Alt+Q.
              KeyModifiers m = RightAlt();
              m.shift = true;
              return m;
            }()),
        Text("Q", RightAlt())},
       {Ext(0x10)}},
      {"right Alt+1 with no text is Alt+1",
       {Key(k1, '1', RightAlt()), Up(k1, RightAlt())},
       {Ext(120)}},
      {"right Alt+comma on a US layout gives nothing",
       {Key(kComma, ',', RightAlt()), Text(",", RightAlt())},
       {}},
      {"right Alt+Space types one blank",
       {Key(kSpace, ' ', RightAlt()), Text(" ", RightAlt())},
       {" "}},
      {"left Alt is always Alt", {Key(kQ, 'q', Alt()), Text("@", Alt())}, {Ext(0x10)}},
      {"dead key then e",
       {Down(kLeftBracket), Up(kLeftBracket), Down(kE, Plain(), false, 'e'), Text("\xC3\xAA")},
       {Ch(0x88)}},
      {"numeric pad digit with NumLock: the text",
       {Down(kPad8, NumLock()), Text("8", NumLock())},
       {"8"}},

      // Keys that produce a control character.
      {"Enter", {Down(kEnter)}, {Ch(13)}},
      {"numeric pad Enter", {Grey(kEnter)}, {Ch(13)}},
      {"Backspace", {Down(kBackspace)}, {Ch(8)}},
      {"Tab", {Down(kTab)}, {Ch(9)}},
      {"Esc", {Down(kEsc)}, {Ch(27)}},
      {"Ctrl+A", {Down(kA, Ctrl(), false, 'a')}, {Ch(1)}},
      {"Ctrl+Z", {Down(kZ, Ctrl(), false, 'z')}, {Ch(26)}},
      {"Ctrl+letter follows the layout (AZERTY A on the Q key)",
       {Down(kQ, Ctrl(), false, 'a')},
       {Ch(1)}},
      {"Ctrl+letter without a layout letter uses the key", {Down(kM, Ctrl())}, {Ch(13)}},
      {"Ctrl+Backspace", {Down(kBackspace, Ctrl())}, {Ch(127)}},
      {"Ctrl+Enter", {Down(kEnter, Ctrl())}, {Ch(10)}},
      {"Ctrl+digit gives nothing, nor its text", {Down(k1, Ctrl()), Text("1", Ctrl())}, {}},
      {"Ctrl+letter's text is not typed as well",
       {Down(kC, Ctrl(), false, 'c'), Text("c", Ctrl())},
       {Ch(3)}},

      // Alt and the numeric pad: the code when Alt is released.
      {"Alt+171 on the pad",
       {Down(kAlt, Alt()), Down(kPad1, Alt()), Up(kPad1, Alt()), Down(kPad7, Alt()),
        Text("7", Alt()), Down(kPad1, Alt()), Up(kAlt, Plain())},
       {Ch(171)}},
      {"Alt+65 gives A", {Down(kPad6, Alt()), Down(kPad5, Alt()), Up(kAlt)}, {"A"}},
      {"Alt+321 wraps to 65",
       {Down(kPad3, Alt()), Down(kPad2, Alt()), Down(kPad1, Alt()), Up(kAlt)},
       {"A"}},
      {"Alt+253 delivers nothing",
       {Down(kPad2, Alt()), Down(kPad5, Alt()), Down(kPad3, Alt()), Up(kAlt)},
       {}},
      {"Alt+256 (code 0) delivers nothing",
       {Down(kPad2, Alt()), Down(kPad5, Alt()), Down(kPad6, Alt()), Up(kAlt)},
       {}},
      {"Alt+1 with NumLock and Shift held works too",
       {Down(kPad1, Alt()), Down(kLeftShift, Alt()),
        Down(kPad0,
             [] {
               // Shift with NumLock on makes the pad send cursor keys, but under Alt the digit
               // must still count: 1 and 0 make 10. The Shift press and release around the 0 must
               // not cancel the code as X does in a later row.
               KeyModifiers m = Alt();
               m.shift = m.numLock = true;
               return m;
             }()),
        Up(kLeftShift, Alt()), Up(kAlt)},
       {Ch(10)}},
      {"Alt repeating while held keeps the code",
       {Down(kAlt, Alt()), Down(kPad9, Alt()), Down(kAlt, Alt()), Down(kPad7, Alt()), Up(kAlt)},
       {Ch(97)}},
      {"right Alt works as well",
       {Down(kAlt, Alt(), true), Down(kPad6, Alt()), Down(kPad6, Alt()), Up(kAlt, Plain(), true)},
       {"B"}},
      {"releasing one Alt while the other is held does not end the code",
       {Down(kPad6, Alt()), Up(kAlt, Alt(), true), Down(kPad7, Alt()), Up(kAlt)},
       {"C"}},
      {"another key cancels the code",
       {Down(kPad6, Alt()), Down(kX, Alt()), Down(kPad5, Alt()), Up(kAlt)},
       {Ext(0x2D), Ch(5)}},
      {"Alt released without digits delivers nothing", {Down(kAlt, Alt()), Up(kAlt)}, {}},

      // Extended keys: code 0 and the PC scan code of the physical key.
      {"Up", {Grey(kPad8)}, {Ext(72)}},
      {"Down", {Grey(kPad2)}, {Ext(80)}},
      {"Left and Right", {Grey(kPad4), Grey(kPad6)}, {Ext(75), Ext(77)}},
      {"Home End PgUp PgDn",
       {Grey(kPad7), Grey(kPad1), Grey(kPad9), Grey(kPad3)},
       {Ext(71), Ext(79), Ext(73), Ext(81)}},
      {"Ins Del", {Grey(kPad0), Grey(kPadPeriod)}, {Ext(82), Ext(83)}},
      {"Shift+arrow is the arrow", {Grey(kPad8, Shift())}, {Ext(72)}},
      {"numeric pad without NumLock: the cursor keys",
       {Down(kPad8), Down(kPad3), Down(kPadPeriod)},
       {Ext(72), Ext(81), Ext(83)}},
      {"numeric pad 5 without NumLock: nothing", {Down(kPad5)}, {}},
      {"numeric pad with NumLock and Shift: the cursor keys",
       {Down(kPad4,
             [] {
               // Shift undoes NumLock here, so pad 4 gives Left (0, 75).
               KeyModifiers m = Shift();
               m.numLock = true;
               return m;
             }())},
       {Ext(75)}},
      {"F1 and F10", {Down(kF1), Down(kF10)}, {Ext(59), Ext(68)}},
      {"Shift, Ctrl and Alt forms of F1",
       {Down(kF1, Shift()), Down(kF1, Ctrl()), Down(kF1, Alt())},
       {Ext(84), Ext(94), Ext(104)}},
      {"Shift, Ctrl and Alt forms of F10",
       {Down(kF10, Shift()), Down(kF10, Ctrl()), Down(kF10, Alt())},
       {Ext(93), Ext(103), Ext(113)}},
      {"F11 and F12", {Down(kF11), Down(kF12)}, {Ext(133), Ext(134)}},
      {"Shift, Ctrl and Alt forms of F11 and F12",
       {Down(kF11, Shift()), Down(kF12, Shift()), Down(kF11, Ctrl()), Down(kF12, Ctrl()),
        Down(kF11, Alt()), Down(kF12, Alt())},
       {Ext(135), Ext(136), Ext(137), Ext(138), Ext(139), Ext(140)}},
      {"Alt+letter by the physical key, its text not typed",
       {Down(kQ, Alt(), false, 'a'), Text("a", Alt())},
       {Ext(0x10)}},
      {"Alt+M", {Down(kM, Alt())}, {Ext(0x32)}},
      {"Alt+digit", {Down(k1, Alt()), Down(k0, Alt())}, {Ext(120), Ext(129)}},
      {"Ctrl+Left and Ctrl+Right",
       {Grey(kPad4, Ctrl()), Grey(kPad6, Ctrl())},
       {Ext(115), Ext(116)}},
      {"Shift+Tab", {Down(kTab, Shift())}, {Ext(15)}},

      // Keys outside the list deliver nothing.
      {"Ctrl+Up of the enhanced keyboard", {Grey(kPad8, Ctrl())}, {}},
      {"Ctrl+Home", {Grey(kPad7, Ctrl())}, {}},
      {"Alt+arrow", {Grey(kPad2, Alt())}, {}},
      {"Alt+minus", {Down(kMinus, Alt()), Text("-", Alt())}, {}},
      {"Ctrl+Break", {Grey(kPause, Ctrl())}, {}},
      {"Pause", {Grey(kPause)}, {}},
      {"modifiers and locks alone",
       {Down(kLeftShift), Down(kCtrl), Down(kCapsLock), Down(kNumLock)},
       {}},
      {"a key the PC has not", {Down(0)}, {}},
      {"auto-repeat delivers every repeat",
       {Grey(kPad2), Grey(kPad2), Grey(kPad2)},
       {Ext(80), Ext(80), Ext(80)}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT_EQ lets the remaining rows run after a mismatch.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Deliver(c.events), c.keys);
  }
}

// Shift+F10 and F11 do deliver keys, yet neither may be mappable, so a delivered string alone
// doesn't settle the flag. at(0) throws on an empty result, which fails the test instead of
// reading past the end. One state can serve all the calls because none of them involves Alt.
TEST(KeyTranslation, OnlyRealF1ToF10PressesAreMappable) {
  KeyboardState state;
  EXPECT_TRUE(TranslateKey(state, Down(kF10)).at(0).mappable);
  EXPECT_TRUE(TranslateKey(state, Down(kF1)).at(0).mappable);
  EXPECT_FALSE(TranslateKey(state, Down(kF10, Shift())).at(0).mappable);
  EXPECT_FALSE(TranslateKey(state, Down(kF11)).at(0).mappable);
  EXPECT_FALSE(TranslateKey(state, Text("a")).at(0).mappable);
}

}  // namespace
