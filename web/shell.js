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
    // Whatever went into the text field while no program took it is no key of the new run.
    input.value = '';
    input.focus();
    run();
  }
  $('run-again').addEventListener('click', runAgain);

  var hooks = {
    // What the screen says now (from the program), and whether typed answers are unsaved.
    screen: function (text, typed) {
      spoken.textContent = text;
      unsaved = typed;
    },
    ended: function (status) {
      unsaved = false;
      $('ended-text').textContent = status === 0
        ? 'The program has ended.'
        : 'The program has ended after a failed save (status ' + status + ').';
      $('ended').hidden = false;
      document.documentElement.classList.add('ended');
    },
    // The page script's tone has an audio context now (null: the browser has none).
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

  function markTouch() { document.documentElement.classList.add('touch'); }
  if (navigator.maxTouchPoints > 0 ||
      (window.matchMedia && window.matchMedia('(pointer: coarse)').matches)) {
    markTouch();
  }
  function isControl(target) {
    return target instanceof Element && !!target.closest('a, button');
  }
  // A press anywhere but on a control keeps the text field focused (a mousedown would move the
  // focus to the page), and the click after it focuses the field again from the user's own
  // gesture, which is what brings up a phone's on-screen keyboard.
  document.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch') markTouch();
  }, true);
  document.addEventListener('mousedown', function (e) {
    if (!isControl(e.target)) e.preventDefault();
  });
  document.addEventListener('click', function (e) {
    if (!isControl(e.target) && document.activeElement !== input) input.focus();
  });

  // Each key of the bar is a real key press, through the program's own key translation; its
  // button never takes the focus from the text field.
  Array.prototype.forEach.call(document.querySelectorAll('#keys button'), function (button) {
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    button.addEventListener('click', function () {
      if (instance && instance.kwo) instance.kwo.press(button.getAttribute('data-code'));
      if (document.activeElement !== input) input.focus();
    });
  });

  // --- Offline use ---------------------------------------------------------------------------

  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(function () { /* online use only */ });
  }

  run();
})();
