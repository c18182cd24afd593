// The page in headless Chromium, used as a person would, through the browser's own key events,
// pastes and taps. One page runs the program four times without a reload:
//  1. the whole journey: the title, favicon and manifest, the intro's first frame and length, a
//     role typed during the intro, the first form screen against the native runner's at every
//     pixel the trail cannot touch, characters of other keyboard layouts (a dead key's among them)
//     and of an input method, a paste with a line break, Alt+Enter and the full-screen control
//     (neither reaching the program), the keys the browser must leave alone, the beeps, F10's
//     download of KWO.APP against the native runner's file, the farewell pixel for pixel, the
//     screen's text in the live region all along, and the ending with "Run again";
//  2. run again by a first touch of a desktop (the layout holds still, the tap lands), the live
//     region's farewell replaced by the intro's words, the role menu read out, Esc: the empty
//     text screen;
//  3. a role typed while the intro starts again, answers (ten keys typed fast, read out once
//     after the pause), the question before leaving (stayed), Esc in the form: "Exiting...";
//  4. a 100,000-character paste that must not stall the page, shown with what is left, stopped by
//     its control (a key typed meanwhile acts), then leaving with the answers.
// Then the page reloaded without answers (no question) and a paste ended by Esc at once; a
// phone's session at 390x844 through the key bar to the download (a composition committed before
// a key-bar key, inserted text, Backspace held, 44 px targets); a phone held sideways (the key bar
// above an on-screen keyboard, Esc as the first key with sound); pages whose program cannot load
// or whose browser lacks what it needs, no JavaScript, an update of the page (shown at the next
// load, its worker's cache replacing the old one), and last the page reloaded offline from its
// service worker.
//   node page_test.mjs SITE_FOLDER NATIVE_BUILD_FOLDER
// The browser is Chromium from PATH (chromium, chromium-browser) unless KWO_CHROMIUM names one.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertForm, assertScreen, canvasFrom, counter, findBrowser, importDriver, kFarewellStart,
         nativeRun, pageTestArguments, readCanvasInPage, startServer } from './page_support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { site, screenPicture } = pageTestArguments('page_test.mjs');
const { chromium } = await importDriver('playwright-core', 'page');

const { ok, finish } = counter('page');
const kScriptKey = { Enter: 'Enter', Backspace: 'Backspace', ArrowUp: 'Up', ArrowDown: 'Down',
                     Tab: 'Tab', F10: 'F10', Escape: 'Esc' };
const kRoleMenu = 'What do you do? 1. Crack, 2. Supply, 3. Courier';
// What the live region says during the intro: what it is, and that the role menu follows.
const kIntroSaid = /intro.*then it asks what you do: 1\. Crack, 2\. Supply, 3\. Courier/is;

// A copy of the site is served, for an update of it to be made while the page is open.
const served = mkdtempSync(join(tmpdir(), 'kwo-page-site-'));
cpSync(site, served, { recursive: true });
process.on('exit', () => rmSync(served, { recursive: true, force: true }));
const { server, url } = await startServer(served);
const browser = await chromium.launch({
  executablePath: findBrowser('KWO_CHROMIUM', ['chromium', 'chromium-browser'], 'chromium'),
  // Playwright adds --no-sandbox unless the sandbox is asked for; root cannot have it.
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

// The tones the page starts and the state of its audio then, whether the page kept the browser
// from acting on each key, and the focus leaving the text field.
function watchPage() {
  window.kwoTest = { beeps: 0, prevented: {}, blurs: 0, audioAtBeep: [] };
  // The save goes to the download here (the save picker is the shell test's).
  delete window.showSaveFilePicker;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    ++window.kwoTest.beeps;
    window.kwoTest.audioAtBeep.push(this.context.state);
    return start.apply(this, args);
  };
  // The page's audio context, to see it suspended while no tone sounds.
  const NativeAudioContext = window.AudioContext;
  window.AudioContext = class extends NativeAudioContext {
    constructor(...args) {
      super(...args);
      window.kwoTest.audio = this;
      this.ran = this.state === 'running';
      this.addEventListener('statechange', () => { if (this.state === 'running') this.ran = true; });
    }
  };
  // Each text the live region says, with its time.
  window.kwoTest.said = [];
  document.addEventListener('DOMContentLoaded', () => {
    const live = document.getElementById('screen-text');
    new MutationObserver(() => {
      window.kwoTest.said.push([performance.now(), live.textContent]);
    }).observe(live, { childList: true, characterData: true, subtree: true });
  });
  window.addEventListener('keydown', (e) => {
    setTimeout(() => { window.kwoTest.prevented[e.code] = e.defaultPrevented; });
  });
  document.addEventListener('focusout', (e) => {
    if (e.target.id === 'input') ++window.kwoTest.blurs;
  });
}

const spokenText = (page) => page.locator('#screen-text').textContent();
async function waitSpoken(page, text, timeout = 10000) {
  await page.waitForFunction((t) => document.getElementById('screen-text').textContent === t,
                             text, { timeout }).catch(async () => {
    assert.fail(`the live region reads ${JSON.stringify(await spokenText(page))}, not ` +
                JSON.stringify(text));
  });
}
const canvasSize = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  return [c.width, c.height];
});
async function waitCanvas(page, width, height, timeout = 30000) {
  await page.waitForFunction(([w, h]) => {
    const c = document.getElementById('screen');
    return c.width === w && c.height === h;
  }, [width, height], { timeout, polling: 'raf' });
}
async function firstFrame(page) {
  return page.waitForFunction(() => {
    const marks = performance.getEntriesByName('kwo-first-frame');
    return marks.length && marks[0].startTime;
  }, null, { timeout: 10000 }).then((h) => h.jsonValue());
}
// Puts text on the system clipboard the way a copy does.
async function copy(page, text) {
  await page.evaluate((t) => {
    const from = document.createElement('textarea');
    from.value = t;
    document.body.append(from);
    from.select();
    document.execCommand('copy');
    from.remove();
    document.getElementById('input').focus();
  }, text);
}
async function ending(page, text) {
  await page.locator('#ended').waitFor({ state: 'visible', timeout: 15000 });
  assert.equal(await page.locator('#ended-text').textContent(), text);
  assert.ok(await page.getByRole('button', { name: 'Run again' }).isVisible());
}
// In the page: whether the page would ask before it is left now.
function leavingAsks() {
  const leaving = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(leaving);
  return leaving.defaultPrevented;
}
function pngSize(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from('89504e470d0a1a0a', 'hex')), 'a PNG file');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

let failure = null;
try {
  const context = await browser.newContext({ acceptDownloads: true,
                                             viewport: { width: 1000, height: 700 } });
  await context.addInitScript(watchPage);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push(d));
  const cdp = await context.newCDPSession(page);

  // What the session types, for the page and, as a script, for the native runner. A character
  // of another layout comes with the physical key that types it there; a dead key first, for a
  // composed one.
  let script = ['clock 12:00:00.00'];
  async function press(key) {
    await page.keyboard.press(key);
    script.push(`key ${kScriptKey[key] ?? key}`);
  }
  async function type(text) {
    await page.keyboard.type(text);
    script.push(`type ${text}`);
  }
  async function layoutKey(text, code, { shift = false, dead = null } = {}) {
    const modifiers = shift ? 8 : 0;
    if (dead) {
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Dead', code: dead,
                                                 modifiers });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Dead', code: dead,
                                                 modifiers });
    }
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: text, code, text,
                                               unmodifiedText: text, modifiers });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: text, code, modifiers });
    script.push(`type ${text}`);
  }

  // --- The first run: the whole journey ------------------------------------------------------

  await page.goto(url);
  assert.equal(await page.title(), 'Kwomara Application Generator');
  ok('the title');

  const head = await page.evaluate(() => ({
    icon: document.querySelector('link[rel=icon]').href,
    manifest: document.querySelector('link[rel=manifest]').href,
  }));
  const icon = await page.request.get(head.icon);
  assert.equal(icon.headers()['content-type'], 'image/png');
  const iconBytes = await icon.body();
  assert.equal(pngSize(iconBytes), '32x32');
  assert.ok(iconBytes.equals(readFileSync(join(here, '..', 'icons', 'kwoapp-32.png'))));
  ok('the favicon: the program\'s icon at 32x32');
  const manifest = await (await page.request.get(head.manifest)).json();
  assert.equal(manifest.name, 'Kwomara Application Generator');
  assert.equal(manifest.display, 'standalone');
  assert.equal(new URL(manifest.start_url, head.manifest).href, url);
  const sizes = [];
  for (const i of manifest.icons) {
    const got = await page.request.get(new URL(i.src, head.manifest).href);
    assert.ok(got.ok(), `${i.src} is served`);
    assert.equal(pngSize(await got.body()), i.sizes, `${i.src} is ${i.sizes}`);
    sizes.push(i.sizes);
  }
  assert.ok(sizes.includes('192x192') && sizes.includes('512x512'), 'the icons to install with');
  ok(`the manifest: name, display, start and icons ${sizes.join(', ')}`);

  const first = await firstFrame(page);
  assert.deepEqual(await canvasSize(page), [320, 200]);
  assert.ok(first < 2000, `the first frame after ${first} ms`);
  ok(`the intro's first frame, 320x200, ${Math.round(first)} ms after the page was opened`);

  const layout = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const c = box('screen'), stage = box('stage'), legend = box('legend');
    const canvas = document.getElementById('screen');
    const live = document.getElementById('screen-text');
    return { w: c.width, h: c.height, stageW: stage.width, stageH: stage.height,
             canvasBottom: c.bottom, legendTop: legend.top, legendShown: legend.height > 0,
             keysShown: getComputedStyle(document.getElementById('keys')).display !== 'none',
             rendering: getComputedStyle(canvas).imageRendering,
             label: canvas.getAttribute('aria-label'), role: canvas.getAttribute('role'),
             live: [live.getAttribute('role'), live.getAttribute('aria-live')] };
  });
  assert.ok(Math.abs(layout.w * 3 - layout.h * 4) <= 4 &&
            // (on whole pixels: up to a pixel and a half short of its place)
            (Math.abs(layout.w - layout.stageW) < 2.5 || Math.abs(layout.h - layout.stageH) < 2.5),
            `the canvas fills its place at 4:3: ${JSON.stringify(layout)}`);
  assert.ok(layout.legendShown && layout.legendTop >= layout.canvasBottom - 0.5,
            `the legend lies below the canvas: ${JSON.stringify(layout)}`);
  assert.equal(layout.keysShown, false, 'no key bar on a desktop');
  assert.equal(layout.rendering, 'auto', 'no whole multiple of 320x200 near the size: smooth');
  assert.ok(layout.role === 'img' && layout.label.length > 0, 'the canvas is labelled');
  assert.deepEqual(layout.live, ['status', 'polite']);
  assert.match(await spokenText(page), kIntroSaid);
  ok(`the picture at 4:3 (${layout.w}x${layout.h}), smooth and labelled, the key legend ` +
     'below it, no key bar, a polite live region that says what the intro is and what follows');

  // Into the intro: a key that is no role (a beep once the prompt reads it), then the role.
  await page.waitForTimeout(2000);
  await press('x');
  await press('2');
  assert.deepEqual(await canvasSize(page), [320, 200], 'the keys went in while the intro ran');
  script.push('idle 750', 'snapshot form.png');

  await waitCanvas(page, 640, 480);
  const formShown = await page.evaluate(() => performance.now());
  const introSeconds = (formShown - first) / 1000;
  assert.ok(introSeconds >= 15.5 && introSeconds <= 17.5, `the intro lasted ${introSeconds} s`);
  ok(`the intro lasted ${introSeconds.toFixed(2)} s, then the form of the role typed during it`);
  await waitSpoken(page, 'Handle:');

  // The form once its first field has faded in.
  await page.waitForTimeout(1500);
  const form = canvasFrom(await page.evaluate(readCanvasInPage));

  await type('Zo');
  await layoutKey('ë', 'KeyE', { dead: 'BracketLeft', shift: true });  // a dead key's diaeresis
  await waitSpoken(page, 'Handle: Zoë');
  await press('Enter');
  await type('J');
  await layoutKey('ü', 'BracketLeft');  // German
  await type('rge');
  await page.keyboard.insertText('ñ');  // from an input method, without a key
  script.push('type ñ');
  await waitSpoken(page, 'Real First Name: Jürgeñ');
  await press('Enter');
  await layoutKey('£', 'Digit3', { shift: true });  // British
  await type('5 cafe');
  await press('Backspace');
  await layoutKey('é', 'Digit2');  // French
  await press('ArrowUp');
  await press('ArrowDown');
  ok('the live region reads the focused field\'s question with its answer as it is typed');

  // A paste: typed in order, its line break as Enter, what the field cannot take refused.
  await copy(page, '!\n17 years');
  await page.keyboard.press('Control+V');
  script.push('type !', 'key Enter', 'type 17 years');
  await waitSpoken(page, 'Age: 17');
  ok('Ctrl+V types the pasted text: "!", Enter, and the 2 characters Age takes of "17 years"');

  // Full screen by the window's key and by the control; the program sees neither.
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.getByRole('button', { name: 'Full screen' }).click();
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await page.getByRole('button', { name: 'Leave full screen' }).getAttribute(
    'aria-pressed'), 'true');
  await page.getByRole('button', { name: 'Leave full screen' }).click();
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'input');
  await page.waitForTimeout(100);
  assert.equal(await spokenText(page), 'Age: 17', 'the focus stayed on Age');
  ok('Alt+Enter and the control toggle full screen; the program gets no Enter, the text field ' +
     'keeps the focus');

  await press('Tab');  // no key of the form: a beep
  await page.waitForFunction(() => window.kwoTest.audioAtBeep.length === 2 &&
                                   window.kwoTest.audio.state === 'suspended', null,
                             { timeout: 5000 });
  assert.deepEqual(await page.evaluate(() => window.kwoTest.audioAtBeep), ['running', 'running'],
                   'the audio ran for each tone');
  ok('the audio runs for each tone and is suspended while none sounds');
  const download = page.waitForEvent('download', { timeout: 10000 });
  await press('F10');
  const native = nativeRun(screenPicture, script);

  const compared = assertForm(form, native.form);
  ok(`the first form screen as the native runner's (${compared} pixels alike, the rest trail)`);

  const file = await download;
  assert.equal(file.suggestedFilename(), 'KWO.APP');
  const bytes = readFileSync(await file.path());
  assert.ok(bytes.equals(native.kwoApp), `KWO.APP from the page:\n${bytes.toString('latin1')}\n` +
            `native:\n${native.kwoApp.toString('latin1')}`);
  ok(`F10 offers KWO.APP, ${bytes.length} bytes as the native runner writes them`);

  await waitCanvas(page, 640, 400, 10000);
  await ending(page, 'The program has ended.');
  assertScreen(canvasFrom(await page.evaluate(readCanvasInPage)), native.screen, 'the farewell');
  const farewellText = await spokenText(page);
  assert.ok(farewellText.startsWith(kFarewellStart + '\n') &&
            farewellText.includes('\nThank you for joining the KWO team!\n'), farewellText);
  ok('the farewell stays, every pixel as the native runner leaves it, read out in the live ' +
     'region; the page says the program has ended and offers "Run again"');

  const seen = await page.evaluate(() => window.kwoTest);
  for (const code of ['F10', 'Backspace', 'Tab', 'ArrowUp', 'Digit2', 'KeyE']) {
    assert.equal(seen.prevented[code], true, `the browser acted on ${code}`);
  }
  ok('the browser acted on none of the keys');
  assert.equal(seen.beeps, 2, 'a beep for the key that is no role and one for Tab');
  ok('two beeps: the role prompt\'s and the form\'s');
  assert.equal(await page.locator('#sound-off').isVisible(), false);
  ok('no notice of sound kept off where the browser plays it');

  // --- The second run: Esc at the role prompt ---------------------------------------------------

  // A desktop that gets a touch now: the first tap on "Run again" lands, the layout holds still.
  const downloadLink = await page.locator('#download').getAttribute('href');
  const runAgainBox = await page.locator('#run-again').boundingBox();
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  const at = { x: runAgainBox.x + runAgainBox.width / 2, y: runAgainBox.y + runAgainBox.height / 2 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  const heldBox = await page.locator('#run-again').boundingBox();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  const again = await page.evaluate(() => performance.now());
  assert.deepEqual(heldBox, runAgainBox, '"Run again" stays under the finger');
  assert.equal(await page.locator('#ended').isVisible(), false, 'the first tap ran it again');
  assert.ok(!(await spokenText(page)).startsWith(kFarewellStart), 'the farewell is no more said');
  await page.waitForFunction((re) => new RegExp(re, 'is').test(
    document.getElementById('screen-text').textContent), kIntroSaid.source, { timeout: 5000 });
  ok('a desktop touched for the first time: "Run again" holds still and the first tap lands; ' +
     'the live region drops the farewell for the new intro\'s words');
  await waitCanvas(page, 320, 200, 5000);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'input');
  await waitSpoken(page, kRoleMenu, 30000);
  const menuAfter = (await page.evaluate(() => performance.now()) - again) / 1000;
  assert.ok(menuAfter >= 15.5 && menuAfter <= 18, `the role menu after ${menuAfter} s`);
  ok(`"Run again" starts the program again without a reload: the intro (${menuAfter.toFixed(2)} ` +
     's), the role menu read out');
  await page.keyboard.press('Escape');
  await ending(page, 'The program has ended.');
  await waitCanvas(page, 640, 400, 5000);
  assertScreen(canvasFrom(await page.evaluate(readCanvasInPage)),
               nativeRun(screenPicture, ['key Esc']).screen, 'the empty text screen');
  assert.equal(await spokenText(page), '');
  assert.equal(await page.locator('#download').getAttribute('href'), downloadLink);
  assert.ok(await page.locator('#download').isVisible());
  ok('Esc at the role prompt: the empty text screen stays, the ending with "Run again", the ' +
     'first run\'s KWO.APP still offered');

  // --- The third run: answers, the question before leaving, Esc in the form ------------------

  await page.getByRole('button', { name: 'Run again' }).click();
  script = ['key 1', 'type abcdefghij', 'key Esc'];
  await page.keyboard.press('1');  // during the intro: kept
  await waitCanvas(page, 640, 480);
  await waitSpoken(page, 'Handle:');
  const typedFrom = await page.evaluate(() => window.kwoTest.said.length);
  await page.keyboard.type('abcdefghij');
  const lastKey = await page.evaluate(() => performance.now());
  await waitSpoken(page, 'Handle: abcdefghij');
  const said = await page.evaluate((n) => window.kwoTest.said.slice(n), typedFrom);
  assert.deepEqual(said.map(([, t]) => t), ['Handle: abcdefghij'],
                   'ten keys typed fast: the answer said once');
  assert.ok(said[0][0] - lastKey >= 900, `said ${said[0][0] - lastKey} ms after the last key`);
  ok(`ten keys typed fast: the live region says the answer once, ` +
     `${Math.round(said[0][0] - lastKey)} ms after the last`);
  assert.equal(await page.evaluate(leavingAsks), true, 'with answers, leaving asks');
  await page.evaluate(() => { window.kwoStayed = true; });
  const asked = page.waitForEvent('dialog');
  page.evaluate(() => location.reload()).catch(() => {});
  const question = await asked;
  assert.equal(question.type(), 'beforeunload');
  await question.dismiss();
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.kwoStayed), true, 'the page stayed');
  assert.equal(await spokenText(page), 'Handle: abcdefghij');
  ok('leaving with typed answers asks first; staying keeps the form as it was');
  await page.keyboard.press('Escape');
  await ending(page, 'The program has ended.');
  await waitSpoken(page, 'Exiting...');
  assertScreen(canvasFrom(await page.evaluate(readCanvasInPage)),
               nativeRun(screenPicture, script).screen, 'Exiting...');
  // The answers typed are gone with the program: leaving asks nothing now.
  assert.equal(await page.evaluate(leavingAsks), false, 'after the end, leaving asks nothing');
  ok('Esc in the form: "Exiting..." stays on the canvas and in the live region, the ending with ' +
     '"Run again"; leaving would ask nothing now');

  // --- The fourth run: a very long paste ---------------------------------------------------------

  await page.getByRole('button', { name: 'Run again' }).click();
  await page.keyboard.press('1');
  await waitCanvas(page, 640, 480);
  await waitSpoken(page, 'Handle:');
  const long = 'Kwomara '.repeat(12500);
  await copy(page, long);
  // The longest the page's thread is away while the paste goes in.
  await page.evaluate(() => {
    window.kwoGaps = { longest: 0, last: performance.now() };
    window.kwoGaps.timer = setInterval(() => {
      const now = performance.now();
      window.kwoGaps.longest = Math.max(window.kwoGaps.longest, now - window.kwoGaps.last);
      window.kwoGaps.last = now;
    }, 10);
  });
  await page.keyboard.press('Control+V');
  await page.waitForTimeout(1500);
  const longest = await page.evaluate(() => {
    clearInterval(window.kwoGaps.timer);
    return window.kwoGaps.longest;
  });
  assert.ok(longest < 200, `the page stalled ${longest} ms`);
  await waitSpoken(page, 'Handle: ' + long.slice(0, 29));
  ok(`a paste of ${long.length} characters: the page never away more than ` +
     `${Math.round(longest)} ms, Handle takes its first 29`);

  const toGo = async () => {
    assert.ok(await page.locator('#pasting').isVisible(), 'the paste is shown while it is typed');
    const told = await page.locator('#pasting-text').textContent();
    const count = told.match(/([\d,]+) characters to go/);
    assert.ok(count, told);
    return Number(count[1].replace(/,/g, ''));
  };
  const toGoFirst = await toGo();
  await page.waitForTimeout(600);
  const toGoLater = await toGo();
  assert.ok(toGoFirst < long.length && toGoLater < toGoFirst, `${toGoFirst}, then ${toGoLater} to go`);
  await page.keyboard.press('Enter');  // typed meanwhile: it follows the paste
  await page.getByRole('button', { name: 'Stop pasting' }).click();
  await page.locator('#pasting').waitFor({ state: 'hidden', timeout: 1000 });
  await waitSpoken(page, 'Real First Name:', 3000);
  await page.waitForTimeout(1500);
  assert.equal(await spokenText(page), 'Real First Name:', 'none of the paste after the stop');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'input');
  ok(`the paste shown with what is left (${toGoFirst}, then ${toGoLater}); "Stop pasting" drops ` +
     'the rest at once, and the key typed meanwhile acts');

  dialogs.length = 0;
  const leaving = page.waitForEvent('dialog');
  const reloaded = page.reload();
  const asked2 = await leaving;
  assert.equal(asked2.type(), 'beforeunload');
  await asked2.accept();
  await reloaded;
  await firstFrame(page);
  ok('leaving with the answers asks first, and leaves when told to');

  dialogs.length = 0;
  await page.reload();
  await firstFrame(page);
  assert.equal(dialogs.length, 0, 'no question before any answer');
  ok('a reload before any answer (and after the end) asks nothing');

  await page.keyboard.press('1');
  await waitSpoken(page, 'Handle:', 30000);
  await copy(page, long);
  await page.keyboard.press('Control+V');
  await page.locator('#pasting').waitFor({ state: 'visible', timeout: 2000 });
  const escaped = Date.now();
  await page.keyboard.press('Escape');
  await ending(page, 'The program has ended.');
  const escSeconds = (Date.now() - escaped) / 1000;
  await waitSpoken(page, 'Exiting...');
  assert.ok(escSeconds < 3, `the program ended ${escSeconds} s after Esc`);
  assert.equal(await page.locator('#pasting').isVisible(), false);
  ok(`Esc during a paste of ${long.length} characters: the rest dropped, "Exiting..." ` +
     `${escSeconds.toFixed(2)} s later`);
  assert.deepEqual(errors, []);
  ok('no errors on the page');

  // --- A phone: the key bar, taps, the on-screen keyboard's text -------------------------------

  const phone = await browser.newContext({ acceptDownloads: true, viewport: { width: 390, height: 844 },
                                           isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.addInitScript(watchPage);
  const touch = await phone.newPage();
  touch.on('pageerror', (e) => errors.push(e.message));
  await touch.goto(url);
  await firstFrame(touch);
  const bar = {};
  for (const [code, name] of [['Escape', 'Esc'], ['ArrowUp', 'Up arrow'],
                              ['ArrowDown', 'Down arrow'], ['Enter', 'Enter'],
                              ['Backspace', 'Backspace'], ['F10', 'F10: save']]) {
    bar[code] = touch.getByRole('button', { name, exact: true });
    assert.ok(await bar[code].isVisible(), `the key bar's ${name}`);
  }
  const phoneLayout = await touch.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const keys = document.getElementById('keys').getBoundingClientRect();
    return { w: c.width, bottom: c.bottom, keysTop: keys.top, keysBottom: keys.bottom };
  });
  assert.ok(Math.abs(phoneLayout.w - 390) < 1 && phoneLayout.keysTop >= phoneLayout.bottom - 0.5 &&
            phoneLayout.keysBottom < 844 / 2, `the key bar under the canvas, in the upper half ` +
            `above an on-screen keyboard: ${JSON.stringify(phoneLayout)}`);
  const small = await touch.evaluate(() => [...document.querySelectorAll('#keys button')]
    .map((b) => b.getBoundingClientRect()).filter((r) => r.width < 44 || r.height < 44).length);
  assert.equal(small, 0, 'key bar buttons of 44x44 px at least');
  assert.equal(await touch.evaluate(() => getComputedStyle(document.getElementById('input'))
    .fontSize), '16px', 'the text field at 16 px: no zoom when it takes the focus');
  ok('a touch screen shows the key bar (Esc, Up, Down, Enter, Backspace, F10, by name, 44x44 ' +
     'px at least) under the canvas');
  await touch.tap('#screen');
  assert.equal(await touch.evaluate(() => document.activeElement.id), 'input');
  assert.equal(await touch.evaluate(() => window.kwoTest.blurs), 0);
  ok('a tap on the canvas leaves the focus in the text field');

  script = ['clock 12:00:00.00'];
  const touchCdp = await phone.newCDPSession(touch);
  async function tapKey(code) {
    await bar[code].tap();
    script.push(`key ${kScriptKey[code]}`);
  }
  async function keyboardText(text) {  // the on-screen keyboard's text, without key codes
    await touch.keyboard.insertText(text);
    script.push(`type ${text}`);
  }
  await keyboardText('3');
  await waitCanvas(touch, 640, 480);
  // A word still being composed when the key bar's Enter is tapped: it lands where it was typed.
  await touchCdp.send('Input.imeSetComposition', { text: 'Ann', selectionStart: 3,
                                                   selectionEnd: 3 });
  script.push('type Ann');
  await tapKey('Enter');
  // Text inserted without a beforeinput.
  await touch.evaluate(() => document.execCommand('insertText', false, 'Leex'));
  script.push('type Leex');
  await tapKey('Backspace');
  await waitSpoken(touch, 'Real First Name: Lee');
  await tapKey('ArrowUp');
  await waitSpoken(touch, 'Handle: Ann');
  ok('a word in composition is committed into its field before the key bar\'s Enter acts; text ' +
     'inserted without a beforeinput is typed');
  await tapKey('ArrowDown');
  await tapKey('ArrowDown');
  // Backspace held for a second: it repeats as a keyboard's does, and stops when let go.
  const affiliation = 'KWO'.padEnd(29, 'x');
  await keyboardText(affiliation);
  await waitSpoken(touch, `Affiliations: ${affiliation}`);
  const backspace = await bar.Backspace.boundingBox();
  const finger = [{ x: backspace.x + backspace.width / 2, y: backspace.y + backspace.height / 2 }];
  await touchCdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: finger });
  await touch.waitForTimeout(1000);
  await touchCdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await touch.waitForTimeout(1500);
  const left = (await spokenText(touch)).replace(/^Affiliations:? ?/, '');
  await touch.waitForTimeout(500);
  assert.equal(await spokenText(touch), `Affiliations:${left ? ' ' + left : ''}`, 'let go, it stops');
  const erased = affiliation.length - left.length;
  assert.ok(affiliation.startsWith(left) && erased >= 10 && erased <= 24,
            `held 1 s, Backspace erased ${erased}`);
  for (let i = 0; i < erased; ++i) script.push('key Backspace');
  ok(`Backspace held for a second on the key bar erases ${erased} characters and stops when let go`);
  assert.equal(await touch.evaluate(() => document.activeElement.id), 'input');
  const phoneDownload = touch.waitForEvent('download', { timeout: 10000 });
  await tapKey('F10');
  const phoneNative = nativeRun(screenPicture, script);
  const phoneFile = await phoneDownload;
  const phoneBytes = readFileSync(await phoneFile.path());
  assert.ok(phoneBytes.equals(phoneNative.kwoApp), `KWO.APP from the phone:\n` +
            `${phoneBytes.toString('latin1')}\nnative:\n${phoneNative.kwoApp.toString('latin1')}`);
  await ending(touch, 'The program has ended.');
  const targets = await touch.evaluate(() => ['run-again', 'download'].map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [id, r.width >= 44 && r.height >= 44];
  }));
  assert.deepEqual(targets, [['run-again', true], ['download', true]], 'targets of 44x44 px');
  ok(`a phone's session through the key bar and the on-screen keyboard: KWO.APP downloaded, ` +
     `${phoneBytes.length} bytes as the native runner writes them; "Run again" and the download ` +
     'link 44x44 px at least');
  await phone.close();

  // --- A phone held sideways: the on-screen keyboard, sound unlocked by the first activation ----

  const sideways = await browser.newContext({ viewport: { width: 844, height: 390 },
                                              isMobile: true, hasTouch: true });
  await sideways.addInitScript(watchPage);
  // The visual viewport as an on-screen keyboard leaves it, under the test's control.
  await sideways.addInitScript(() => {
    const view = new EventTarget();
    // The layout viewport's size until a keyboard shrinks it.
    Object.assign(view, { keyboard: 0, offsetTop: 0, offsetLeft: 0, scale: 1 });
    Object.defineProperty(view, 'width', { get: () => innerWidth });
    Object.defineProperty(view, 'height', { get: () => innerHeight - view.keyboard });
    Object.defineProperty(window, 'visualViewport', { get: () => view });
  });
  const held = await sideways.newPage();
  held.on('pageerror', (e) => errors.push(e.message));
  await held.goto(url);
  await held.waitForTimeout(1000);
  // Esc first, which Chromium counts as no activation: no sound yet, and no word of it. (Before
  // anything is evaluated in the page: the driver's evaluations count as the user's activation.)
  await held.keyboard.press('Escape');
  await held.waitForTimeout(1500);
  assert.equal(await held.locator('#sound-off').isVisible(), false, 'no notice after Esc');
  assert.equal(await held.evaluate(() => !!window.kwoTest.audio?.ran), false);
  await held.tap('#screen');
  await held.waitForFunction(() => window.kwoTest.audio?.ran, null, { timeout: 3000 });
  await held.waitForTimeout(1200);
  assert.equal(await held.locator('#sound-off').isVisible(), false, 'no notice once it runs');
  ok('Esc as the first key: the sound waits without a notice; the first tap unlocks it');
  await firstFrame(held);
  const keysBottom = () => held.evaluate(() => document.getElementById('keys')
    .getBoundingClientRect().bottom);
  assert.ok(await keysBottom() <= 390, 'the key bar on the screen');
  await held.evaluate(() => {
    window.visualViewport.keyboard = 190;
    window.visualViewport.dispatchEvent(new Event('resize'));
  });
  const shrunk = await keysBottom();
  assert.ok(shrunk <= 200, `the key bar above the keyboard: its bottom at ${shrunk}`);
  ok(`a phone held sideways: the key bar moves above an on-screen keyboard (bottom at ` +
     `${Math.round(shrunk)} px of the 200 left)`);

  await sideways.close();

  // --- Pages that cannot run the program ------------------------------------------------------

  // Its service worker would fetch the files the test keeps from the page.
  const broken = await browser.newContext({ serviceWorkers: 'block' });
  for (const [what, prepare, says] of [
    ['a missing kwoapp.wasm', (p) => p.route('**/kwoapp.wasm', (r) => r.fulfill({ status: 404 })),
     'could not be loaded (kwoapp.wasm: 404'],
    ['a missing kwoapp.js', (p) => p.route('**/kwoapp.js', (r) => r.fulfill({ status: 404 })),
     'could not be loaded (kwoapp.js did not load)'],
    ['a browser without WebAssembly',
     (p) => p.addInitScript(() => { delete window.WebAssembly; }), 'it lacks WebAssembly'],
  ]) {
    const p = await broken.newPage();
    await prepare(p);
    await p.goto(url);
    const message = p.locator('#message');
    await message.waitFor({ state: 'visible', timeout: 10000 });
    assert.ok((await message.textContent()).includes(says), `${what}: ${await message.textContent()}`);
    assert.equal(await message.getAttribute('role'), 'alert');
    await p.close();
  }
  await broken.close();
  ok('a missing kwoapp.wasm or kwoapp.js, or a browser without WebAssembly: a visible message');
  const noScript = await browser.newContext({ javaScriptEnabled: false });
  const plain = await noScript.newPage();
  await plain.goto(url);
  assert.ok((await plain.locator('#noscript').textContent()).includes('JavaScript'));
  assert.ok(await plain.locator('#noscript').isVisible());
  await noScript.close();
  ok('without JavaScript the page says it needs it');

  // --- Offline, from the service worker ------------------------------------------------------

  const worker = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return { controlled: navigator.serviceWorker.controller !== null,
             caches: (await caches.keys()).filter((k) => k.startsWith('kwoapp-')) };
  });
  assert.ok(worker.controlled, 'the service worker serves the page');
  assert.equal(worker.caches.length, 1, `one cache, this build's: ${worker.caches}`);

  // An update: a changed page, and the new build's worker with its own cache.
  const next = `${worker.caches[0]}-next`;
  const workerFile = join(served, 'sw.js');
  writeFileSync(workerFile, readFileSync(workerFile, 'utf8').replace(`'${worker.caches[0]}'`,
                                                                     `'${next}'`));
  const indexFile = join(served, 'index.html');
  writeFileSync(indexFile, readFileSync(indexFile, 'utf8').replace(
    '<title>', '<meta name="kwo-build" content="next">\n<title>'));
  const isNext = () => page.evaluate(() => document.querySelector('meta[name=kwo-build]') !== null);
  await page.reload();
  await firstFrame(page);
  assert.ok(await isNext(), 'the updated page at the first load after the update');
  const kept = await page.evaluate(async (name) => {
    for (let i = 0; i < 100; ++i) {
      const names = (await caches.keys()).filter((k) => k.startsWith('kwoapp-'));
      if (names.length === 1 && names[0] === name) return names;
      await new Promise((r) => setTimeout(r, 100));
    }
    return caches.keys();
  }, next);
  assert.deepEqual(kept, [next]);
  ok('an updated page shows at the next load; the new build\'s worker replaces the old cache');

  server.kill();
  await new Promise((r) => server.once('exit', r));
  await page.reload();
  await firstFrame(page);
  assert.equal(await page.title(), 'Kwomara Application Generator');
  assert.ok(await isNext(), 'offline, the updated page');
  assert.equal(await page.locator('#message').isVisible(), false);
  await page.keyboard.press('3');
  await waitSpoken(page, 'Handle:', 30000);
  ok(`offline, the page comes from its service worker's cache (${next}) and runs`);
  assert.deepEqual(errors, []);
} catch (e) {
  failure = e;
} finally {
  await browser.close();
  server.kill();
}
finish(failure);
