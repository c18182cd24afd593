// The page's program: the whole application on the web front-end. The page calls the functions
// below from its event handlers, which run only while the program waits.
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "app/kwoapp.h"
#include "platform/cp437.h"
#include "web/web_frontend.h"

namespace {

WebFrontend gFrontend;

}  // namespace

extern "C" {

// kind: 0 a key pressed, 1 a key released, 2 text typed without a key (an input method's); scan
// and extended: the PC key at the event's physical position; layoutLetter, keyChar: what the
// layout puts on the key (0 for nothing); shift to numLock: the modifiers held, 1 or 0 each (as
// KeyModifiers has them); text: the character the key typed, 0 for none.
EMSCRIPTEN_KEEPALIVE void kwo_key(int kind, int scan, int extended, int layoutLetter, int keyChar,
                                  int shift, int ctrl, int alt, int rightAlt, int altGr,
                                  int numLock, int text) {
  if (kind == 2) {
    KeyEvent typed;
    typed.kind = KeyEvent::Kind::kText;
    AppendUtf8(typed.text, static_cast<char32_t>(text));
    gFrontend.Key(typed);
    return;
  }
  KeyEvent e;
  e.kind = kind == 0 ? KeyEvent::Kind::kDown : KeyEvent::Kind::kUp;
  e.scan = scan;
  e.extended = extended != 0;
  e.layoutLetter = static_cast<char>(layoutLetter);
  e.keyChar = static_cast<char32_t>(keyChar);
  e.mods = {.shift = shift != 0,
            .ctrl = ctrl != 0,
            .alt = alt != 0,
            .rightAlt = rightAlt != 0,
            .altGr = altGr != 0,
            .numLock = numLock != 0};
  gFrontend.Key(e);
  // The text a press typed follows it, as a desktop's text input follows the key.
  if (kind == 0 && text > 0) {
    KeyEvent typed;
    typed.kind = KeyEvent::Kind::kText;
    typed.mods = e.mods;
    AppendUtf8(typed.text, static_cast<char32_t>(text));
    gFrontend.Key(typed);
  }
}

EMSCRIPTEN_KEEPALIVE void kwo_focus_lost() {
  gFrontend.FocusLost();
}

EMSCRIPTEN_KEEPALIVE void kwo_shown() {
  gFrontend.Shown();
}

}  // extern "C"

int main() {
  // Emscripten's file system starts with a umask that leaves no permission bits at all.
  umask(022);
  RunProgram(gFrontend);
  // The page stays as the program left it: the farewell on the canvas.
  return 0;
}
