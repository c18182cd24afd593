// What the program tells the page around the canvas (web/shell.js, through web/library_shell.js).
#pragma once

extern "C" {
// The screen's text has changed (UTF-8); unsaved: the form holds typed answers not yet saved;
// field: the focused field's row on the form, 0 elsewhere.
void kwo_tell_screen(const char* text, int unsaved, int field);
}
