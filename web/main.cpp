// The page's program: the whole application on the web front-end. The page calls the functions
// below from its event handlers, which run only while the program waits.
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "app/run_program.h"
#include "platform/cp437.h"
#include "web/screen_text.h"
#include "web/shell_bridge.h"
#include "web/web_host.h"

namespace {

// The web front-end, telling the page around the canvas what the screen says whenever the program
// is back at a key poll with something changed that the text shows (a key taken, a mode, the
// cursor's row, a failed save), and once more at the end.
class PageHost : public WebHost {
 public:
  ProgramTime Wait(const Machine& m, const DisplayChanges& changes,
                   const WaitRequest& wait) override {
    if (wait.poll) {
      const Seen now{m.mode, m.keyHead, m.pendingKeys.size(), m.cursorRow, m.fileFailed};
      if (!(now == seen_)) {
        seen_ = now;
        // A failed save writes its message over the form, and no key reaches the answers after
        // it: they stay as the form's last key wait showed them.
        if (failure_.empty()) unsaved_ = AnswersTyped(m);
        Tell(m, unsaved_);
      }
    }
    return WebHost::Wait(m, changes, wait);
  }
  void ReportError(std::string_view line) override {
    failure_ = line;
    WebHost::ReportError(line);
  }
  void End(const Machine& m, const DisplayChanges& changes, int status) override {
    // Nothing typed stays unsaved once the program has ended: there is nothing left to save it.
    Tell(m, false);
    WebHost::End(m, changes, status);
  }

 private:
  // What the screen's text follows from. A key taken moves the queue's head (one key a poll, so it
  // cannot come round to where it was).
  struct Seen {
    DisplayMode mode = DisplayMode::kText;
    int keyHead = -1;
    std::size_t pendingKeys = 0;
    int cursorRow = 0;
    bool fileFailed = false;
    bool operator==(const Seen&) const = default;
  };

  void Tell(const Machine& m, bool unsaved) {
    const std::string text = ScreenText(m, failure_);
    if (text == told_ && unsaved == toldUnsaved_) return;
    told_ = text;
    toldUnsaved_ = unsaved;
    // The field is the cursor's row on the form: the page reads a new one out at once, and what is
    // typed into one once the typing pauses.
    const int field = m.mode == DisplayMode::kGraphics && failure_.empty() ? m.cursorRow : 0;
    kwo_tell_screen(text.c_str(), unsaved ? 1 : 0, field);
  }

  Seen seen_;
  std::string failure_;
  bool unsaved_ = false;
  std::string told_;
  bool toldUnsaved_ = false;
};

PageHost gHost;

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
    gHost.Key(typed);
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
  gHost.Key(e);
  // The text a press typed follows it, as a desktop's text input follows the key.
  if (kind == 0 && text > 0) {
    KeyEvent typed;
    typed.kind = KeyEvent::Kind::kText;
    typed.mods = e.mods;
    AppendUtf8(typed.text, static_cast<char32_t>(text));
    gHost.Key(typed);
  }
}

EMSCRIPTEN_KEEPALIVE void kwo_focus_lost() {
  gHost.FocusLost();
}

EMSCRIPTEN_KEEPALIVE void kwo_shown() {
  gHost.Shown();
}

// Room left in the keyboard queue: a long paste is fed in as the program takes the keys.
EMSCRIPTEN_KEEPALIVE int kwo_key_room() {
  return kKeyQueueCapacity - TheMachine().keyCount;
}

// Keys waiting in the queue: a paste runs only a little ahead of the program, so that a key that
// stops it acts at once.
EMSCRIPTEN_KEEPALIVE int kwo_keys_queued() {
  return TheMachine().keyCount;
}

}  // extern "C"

int main() {
  // Emscripten's file system starts with a umask that leaves no permission bits at all.
  umask(022);
  RunProgram(gHost);
  // The page stays as the program left it: the farewell on the canvas. Running it again makes a
  // new instance of the whole module (web/shell.js), so every run starts from the power-on state.
  return 0;
}
