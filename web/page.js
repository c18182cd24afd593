// The page's side of the web front-end (run before the program's own script): the canvas, the
// keyboard events, the tone, the saved KWO.APP and the animation frames and timers the
// program sleeps on. The program calls in through web/library_kwo.js; the page calls the
// program's kwo_key, kwo_focus_lost and kwo_shown, only while the program sleeps. Each run of the program is an instance of its own
// (web/shell.js makes them); the page around it hooks in as Module.kwoShell.
Module['kwo'] = (function () {
  var shell = Module['kwoShell'] || {};
  // This run's event listeners, all removed when it ends.
  var listening = new AbortController();
  var on = { signal: listening.signal };
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });

  // KeyboardEvent.code: the physical key, as the PC's scan code (set 1); grey keys that share
  // a code with a numeric-pad key are extended (E0 prefix): 0x100 is set for them. The table is
  // the desktop's, written for the page at build time (tools/scan_codes_js.cpp).
  var E = 0x100;
  var SCANS = kwoScanCodes;

  var running = false;  // the program waits and takes keys
  var ended = false;
  var early = [];       // key events from before the program's first wait
  var waker = null;     // ends the program's current sleep early (a key wait's on a key)
  var wakeOnKey = false;
  var leftAlt = false;
  var rightAlt = false;
  var firstFrame = true;
  var screen = null;     // the program's screen pixels as an ImageData

  // The character a key event typed: a single character (composed by a dead key or not), or 0.
  function typedCharacter(key) {
    if (key === 'Dead') return 0;
    var chars = Array.from(key.normalize('NFC'));
    return chars.length === 1 ? chars[0].codePointAt(0) : 0;
  }

  // The modifiers held, in kwo_key's order: Shift, Ctrl, Alt, the right Alt alone, AltGr and
  // NumLock, 1 or 0 each.
  function modifiers(e) {
    var altGr = e.getModifierState('AltGraph');
    // A layout's AltGr arrives as the AltGraph state, on some systems as Ctrl and Alt as well:
    // it is neither of them then.
    var ctrl = e.ctrlKey && !altGr;
    var alt = e.altKey && !altGr;
    return [e.shiftKey, ctrl, alt, alt && rightAlt && !leftAlt, altGr,
            e.getModifierState('NumLock')].map(Number);
  }
  var kNoModifiers = [0, 0, 0, 0, 0, 0];

  // Hands one event to the program (kind 0 a key pressed, 1 released, 2 text without a key).
  function send(event) {
    if (backlog.length) {
      // Esc and F10 end a paste at once: the rest of its text is dropped and the key acts next.
      if (event[0] === 0 && (event[1] === kScanEscape || event[1] === kScanF10) && !event[2]) {
        dropPastedText();
      }
      backlog.push(event);
      pump();
      return;
    }
    if (!running) {
      if (!ended) early.push(event);
      return;
    }
    Module['_kwo_key'].apply(null, event);
    if (waker && wakeOnKey) waker();
  }

  // Text to type that may be long (a paste): it goes in as the program takes keys, a share at a
  // time, so the page never stops for it and none of it is lost to a full keyboard queue. Keys
  // typed meanwhile wait behind it, in the order typed. Items: {text, at} or a key event.
  var backlog = [];
  var pumpTimer = 0;
  var kKeyRoomKept = 16;  // queue places left for the keys a single event may add
  // Keys of a paste queued ahead of the program at most: enough for the pump's next turns, few
  // enough that a key ending the paste acts at once.
  var kPasteAhead = 64;
  var kPumpMs = 20;
  var kScanEscape = 0x01;
  var kScanF10 = 0x44;
  // The page's notice of a paste: shown for one that takes a while to type (a short one is in
  // before it could be read), and how often it says how much is left.
  var kPasteShownFrom = 128;
  var kPasteToldMs = 250;
  var pasteShown = false;
  var pasteTold = 0;

  // The characters of pasted text not yet typed.
  function pasteLeft() {
    var left = 0;
    backlog.forEach(function (item) { if (!Array.isArray(item)) left += item.text.length - item.at; });
    return left;
  }

  function tellPaste(now) {
    if (!shell.pasting) return;
    var left = pasteLeft();
    if (left === 0) {
      if (pasteShown) shell.pasting(0);
      pasteShown = false;
    } else if (pasteShown ? now - pasteTold >= kPasteToldMs : left >= kPasteShownFrom) {
      pasteShown = true;
      pasteTold = now;
      shell.pasting(left);
    }
  }

  // Keys typed meanwhile stay, in their order.
  function dropPastedText() {
    backlog = backlog.filter(Array.isArray);
    tellPaste(performance.now());
  }

  function typeText(text) {
    if (ended || !text) return;
    backlog.push({ text: text.normalize('NFC'), at: 0 });
    pump();
  }

  // The next event of a text, or null at its end: a line break (CR LF, LF or CR) is Enter and a
  // tab Tab, as typed; other control characters are no characters to type.
  function nextTextEvent(item) {
    while (item.at < item.text.length) {
      var c = item.text.codePointAt(item.at);
      item.at += c > 0xFFFF ? 2 : 1;
      if (c === 13 && item.text.charCodeAt(item.at) === 10) ++item.at;
      if (c === 13 || c === 10) return 'Enter';
      if (c === 9) return 'Tab';
      if (c < 32 || c === 127) continue;
      return [2, 0, 0, 0, 0].concat(kNoModifiers, [c]);
    }
    return null;
  }

  function pump() {
    if (pumpTimer) clearTimeout(pumpTimer);
    pumpTimer = 0;
    if (ended) {
      backlog = [];
      return;
    }
    if (running) {
      var room = Math.min(Module['_kwo_key_room']() - kKeyRoomKept,
                          kPasteAhead - Module['_kwo_keys_queued']());
      var sent = false;
      while (backlog.length && room > 0) {
        var item = backlog[0];
        var event = Array.isArray(item) ? item : nextTextEvent(item);
        if (event === null || Array.isArray(item)) backlog.shift();
        if (event === null) continue;
        if (typeof event === 'string') {
          var key = physicalKey(event);
          Module['_kwo_key'].apply(null, keyEvent(0, key));
          Module['_kwo_key'].apply(null, keyEvent(1, key));
        } else {
          Module['_kwo_key'].apply(null, event);
        }
        sent = true;
        --room;
      }
      if (sent && waker && wakeOnKey) waker();
    }
    // Before the program's first wait, its start pumps.
    if (backlog.length && running) pumpTimer = setTimeout(pump, kPumpMs);
    tellPaste(performance.now());
  }

  // A key pressed without a keyboard (the key bar's, a pasted line break): the events a keyboard
  // sends for it, with no modifier held.
  function physicalKey(code) {
    // The keys it is used for are named as their codes are (Escape, Enter, ArrowUp, F10 ...).
    return { code: code, key: code,
             shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, repeat: false,
             getModifierState: function () { return false; } };
  }

  function keyEvent(kind, e) {
    var scan = SCANS[e.code] || 0;
    var key = e.key || '';
    var single = typedCharacter(key);
    var letter = /^[a-zA-Z]$/.test(key) ? key.toLowerCase().charCodeAt(0) : 0;
    return [kind, scan & 0xFF, scan & E ? 1 : 0, letter, single].concat(
        modifiers(e), [kind === 0 ? single : 0]);
  }

  function deliver(kind, e) {
    send(keyEvent(kind, e));
  }

  // Text that comes without a key of its own: an input method's composition, a virtual keyboard,
  // a character inserted by the system, a paste.
  function deliverText(text) {
    typeText(text);
  }

  function onKey(kind, e) {
    if (e.code === 'AltLeft') leftAlt = kind === 0;
    if (e.code === 'AltRight') rightAlt = kind === 0;
    // Keys that an input method is composing with: its text comes when it is done.
    if (ended || e.isComposing || e.key === 'Process') return;
    if (kind === 0) unlockAudio();
    // The browser keeps its own shortcuts (with Ctrl or the system key); every other key is the
    // program's, F-keys, Backspace, Tab, the arrows and the space bar among them.
    var shortcut = (e.ctrlKey || e.metaKey) && !e.getModifierState('AltGraph') &&
        !/^F[0-9]+$/.test(e.code);
    if (!shortcut) e.preventDefault();
    deliver(kind, e);
  }

  window.addEventListener('keydown', function (e) { onKey(0, e); }, on);
  window.addEventListener('keyup', function (e) { onKey(1, e); }, on);
  window.addEventListener('blur', function () {
    leftAlt = rightAlt = false;
    if (running) Module['_kwo_focus_lost']();
  }, on);

  // Text from elsewhere than a key press reaches only an editable element, so an invisible one
  // keeps the focus. Key presses the program takes leave it nothing (their default is prevented).
  var input = document.getElementById('input');
  // An input method's composition under way: its text so far, and whether the page has already
  // typed it (a key of the key bar commits it first, where it was composed).
  var composing = false;
  var composed = '';
  var committed = false;
  input.addEventListener('beforeinput', function (e) {
    if ((e.inputType === 'insertText' || e.inputType === 'insertFromPaste') && e.data && !ended) {
      e.preventDefault();
      deliverText(e.data);
    }
  }, on);
  // The pasted text is typed instead of inserted; a paste without text is left to the browser,
  // which inserts nothing into the field either.
  input.addEventListener('paste', function (e) {
    var text = e.clipboardData && e.clipboardData.getData('text/plain');
    if (!text) return;
    e.preventDefault();
    deliverText(text);
  }, on);
  // Text the field took without a beforeinput the page could take it from (an inserted text, some
  // input tools) is typed from what the field holds.
  input.addEventListener('input', function (e) {
    if (e.isComposing || composing) return;
    var text = input.value;
    input.value = '';
    if (text && !ended) deliverText(text);
  }, on);
  input.addEventListener('compositionstart', function () {
    composing = true;
    composed = '';
    committed = false;
  }, on);
  input.addEventListener('compositionupdate', function (e) {
    composed = e.data || '';
  }, on);
  input.addEventListener('compositionend', function (e) {
    composing = false;
    if (e.data && !ended && !committed) deliverText(e.data);
    committed = false;
    input.value = '';
  }, on);

  // The composition's text typed now, and the input method told it is over, so that it lands in
  // the field it was composed for, before the key that follows.
  function commitComposition() {
    if (!composing) return;
    if (composed && !ended) deliverText(composed);
    committed = true;
    composing = false;
    input.value = '';
    input.blur();
    input.focus();
  }
  input.focus();

  // The tone: browsers let a page make sound only after the user has done something, so the audio
  // starts with the first key press. The context runs only while a tone sounds: suspended it
  // costs nothing, and once a key has unlocked it, it may be resumed for every beep.
  var audio = null;
  var unlocked = false;  // the context has run: the browser lets the page sound
  var tone = null;      // the tone's samples, made at the first beep
  var toneEnds = 0;     // performance.now() when the latest tone has sounded
  var suspendTimer = 0;
  // How long a new context runs before it is suspended: the page around it sees it start first.
  var kFirstSuspendMs = 2000;

  // At each event that may count as the user's activation (a key pressed, a tap, a click) until
  // the sound runs. An event the browser does not count (Esc, in Chromium) leaves the context
  // suspended without a word; the next one tries again.
  function unlockAudio() {
    if (unlocked || ended) return;
    if (!audio) {
      var AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) {
        unlocked = true;
        if (shell.soundStarting) shell.soundStarting(null);
        return;
      }
      audio = new AudioContextClass();
      audio.addEventListener('statechange', audioRuns);
      audioRuns();
      if (unlocked) return;
    }
    var activated = !navigator.userActivation || navigator.userActivation.isActive;
    if (!activated) return;
    if (shell.soundStarting) shell.soundStarting(audio);
    else audio.resume();
  }
  function audioRuns() {
    if (audio.state !== 'running' || unlocked) return;
    unlocked = true;
    suspendLater(kFirstSuspendMs);
  }
  ['pointerup', 'click', 'touchend'].forEach(function (type) {
    window.addEventListener(type, unlockAudio, { capture: true, signal: listening.signal });
  });

  function suspendLater(ms) {
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(function () {
      suspendTimer = 0;
      if (audio && audio.state === 'running') audio.suspend();
    }, ms);
  }

  // The same square wave as the desktop's.
  function toneBuffer(frequency, seconds, amplitude) {
    var frames = Math.round(audio.sampleRate * seconds);
    var buffer = audio.createBuffer(1, frames, audio.sampleRate);
    var samples = buffer.getChannelData(0);
    for (var i = 0; i < frames; ++i) {
      samples[i] = (i * frequency / audio.sampleRate) % 1 < 0.5 ? amplitude : -amplitude;
    }
    return buffer;
  }

  // Sleeps of the program: at most one at a time, ended by its timer or animation frame, by a key
  // when it waits for one, or when the page is hidden or shown.
  function sleep(wakeUp, key) {
    var done = false;
    function wake() {
      if (done) return;
      done = true;
      waker = null;
      wakeUp();
    }
    waker = wake;
    wakeOnKey = key;
    return wake;
  }

  document.addEventListener('visibilitychange', function () {
    if (!running) {
      if (!document.hidden && ended) Module['_kwo_shown']();
      return;
    }
    if (!document.hidden) Module['_kwo_shown']();
    if (waker) waker();
  }, on);

  return {
    sleep: function (ms, key, wakeUp) {
      var timer = 0;
      var wake = sleep(function () {
        clearTimeout(timer);
        wakeUp();
      }, key !== 0);
      timer = setTimeout(wake, ms);
    },

    sleepFrame: function (wakeUp) {
      var frame = 0;
      var wake = sleep(function () {
        cancelAnimationFrame(frame);
        wakeUp();
      }, false);
      frame = requestAnimationFrame(wake);
    },

    show: function (width, height, rects, pixels) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      // The screen's pixels stay where the program keeps them; each changed rectangle alone goes
      // onto the canvas.
      if (!screen || screen.pixels !== pixels || screen.data.width !== width ||
          screen.data.height !== height || screen.data.data.buffer !== HEAPU8.buffer) {
        var rgba = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
        screen = { pixels: pixels, data: new ImageData(rgba, width, height) };
      }
      for (var i = 0; i < rects.length; i += 4) {
        context.putImageData(screen.data, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
      if (firstFrame) {
        firstFrame = false;
        performance.mark('kwo-first-frame');
      }
    },

    beep: function (frequency, seconds, amplitude) {
      // A beep while the tone sounds does not pile up into a drone.
      var now = performance.now();
      // Not before the sound may run: a resume asked for earlier would sound late.
      if (!unlocked || !audio || now < toneEnds) return;
      if (!tone) tone = toneBuffer(frequency, seconds, amplitude);
      toneEnds = now + seconds * 1000;
      function play() {
        var source = audio.createBufferSource();
        source.buffer = tone;
        source.connect(audio.destination);
        source.start();
        // Suspended again once the tone is over.
        suspendLater(seconds * 1000 + 50);
      }
      clearTimeout(suspendTimer);
      // After a suspension still under way, too: the context takes its calls in order.
      audio.resume().then(play, function () {});
    },

    // The saved file, for the page around the program to hand to the user.
    offerFile: function (name) {
      if (shell.offerFile) shell.offerFile(name, FS.readFile(name));
    },

    timeOfDay: function () {
      var now = new Date();
      return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
          Math.floor(now.getMilliseconds() / 10);
    },

    started: function () {
      running = true;
      var typed = early;
      early = [];
      typed.forEach(function (event) { Module['_kwo_key'].apply(null, event); });
      pump();
      if (shell.started) shell.started();
    },

    ended: function (status) {
      running = false;
      ended = true;
      backlog = [];
      tellPaste(performance.now());
      listening.abort();
      clearTimeout(suspendTimer);
      if (audio) audio.close();
      if (shell.ended) shell.ended(status);
    },

    // A key of the page's key bar: pressed and released.
    press: function (code) {
      commitComposition();
      deliver(0, physicalKey(code));
      deliver(1, physicalKey(code));
    },

    // The page's control that ends a paste: the rest of its text is dropped.
    stopPaste: function () {
      dropPastedText();
    },
  };
})();
