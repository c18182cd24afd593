// The functions of web/shell_bridge.h: each hands over to the page around the canvas
// (web/shell.js), which passes its hooks in as Module.kwoShell.
mergeInto(LibraryManager.library, {
  kwo_tell_screen: function (text, unsaved, field) {
    var shell = Module['kwoShell'];
    if (shell) shell.screen(UTF8ToString(text), unsaved !== 0, field);
  },
});
