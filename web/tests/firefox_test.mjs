// The page's whole journey in Firefox ESR, driven by puppeteer-core over WebDriver BiDi with the
// installed browser: the title, the intro's first frame and length, a role typed during the intro,
// the first form screen against the native runner's, answers (a character without a key of its
// own and text inserted without a key among them), the live region, F10's KWO.APP against the
// native runner's file, the farewell pixel for pixel, the controls reached from the keyboard (F6,
// Tab along them and back to the screen), the ending and "Run again" into a second run without a
// reload, and the sound notice shown exactly when the browser keeps the sound off.
//   node firefox_test.mjs SITE_FOLDER NATIVE_BUILD_FOLDER
// The browser is firefox-esr (or firefox) from PATH unless KWO_FIREFOX names one.
import assert from 'node:assert/strict';
import { assertForm, assertScreen, canvasFrom, counter, findBrowser, importDriver, kFarewellStart,
         nativeRun, pageTestArguments, readCanvasInPage, startServer } from './page_support.mjs';

const { site, screenPicture } = pageTestArguments('firefox_test.mjs');
const { default: puppeteer } = await importDriver('puppeteer-core', 'firefox');

const { ok, finish } = counter('firefox');
const { server, url } = await startServer(site);
const browser = await puppeteer.launch({
  browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
  executablePath: findBrowser('KWO_FIREFOX', ['firefox-esr', 'firefox'], 'firefox-esr'),
});

let failure = null;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The files the page offers for download, and the audio contexts it makes.
  await page.evaluateOnNewDocument(() => {
    window.kwoTest = { blobs: [], audio: [] };
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = function (blob) {
      window.kwoTest.blobs.push(blob);
      return createObjectURL.call(URL, blob);
    };
    const Context = window.AudioContext;
    window.AudioContext = function (...args) {
      const made = new Context(...args);
      window.kwoTest.audio.push(made);
      // The page suspends it while no tone sounds: whether it ever ran tells sound allowed.
      made.ran = made.state === 'running';
      made.addEventListener('statechange', () => { if (made.state === 'running') made.ran = true; });
      return made;
    };
    // Downloads stay in the page: the test reads the file from the blob it was offered as.
    HTMLAnchorElement.prototype.click = function () {};
  });

  const spoken = () => page.$eval('#screen-text', (e) => e.textContent);
  async function waitSpoken(text, timeout = 10000) {
    await page.waitForFunction((t) => document.getElementById('screen-text').textContent === t,
                               { timeout }, text).catch(async () => {
      assert.fail(`the live region reads ${JSON.stringify(await spoken())}, not ` +
                  JSON.stringify(text));
    });
  }
  async function waitCanvas(width, height, timeout = 30000) {
    await page.waitForFunction((w, h) => {
      const c = document.getElementById('screen');
      return c.width === w && c.height === h;
    }, { timeout, polling: 'raf' }, width, height);
  }
  const firstFrames = (count) => page.waitForFunction((n) => {
    const marks = performance.getEntriesByName('kwo-first-frame');
    return marks.length >= n && marks[n - 1].startTime;
  }, { timeout: 10000 }, count).then((h) => h.jsonValue());

  const script = ['clock 12:00:00.00'];
  const kScriptKey = { Enter: 'Enter', Backspace: 'Backspace', ArrowUp: 'Up',
                       ArrowDown: 'Down', F10: 'F10' };
  async function press(key) {
    await page.keyboard.press(key);
    script.push(`key ${kScriptKey[key] ?? key}`);
  }
  async function type(text) {
    await page.keyboard.type(text);
    script.push(`type ${text}`);
  }

  await page.goto(url);
  assert.equal(await page.title(), 'Kwomara Application Generator');
  const first = await firstFrames(1);
  assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [320, 200]);
  assert.ok(first < 3000, `the first frame after ${first} ms`);
  ok(`${await browser.version()}: the title, the intro's first frame after ${Math.round(first)} ms`);

  await new Promise((r) => setTimeout(r, 1000));
  await press('2');
  script.push('idle 750', 'snapshot form.png');
  await waitCanvas(640, 480);
  const introSeconds = (await page.evaluate(() => performance.now()) - first) / 1000;
  assert.ok(introSeconds >= 15.5 && introSeconds <= 17.5, `the intro lasted ${introSeconds} s`);
  ok(`the intro lasted ${introSeconds.toFixed(2)} s, then the form of the role typed during it`);

  await waitSpoken('Handle:');
  await new Promise((r) => setTimeout(r, 1500));
  const form = canvasFrom(await page.evaluate(readCanvasInPage));
  const audio = await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 1500));
    const a = window.kwoTest.audio;
    return { contexts: a.length, running: a.length > 0 && a[0].ran,
             notice: !document.getElementById('sound-off').hidden };
  });
  assert.equal(audio.contexts, 1, 'the tone\'s audio context, made at the first key');
  assert.equal(audio.notice, !audio.running, `the sound notice: ${JSON.stringify(audio)}`);
  ok(`the sound ${audio.running ? 'plays' : 'is kept off, and the page says so'}`);

  await type('Zoë');  // ë: a character without a key code of its own
  await waitSpoken('Handle: Zoë');
  await press('Enter');
  await type('Jurge');
  // Text inserted without a beforeinput (as some input tools do): taken from the field.
  await page.evaluate(() => document.execCommand('insertText', false, 'nx'));
  script.push('type nx');
  await press('Backspace');
  await waitSpoken('Real First Name: Jurgen');
  await press('ArrowUp');
  await press('ArrowDown');
  await press('Enter');
  await type('KWO, 1994');
  await waitSpoken('Affiliations: KWO, 1994');
  ok('answers typed, inserted, erased and moved between, read out in the live region');
  await press('F10');
  const native = nativeRun(screenPicture, script);
  ok(`the first form screen as the native runner's (${assertForm(form, native.form)} pixels ` +
     'alike, the rest trail)');

  await waitCanvas(640, 400, 10000);
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 });
  const offered = await page.evaluate(async () => {
    const link = document.getElementById('download');
    const blob = window.kwoTest.blobs[window.kwoTest.blobs.length - 1];
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return { name: link.download, shown: !link.hidden, bytes: btoa(String.fromCharCode(...bytes)) };
  });
  const bytes = Buffer.from(offered.bytes, 'base64');
  assert.equal(offered.name, 'KWO.APP');
  assert.ok(offered.shown, 'the download link');
  assert.ok(bytes.equals(native.kwoApp), `KWO.APP from the page:\n${bytes.toString('latin1')}\n` +
            `native:\n${native.kwoApp.toString('latin1')}`);
  ok(`F10 offers KWO.APP, ${bytes.length} bytes as the native runner writes them`);

  assertScreen(canvasFrom(await page.evaluate(readCanvasInPage)), native.screen, 'the farewell');
  assert.ok((await spoken()).startsWith(kFarewellStart));
  assert.equal(await page.$eval('#ended-text', (e) => e.textContent), 'The program has ended.');
  ok('the farewell stays, pixel for pixel, read out; the page says the program has ended');
  // The controls from the keyboard: F6 to the first, Tab along them and past the last back to
  // the screen.
  const focused = () => page.evaluate(() => document.activeElement.id);
  const reached = [];
  await page.keyboard.press('F6');
  reached.push(await focused());
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
    reached.push(await focused());
  }
  assert.deepEqual(reached, ['run-again', 'full-screen', 'download', 'input']);
  await page.keyboard.press('F6');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'input', 'Shift+Tab before the first control: the screen');
  ok('F6 reaches the controls, Tab goes along them and past the last back to the screen');

  await page.click('#run-again');
  await page.keyboard.press('Escape');  // during the intro: kept
  await firstFrames(2);
  assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [320, 200]);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 30000 });
  await waitCanvas(640, 400, 1000);
  assertScreen(canvasFrom(await page.evaluate(readCanvasInPage)),
               nativeRun(screenPicture, ['key Esc']).screen, 'the empty text screen');
  ok('"Run again": the intro once more without a reload, the Esc typed during it ends the run');
  assert.deepEqual(errors, []);
  ok('no errors on the page');
} catch (e) {
  failure = e;
} finally {
  await browser.close();
  server.kill();
}
finish(failure);
