// The page around the program's canvas: it loads the program (kwoapp.js, a factory of instances of
// the compiled program, and kwoapp.wasm, compiled once), runs it, and after it has ended runs a new
// instance from the power-on state without a reload. Around it: what the screen says for a screen
// reader, the ending and "Run again", the question before leaving with typed answers, the key bar
// of a touch screen, full screen (Alt+Enter, a window key that never reaches the program), the
// sound notice, the wait while it loads and a visible message when it cannot run here, the
// screen's size (sharp where it can be), the way to the page's controls from the keyboard (F6),
// the saved KWO.APP (a save picker, a download, a share), and the service worker that keeps the
// page for offline use. The program's own page script (page.js, inside kwoapp.js) calls
// back through the hooks of Module.kwoShell.
(function () {
  'use strict';

  function $(id) { return document.getElementById(id); }
  var input = $('input');
  var spoken = $('screen-text');

  // A visible message in place of the program, with a control to load the page again. The first
  // failure told stays (what follows from it says less); a stalled load's message gives way to
  // any other.
  var told = '';  // '' none, 'stalled' or 'failed'
  function fail(text, kind) {
    if (told === 'failed') return;
    told = kind || 'failed';
    var message = $('message');
    message.textContent = '';
    var line = document.createElement('p');
    line.textContent = text;
    var again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Load again';
    again.addEventListener('click', function () { location.reload(); });
    message.append(line, again);
    message.hidden = false;
    $('loading').hidden = true;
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

  // Shown from the first moment by the page itself; the script counts what arrives, and once
  // nothing has for a while it says so and offers to load the page again.
  var kStallMs = 15000;
  var stallTimer = 0;
  function progressed() {
    if (told || $('loading').hidden) return;
    clearTimeout(stallTimer);
    stallTimer = setTimeout(function () {
      fail('The program is still loading: nothing of it has arrived for ' + kStallMs / 1000 +
           ' seconds. The connection may be slow or interrupted.', 'stalled');
    }, kStallMs);
  }
  function loaded() {
    clearTimeout(stallTimer);
    $('loading').hidden = true;
    if (told === 'stalled') {
      told = '';
      $('message').hidden = true;
    }
  }
  progressed();
  // The program's first picture is the end of the wait (each run marks its own).
  if (typeof PerformanceObserver === 'function') {
    try {
      new PerformanceObserver(function (list) {
        if (list.getEntriesByName('kwo-first-frame').length) loaded();
      }).observe({ type: 'mark' });
    } catch (e) { /* no marks observed: the program's start ends the wait */ }
  }

  // A file that did not arrive (the connection's or the server's fault), and one that did but is
  // no program this browser can run (a damaged or wrong file, which loading again may mend).
  function Failure(kind, text) {
    this.kind = kind;
    this.message = text;
  }
  function cannotLoad(e) {
    if (e instanceof Failure && e.kind === 'damaged' ||
        e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError ||
        e instanceof WebAssembly.RuntimeError) {
      var file = e instanceof Failure ? e.message : 'kwoapp.wasm';
      fail('The program cannot start: its file ' + file + ' arrived damaged (it is not the ' +
           'program this page runs). Loading the page again fetches it anew; should this ' +
           'message come back, the copy on the site is damaged.');
      return;
    }
    fail('The Kwomara Application Generator could not be loaded (' +
         String(e && e.message || e) + '). Check the connection and load the page again.');
  }

  // What of the program's WebAssembly arrives counts as progress.
  function counted(response) {
    if (!response.body || typeof TransformStream !== 'function') return response;
    var counting = new TransformStream({
      transform: function (chunk, into) {
        progressed();
        into.enqueue(chunk);
      },
    });
    return new Response(response.body.pipeThrough(counting),
                        { status: response.status, headers: response.headers });
  }

  // The program's WebAssembly, fetched while its script loads and compiled once for every run.
  var compiled = fetch('kwoapp.wasm').then(function (response) {
    if (!response.ok) throw new Error('kwoapp.wasm: ' + response.status + ' ' + response.statusText);
    progressed();
    response = counted(response);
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
      progressed();
      if (typeof window.createKwo === 'function') resolve(window.createKwo);
      else reject(new Failure('damaged', 'kwoapp.js'));
    };
    script.onerror = function () { reject(new Error('kwoapp.js did not load')); };
    document.head.appendChild(script);
  });

  // The controls do something only with the script: without it the page shows none of them.
  $('legend').hidden = false;
  $('full-screen').hidden = false;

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
          progressed();
          return WebAssembly.instantiate(wasm, imports).then(function (made) {
            // A module that compiles but is not this program fails here, in the runtime's start.
            try {
              receive(made, wasm);
            } catch (e) {
              throw new Failure('damaged', 'kwoapp.wasm');
            }
            if (typeof PerformanceObserver !== 'function') loaded();
          }, function () { throw new Failure('damaged', 'kwoapp.wasm'); });
        }).catch(cannotLoad);
        return {};
      },
      onAbort: function (what) { fail('The program stopped: ' + what); },
      print: function (line) { console.log(line); },
      printErr: function (line) { console.error(line); },
    };
    instance = module;
    factory.then(function (create) { return create(module); }).catch(cannotLoad);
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
    offerFile: offerFile,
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

  // --- The screen's size: sharp where it can be ----------------------------------------------

  // As the desktop window's rule: the screen shows at 4:3, at the largest whole multiple of the
  // mode's size that fits when that comes within 85 % of the largest 4:3 size that fits, its
  // pixels then drawn as blocks, else at that largest size, smoothly scaled. Counted in the
  // display's own pixels, so the rule holds at every pixel ratio; the canvas starts on a whole
  // one of them.
  var kWholeFactorShare = 0.85;
  var canvas = $('screen');
  var stage = $('stage');

  function greatestDivisor(a, b) {
    while (b) {
      var rest = a % b;
      a = b;
      b = rest;
    }
    return a;
  }

  // The screen's size in device pixels for a mode of modeW x modeH in an area of areaW x areaH.
  function screenSize(modeW, modeH, areaW, areaH) {
    var fitW = Math.min(areaW, Math.floor(areaH * 4 / 3));
    var fitH = Math.min(areaH, Math.floor(fitW * 3 / 4));
    // The smallest 4:3 size made of whole factors of the mode: 640x480 for the form, 1600x1200
    // for the 320x200 picture (five times as wide, six times as tall).
    var fx = 4 * modeH, fy = 3 * modeW, d = greatestDivisor(fx, fy);
    var unitW = modeW * fx / d, unitH = modeH * fy / d;
    var times = Math.min(Math.floor(areaW / unitW), Math.floor(areaH / unitH));
    if (times >= 1 && unitW * times >= kWholeFactorShare * fitW) {
      return { w: unitW * times, h: unitH * times, sharp: true };
    }
    return { w: fitW, h: fitH, sharp: false };
  }

  function placeScreen() {
    var ratio = window.devicePixelRatio || 1;
    var box = stage.getBoundingClientRect();
    // The device pixels wholly inside the stage.
    var left = Math.ceil(box.left * ratio - 0.01), top = Math.ceil(box.top * ratio - 0.01);
    var areaW = Math.floor(box.right * ratio + 0.01) - left;
    var areaH = Math.floor(box.bottom * ratio + 0.01) - top;
    if (areaW <= 0 || areaH <= 0 || !canvas.width || !canvas.height) return;
    var size = screenSize(canvas.width, canvas.height, areaW, areaH);
    var x = left + Math.floor((areaW - size.w) / 2), y = top + Math.floor((areaH - size.h) / 2);
    var style = canvas.style;
    style.position = 'absolute';
    style.left = (x / ratio - box.left) + 'px';
    style.top = (y / ratio - box.top) + 'px';
    style.width = size.w / ratio + 'px';
    style.height = size.h / ratio + 'px';
    canvas.classList.toggle('sharp', size.sharp);
  }

  // Again at each change of the mode (the canvas's own size), of the space and of the ratio (a
  // zoom, a move to another display).
  new MutationObserver(placeScreen).observe(canvas, { attributes: true,
                                                      attributeFilter: ['width', 'height'] });
  if (typeof ResizeObserver === 'function') new ResizeObserver(placeScreen).observe(stage);
  window.addEventListener('resize', placeScreen);
  // The page moved or shrunk with the visual viewport (after fitView above has set it).
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', placeScreen);
    window.visualViewport.addEventListener('scroll', placeScreen);
  }
  function watchRatio() {
    if (!window.matchMedia) return;
    var now = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    now.addEventListener('change', function changed() {
      now.removeEventListener('change', changed);
      placeScreen();
      watchRatio();
    });
  }
  watchRatio();
  placeScreen();

  // --- The page's controls from the keyboard ---------------------------------------------------

  // Every key in the text field is the program's. F6, which the program has no use for, moves
  // the focus to the page's controls and back; there Tab and Shift+Tab go from one to the next,
  // and past the last (or the first) back to the screen, and the keys are the controls', not the
  // program's.
  var bar = $('bar');
  var heldByControls = {};  // codes pressed for the controls: their releases are theirs too
  function controls() {
    return Array.prototype.filter.call(bar.querySelectorAll('button, a[href]'), function (c) {
      return c.getClientRects().length > 0;
    });
  }
  function inControls(element) {
    return element instanceof Element && bar.contains(element);
  }
  window.addEventListener('keydown', function (e) {
    var f6 = e.code === 'F6' && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (!f6 && !inControls(document.activeElement)) return;
    e.stopImmediatePropagation();
    heldByControls[e.code] = true;
    var all = controls();
    if (f6) {
      e.preventDefault();
      if (e.repeat) return;
      if (inControls(document.activeElement) || !all.length) input.focus();
      else all[0].focus();
    } else if (e.code === 'Tab') {
      var at = all.indexOf(document.activeElement);
      if (e.shiftKey ? at <= 0 : at === all.length - 1) {
        e.preventDefault();
        input.focus();
      }
    }
  }, true);
  window.addEventListener('keyup', function (e) {
    if (!heldByControls[e.code]) return;
    delete heldByControls[e.code];
    e.stopImmediatePropagation();
  }, true);

  // --- The saved KWO.APP -----------------------------------------------------------------------

  // It arrives under its own name wherever the browser lets the page choose the file (a save
  // picker); elsewhere as a download, which a browser whose downloads hold one already may
  // rename, as the page says. Where the device shares files, it can also go straight to a
  // message or another app.
  var picker = typeof window.showSaveFilePicker === 'function';
  var link = $('download');
  var offered = null;  // { name, blob, file }

  function said(text) {
    $('saved').textContent = text;
    $('saved').hidden = false;
  }

  function offerFile(name, bytes) {
    var blob = new Blob([bytes], { type: 'application/octet-stream' });
    var file = null;
    try {
      file = new File([bytes], name, { type: 'text/plain' });
    } catch (e) { /* no File constructor: nothing to share */ }
    offered = { name: name, blob: blob, file: file };
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.textContent = (picker ? 'Save ' : 'Download ') + name;
    link.hidden = false;
    var shareable = false;
    try {
      shareable = !!(file && navigator.canShare && navigator.share &&
                     navigator.canShare({ files: [file] }));
    } catch (e) { /* the browser cannot tell: no share */ }
    $('share').hidden = !shareable;
    $('share').textContent = 'Share ' + name;
    link.click();
  }

  function downloaded() {
    said('Downloaded as ' + offered.name + '. Where the downloads hold one already, the ' +
         'browser may have named this one otherwise (such as "KWO (1).APP"): upload it as ' +
         offered.name + '.');
  }

  link.addEventListener('click', function (e) {
    if (!offered) return;
    if (!picker) {
      downloaded();
      return;
    }
    e.preventDefault();
    var chosen = offered;
    window.showSaveFilePicker({ suggestedName: chosen.name }).then(function (handle) {
      return handle.createWritable().then(function (writing) {
        return writing.write(chosen.blob).then(function () { return writing.close(); });
      }).then(function () {
        said(handle.name === chosen.name ? 'Saved as ' + chosen.name + '.'
             : 'Saved as ' + handle.name + ': upload it as ' + chosen.name + '.');
      });
    }).catch(function (error) {
      if (error && error.name === 'AbortError') {
        said('Not saved: the save was cancelled. "' + link.textContent + '" offers it again.');
        return;
      }
      // Refused (no click or key to answer, say): the download instead.
      picker = false;
      link.textContent = 'Download ' + chosen.name;
      link.click();
    });
  });

  $('share').addEventListener('click', function () {
    if (!offered || !offered.file) return;
    navigator.share({ files: [offered.file], title: offered.name }).then(function () {
      said('Shared ' + offered.name + '.');
    }, function (error) {
      if (!error || error.name !== 'AbortError') said('Not shared: ' + (error && error.message));
    });
  });

  // --- Offline use ---------------------------------------------------------------------------

  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(function () { /* online use only */ });
  }

  run();
})();
