// The page around the program's canvas: it loads the program (kwoapp.js, a factory of instances of
// the compiled program, and kwoapp.wasm, compiled once), runs it, and after it has ended runs a new
// instance from the power-on state without a reload. Around it: what the screen says for a screen
// reader, the ending and "Run again", the question before leaving with typed answers, the key bar
// of a touch screen, full screen (Alt+Enter, a window key that never reaches the program), the
// sound notice, a visible message when the program cannot run here, and the service worker that
// keeps the page for offline use. The program's own page script (page.js, inside kwoapp.js) calls
// back through the hooks of Module.kwoShell.
(function () {
  'use strict';

  function $(id) { return document.getElementById(id); }
  var input = $('input');
  var spoken = $('screen-text');

  // A visible message in place of the program.
  function fail(text) {
    var message = $('message');
    message.textContent = text;
    message.hidden = false;
    console.error(text);
  }

  var lacking = [];
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    lacking.push('WebAssembly');
  }
  if (typeof Promise !== 'function' || typeof fetch !== 'function') lacking.push('fetch');
  if (typeof CanvasRenderingContext2D !== 'function' || typeof ImageData !== 'function') {
    lacking.push('canvas');
  }
  if (lacking.length) {
    fail('This browser cannot run the Kwomara Application Generator: it lacks ' +
         lacking.join(', ') + '. A current Firefox, Chromium, Chrome, Edge or Safari runs it.');
    return;
  }

  function cannotLoad(what) {
    fail('The Kwomara Application Generator could not be loaded (' + what + '). Check the ' +
         'connection and load the page again.');
  }

  // The program's WebAssembly, fetched while its script loads and compiled once for every run.
  var compiled = fetch('kwoapp.wasm').then(function (response) {
    if (!response.ok) throw new Error('kwoapp.wasm: ' + response.status + ' ' + response.statusText);
    if (typeof WebAssembly.compileStreaming === 'function' &&
        response.headers.get('Content-Type') === 'application/wasm') {
      return WebAssembly.compileStreaming(response);
    }
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  });
  // Its failure is told when a run needs it.
  compiled.catch(function () {});
  var factory = new Promise(function (resolve, reject) {
    var script = document.createElement('script');
    script.src = 'kwoapp.js';
    script.onload = function () {
      if (typeof window.createKwo === 'function') resolve(window.createKwo);
      else reject(new Error('kwoapp.js holds no program'));
    };
    script.onerror = function () { reject(new Error('kwoapp.js did not load')); };
    document.head.appendChild(script);
  });

  // --- Running, ending and running again ---------------------------------------------------

  var instance = null;  // the Module of the run on the canvas
  var unsaved = false;  // the form holds typed answers not yet saved

  function run() {
    unsaved = false;
    $('ended').hidden = true;
    document.documentElement.classList.remove('ended');
    var module = {
      kwoShell: hooks,
      instantiateWasm: function (imports, receive) {
        compiled.then(function (wasm) {
          return WebAssembly.instantiate(wasm, imports).then(function (made) {
            receive(made, wasm);
          });
        }).catch(function (e) { cannotLoad(String(e.message || e)); });
        return {};
      },
      onAbort: function (what) { fail('The program stopped: ' + what); },
      print: function (line) { console.log(line); },
      printErr: function (line) { console.error(line); },
    };
    instance = module;
    factory.then(function (create) { return create(module); })
      .catch(function (e) { cannotLoad(String(e.message || e)); });
  }

  function runAgain() {
    // The last run's screen is gone: its text with it.
    say('');
    // Whatever went into the text field while no program took it is no key of the new run.
    input.value = '';
    input.focus();
    run();
  }
  $('run-again').addEventListener('click', runAgain);

  // The live region: a field is read out when the focus reaches it, what is typed into it once the
  // typing pauses (a screen reader would otherwise read the whole answer at every key).
  var kTypingPauseMs = 1000;
  var spokenField = 0;
  var sayTimer = 0;
  function say(text) {
    clearTimeout(sayTimer);
    sayTimer = 0;
    spoken.textContent = text;
  }
  var kIntroText = 'The intro of the Kwomara Application Generator: a picture presenting the ' +
                   'group, for about 16 seconds. Then it asks what you do: 1. Crack, 2. Supply, ' +
                   '3. Courier (keys typed meanwhile are kept).';

  var hooks = {
    // The program has started: its intro.
    started: function () {
      spokenField = 0;
      say(kIntroText);
    },
    // What the screen says now (from the program), whether typed answers are unsaved, and the
    // focused field (0: none).
    screen: function (text, typed, field) {
      unsaved = typed;
      if (field !== 0 && field === spokenField) {
        clearTimeout(sayTimer);
        sayTimer = setTimeout(function () { say(text); }, kTypingPauseMs);
      } else {
        say(text);
      }
      spokenField = field;
    },
    // A paste being typed: the characters left (0: done or stopped).
    pasting: function (left) {
      $('pasting').hidden = left === 0;
      $('pasting-text').textContent = 'Typing the pasted text: ' + left.toLocaleString('en') +
                                      ' characters to go.';
    },
    ended: function (status) {
      unsaved = false;
      $('ended-text').textContent = status === 0
        ? 'The program has ended.'
        : 'The program has ended after a failed save (status ' + status + ').';
      $('ended').hidden = false;
      document.documentElement.classList.add('ended');
    },
    // The page script asks for sound after an activation of the user's (null: the browser has
    // no audio at all).
    soundStarting: function (audio) {
      var settled = false;
      function off() {
        var notice = $('sound-off');
        notice.textContent = 'Sound is off: the browser keeps it off here (no audio device, ' +
                             'or sound not allowed for this page).';
        notice.hidden = false;
      }
      if (!audio) { off(); return; }
      // A browser that keeps the sound off leaves the context suspended: resuming it never ends.
      var resumed = audio.state === 'running' ? Promise.resolve() : audio.resume();
      resumed.then(function () {
        settled = true;
        if (audio.state === 'running') $('sound-off').hidden = true;
        else off();
      }, function () { settled = true; off(); });
      setTimeout(function () { if (!settled && audio.state !== 'running') off(); }, 1000);
    },
    toggleFullScreen: toggleFullScreen,
  };

  $('stop-paste').addEventListener('mousedown', function (e) { e.preventDefault(); });
  $('stop-paste').addEventListener('click', function () {
    if (instance && instance.kwo) instance.kwo.stopPaste();
    if (document.activeElement !== input) input.focus();
  });

  // --- Leaving with typed answers ------------------------------------------------------------

  window.addEventListener('beforeunload', function (e) {
    if (!unsaved) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // --- Full screen: Alt+Enter and its control --------------------------------------------------

  function toggleFullScreen() {
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var exit = document.exitFullscreen || document.webkitExitFullscreen;
    var now = document.fullscreenElement || document.webkitFullscreenElement;
    var done = now ? exit.call(document) : request && request.call(root);
    if (done && done.catch) done.catch(function () { /* refused: the page stays as it is */ });
  }
  function fullScreenShown() {
    var on = !!(document.fullscreenElement || document.webkitFullscreenElement);
    $('full-screen').setAttribute('aria-pressed', on ? 'true' : 'false');
    $('full-screen').textContent = on ? 'Leave full screen' : 'Full screen';
  }
  document.addEventListener('fullscreenchange', fullScreenShown);
  document.addEventListener('webkitfullscreenchange', fullScreenShown);
  $('full-screen').addEventListener('click', function () {
    toggleFullScreen();
    input.focus();
  });

  // Alt+Enter is the window's key, as on the desktop: handled here, before the program's page
  // script sees it, and the Enter's release with it. Ctrl+V (Shift+Insert) is the browser's
  // paste into the text field, which types the pasted text; the program gets no key for it.
  var swallowEnterUp = false;
  window.addEventListener('keydown', function (e) {
    var altGr = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey && !e.ctrlKey &&
        !e.metaKey && !altGr) {
      e.preventDefault();
      e.stopImmediatePropagation();
      swallowEnterUp = true;
      if (!e.repeat) toggleFullScreen();
      return;
    }
    var paste = ((e.ctrlKey || e.metaKey) && !e.altKey && !altGr && e.code === 'KeyV') ||
                (e.shiftKey && !e.ctrlKey && !e.altKey && e.code === 'Insert');
    if (paste) {
      if (document.activeElement !== input) input.focus();
      e.stopImmediatePropagation();
    }
  }, true);
  window.addEventListener('keyup', function (e) {
    if (swallowEnterUp && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      swallowEnterUp = false;
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);

  // --- Touch: the focus stays in the text field, and the key bar -------------------------------

  // The touch layout is chosen once, from what the device has: a layout that changed at the first
  // touch would move the control under the finger before the tap lands.
  function matches(query) { return !!window.matchMedia && window.matchMedia(query).matches; }
  if (matches('(any-pointer: coarse)') ||
      (navigator.maxTouchPoints > 0 && !matches('(any-hover: hover)'))) {
    document.documentElement.classList.add('touch');
  }
  // An on-screen keyboard shrinks the visual viewport over the page: the page fits into what is
  // left, the key bar above the keyboard. A pinch zoom leaves the layout as it is.
  var view = window.visualViewport;
  function fitView() {
    var style = document.documentElement.style;
    if (Math.abs(view.scale - 1) > 0.01) {
      style.removeProperty('--view-height');
      style.removeProperty('--view-top');
      return;
    }
    style.setProperty('--view-height', view.height + 'px');
    style.setProperty('--view-top', view.offsetTop + 'px');
  }
  if (view) {
    view.addEventListener('resize', fitView);
    view.addEventListener('scroll', fitView);
    fitView();
  }
  function isControl(target) {
    return target instanceof Element && !!target.closest('a, button');
  }
  // A press anywhere but on a control keeps the text field focused (a mousedown would move the
  // focus to the page), and the click after it focuses the field again from the user's own
  // gesture, which is what brings up a phone's on-screen keyboard.
  document.addEventListener('mousedown', function (e) {
    if (!isControl(e.target)) e.preventDefault();
  });
  document.addEventListener('click', function (e) {
    if (!isControl(e.target) && document.activeElement !== input) input.focus();
  });

  // Each key of the bar is a real key press, through the program's own key translation; its
  // button never takes the focus from the text field. Backspace and the arrows repeat while held,
  // as a keyboard's keys do: after a delay, then at a steady rate.
  var kRepeatDelayMs = 500;
  var kRepeatMs = 33;
  var kRepeating = { Backspace: true, ArrowUp: true, ArrowDown: true };
  var held = 0;  // the repeat's timer
  function pressKey(code) {
    if (instance && instance.kwo) instance.kwo.press(code);
    if (document.activeElement !== input) input.focus();
  }
  function release() {
    clearTimeout(held);
    held = 0;
  }
  Array.prototype.forEach.call(document.querySelectorAll('#keys button'), function (button) {
    var code = button.getAttribute('data-code');
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    if (kRepeating[code]) {
      button.addEventListener('pointerdown', function (e) {
        if (!e.isPrimary || e.button !== 0) return;
        release();
        pressKey(code);
        held = setTimeout(function again() {
          pressKey(code);
          held = setTimeout(again, kRepeatMs);
        }, kRepeatDelayMs);
      });
      ['pointerup', 'pointercancel', 'pointerleave'].forEach(function (type) {
        button.addEventListener(type, release);
      });
    }
    button.addEventListener('click', function (e) {
      // A pointer's press of a repeating key has acted at its pointerdown; a click from the
      // keyboard (detail 0) has not.
      if (kRepeating[code] && e.detail !== 0) return;
      pressKey(code);
    });
  });

  // --- Offline use ---------------------------------------------------------------------------

  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(function () { /* online use only */ });
  }

  run();
})();
