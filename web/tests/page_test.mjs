// The page in headless Chromium, typed into through the browser's own key events as a person
// would: the title and the canvas, the intro's first frame and its length, a role typed during the
// intro, the first form screen against the native runner's at every pixel the trail cannot touch,
// characters of other keyboard layouts (a dead key's composition among them) and of an input
// method, the keys the browser must leave alone, the beeps, F10's download of KWO.APP against the
// native runner's file for the same keys, and the farewell on the canvas pixel for pixel.
//   node page_test.mjs SITE_FOLDER NATIVE_BUILD_FOLDER
// The browser is Chromium from PATH (chromium, chromium-browser) unless KWO_CHROMIUM names one.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readPalettePng } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [siteArg, nativeArg] = process.argv.slice(2);
if (!siteArg || !nativeArg) {
  console.error('usage: node page_test.mjs SITE_FOLDER NATIVE_BUILD_FOLDER');
  process.exit(2);
}
const site = resolve(siteArg);
const screenPicture = join(resolve(nativeArg), 'tools', 'kwo_screen_picture');
if (!existsSync(screenPicture)) {
  console.error(`page test: no ${screenPicture}: build the native program first`);
  process.exit(1);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error(`page test: playwright-core is missing: run npm ci in ${here}`);
  process.exit(1);
}

function findChromium() {
  if (process.env.KWO_CHROMIUM) return process.env.KWO_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('no Chromium on PATH (Debian: apt-get install chromium), nor KWO_CHROMIUM');
}

let passed = 0;
function ok(what) {
  ++passed;
  console.log(`ok ${passed} - ${what}`);
}

// --- What the session types, for the page and, as a script, for the native runner ----------

const script = ['clock 12:00:00.00'];
const kScriptKey = { Enter: 'Enter', Backspace: 'Backspace', ArrowUp: 'Up', ArrowDown: 'Down',
                     Tab: 'Tab', F10: 'F10' };

// --- The native runner's account of the same keys ---------------------------------------------

function readPpm(bytes) {
  const header = bytes.toString('latin1', 0, 32).match(/^P6\n(\d+) (\d+)\n255\n/);
  assert.ok(header, 'a binary PPM picture');
  const width = Number(header[1]), height = Number(header[2]);
  return { width, height, rgb: bytes.subarray(header[0].length) };
}

function nativeRun(lines) {
  const dir = mkdtempSync(join(tmpdir(), 'kwo-page-native-'));
  writeFileSync(join(dir, 'script.txt'), lines.join('\n') + '\n');
  const run = spawnSync(screenPicture, ['script.txt', 'screen.ppm'], { cwd: dir });
  assert.equal(run.status, 0, `the native runner ends the session well: ${run.stderr}`);
  const result = {
    kwoApp: readFileSync(join(dir, 'KWO.APP')),
    form: readPalettePng(readFileSync(join(dir, 'form.png'))),
    screen: readPpm(readFileSync(join(dir, 'screen.ppm'))),
  };
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// --- The page -------------------------------------------------------------------------------

function startServer() {
  return new Promise((resolvePromise, reject) => {
    const server = spawn('python3', [join(here, '..', 'serve.py'), site, '0'],
                         { stdio: ['ignore', 'pipe', 'ignore'] });
    let seen = '';
    server.stdout.on('data', (d) => {
      seen += d;
      const line = seen.match(/^(http:\/\/127\.0\.0\.1:\d+\/)\n/);
      if (line) resolvePromise({ server, url: line[1] });
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

async function canvasPixels(page) {
  const [width, height, data] = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    }
    return [c.width, c.height, btoa(s)];
  });
  return { width, height, rgba: Buffer.from(data, 'base64') };
}

const { server, url } = await startServer();
// The server goes with this process, however it ends.
process.on('exit', () => server.kill());
const browser = await chromium.launch({
  executablePath: findChromium(),
  // Playwright adds --no-sandbox unless the sandbox is asked for; root cannot have it.
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
let failure = null;
try {
  const context = await browser.newContext({ acceptDownloads: true,
                                             viewport: { width: 1000, height: 700 } });
  // The tones the page starts, and whether the page kept the browser from acting on each key.
  await context.addInitScript(() => {
    window.kwoTest = { beeps: 0, prevented: {}, audioAtBeep: [] };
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
        window.kwoAudio = this;
      }
    };
    window.addEventListener('keydown', (e) => {
      setTimeout(() => { window.kwoTest.prevented[e.code] = e.defaultPrevented; });
    });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const cdp = await context.newCDPSession(page);

  // Keys as the browser gets them from a keyboard. A character of another layout comes with
  // the physical key that types it there; a dead key first, for a composed one.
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

  await page.goto(url);
  assert.equal(await page.title(), 'Kwomara Application Generator');
  ok('the title');

  const firstFrame = await page.waitForFunction(() => {
    const mark = performance.getEntriesByName('kwo-first-frame')[0];
    return mark && mark.startTime;
  }, null, { timeout: 10000 }).then((h) => h.jsonValue());
  const intro = await canvasPixels(page);
  assert.deepEqual([intro.width, intro.height], [320, 200]);
  assert.ok(firstFrame < 2000, `the first frame after ${firstFrame} ms`);
  ok(`the intro's first frame, 320x200, ${Math.round(firstFrame)} ms after the page was opened`);

  const layout = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { w: r.width, h: r.height, rendering: getComputedStyle(c).imageRendering };
  });
  assert.ok(Math.abs(layout.w * 3 - layout.h * 4) <= 4 && (layout.w === 1000 || layout.h === 700),
            `the canvas fills the window at 4:3: ${layout.w}x${layout.h}`);
  assert.equal(layout.rendering, 'pixelated');
  ok(`the picture fills the window at 4:3 (${layout.w}x${layout.h}), pixelated`);

  // Into the intro: a key that is no role (a beep once the prompt reads it), then the role.
  await page.waitForTimeout(2000);
  await press('x');
  await press('2');
  const stillIntro = await page.evaluate(() => document.getElementById('screen').width);
  assert.equal(stillIntro, 320, 'the keys went in while the intro ran');
  script.push('idle 750', 'snapshot form.png');

  const formShown = await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    return c.width === 640 && c.height === 480 && performance.now();
  }, null, { timeout: 30000, polling: 'raf' }).then((h) => h.jsonValue());
  const introSeconds = (formShown - firstFrame) / 1000;
  assert.ok(introSeconds >= 15.5 && introSeconds <= 17.5, `the intro lasted ${introSeconds} s`);
  ok(`the intro lasted ${introSeconds.toFixed(2)} s, then the form of the role typed during it`);

  // The form once its first field has faded in. The trail draws only on the background, in
  // attributes 1, 2, 4 and 5, and takes its course from the time of day: those pixels may differ.
  await page.waitForTimeout(1500);
  const form = await canvasPixels(page);

  // The rest of the session.
  await type('Zo');
  await layoutKey('ë', 'KeyE', { dead: 'BracketLeft', shift: true });  // a dead key's diaeresis
  await press('Enter');
  await type('J');
  await layoutKey('ü', 'BracketLeft');  // German
  await type('rge');
  await page.keyboard.insertText('ñ');  // from an input method, without a key
  script.push('type ñ');
  await press('Enter');
  await layoutKey('£', 'Digit3', { shift: true });  // British
  await type('5 cafe');
  await press('Backspace');
  await layoutKey('é', 'Digit2');  // French
  await press('ArrowUp');
  await press('ArrowDown');
  await press('Tab');  // no key of the form: a beep
  const download = page.waitForEvent('download', { timeout: 10000 });
  await press('F10');
  const native = nativeRun(script);

  assert.deepEqual([form.width, form.height], [native.form.width, native.form.height]);
  const colour = (i) => native.form.palette.subarray(i * 3, i * 3 + 3);
  const trailColours = new Set([0, 1, 2, 4, 5].map((i) => colour(i).toString('hex')));
  let compared = 0;
  for (let p = 0; p < form.width * form.height; ++p) {
    const shown = form.rgba.subarray(p * 4, p * 4 + 3);
    const expected = colour(native.form.pixels[p]);
    if (shown.equals(expected)) { ++compared; continue; }
    const trail = trailColours.has(shown.toString('hex')) && trailColours.has(expected.toString('hex'));
    assert.ok(trail, `form pixel (${p % form.width}, ${Math.floor(p / form.width)}) shows ` +
              `${shown.toString('hex')}, the native runner ${expected.toString('hex')}`);
  }
  ok(`the first form screen as the native runner's (${compared} pixels alike, the rest trail)`);

  const file = await download;
  assert.equal(file.suggestedFilename(), 'KWO.APP');
  const bytes = readFileSync(await file.path());
  assert.ok(bytes.equals(native.kwoApp),
            `KWO.APP from the page:\n${bytes.toString('latin1')}\nnative:\n${native.kwoApp.toString('latin1')}`);
  ok(`F10 offers KWO.APP, ${bytes.length} bytes as the native runner writes them`);

  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    return c.width === 640 && c.height === 400;
  }, null, { timeout: 10000 });
  await page.waitForTimeout(200);
  const farewell = await canvasPixels(page);
  assert.deepEqual([farewell.width, farewell.height], [native.screen.width, native.screen.height]);
  for (let p = 0; p < farewell.width * farewell.height; ++p) {
    const shown = farewell.rgba.subarray(p * 4, p * 4 + 3);
    assert.ok(shown.equals(native.screen.rgb.subarray(p * 3, p * 3 + 3)),
              `farewell pixel (${p % 640}, ${Math.floor(p / 640)}) differs`);
  }
  ok('the farewell in the text mode, every pixel as the native runner leaves the screen');

  const seen = await page.evaluate(() => window.kwoTest);
  for (const code of ['F10', 'Backspace', 'Tab', 'ArrowUp', 'Digit2', 'KeyE']) {
    assert.equal(seen.prevented[code], true, `the browser acted on ${code}`);
  }
  ok('the browser acted on none of the keys');
  assert.equal(seen.beeps, 2, 'a beep for the key that is no role and one for Tab');
  ok('two beeps: the role prompt\'s and the form\'s');
  assert.deepEqual(seen.audioAtBeep, ['running', 'running'], 'the audio ran for each tone');
  await page.waitForFunction(() => window.kwoAudio?.state === 'suspended', null, { timeout: 5000 });
  ok('the audio ran for each tone and is suspended while none sounds');
  assert.deepEqual(errors, []);
  ok('no errors on the page');
} catch (e) {
  failure = e;
} finally {
  await browser.close();
  server.kill();
}
if (failure) {
  console.error(`not ok - ${failure.message}`);
  console.log(`page: ${passed} passed, 1 failed`);
  process.exit(1);
}
console.log(`page: ${passed} passed, 0 failed`);
