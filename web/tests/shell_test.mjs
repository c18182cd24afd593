// The page around the program in headless Chromium: the waits it shows (loading from the first
// moment, a stalled load, a damaged program, no JavaScript), the screen's size by the window's
// rule at several sizes and pixel ratios, the way to the controls from the keyboard, the saved
// KWO.APP (a save picker, two saves in one page, a share, a download and what it says),
// axe-core at the menu, the form and the ending on a desktop and a phone, and the server's
// compressed copies.
//   node shell_test.mjs SITE_FOLDER NATIVE_BUILD_FOLDER
// The browser is Chromium from PATH (chromium, chromium-browser) unless KWO_CHROMIUM names one.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { get } from 'node:http';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { readColourPng } from './png.mjs';
import { counter, findBrowser, importDriver, nativeRun, pageTestArguments,
         startServer } from './page_support.mjs';

const { site, screenPicture } = pageTestArguments('shell_test.mjs');
const { chromium } = await importDriver('playwright-core', 'shell');
await importDriver('axe-core', 'shell');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                               'utf8');

const { ok, finish } = counter('shell');
const kRoleMenu = 'What do you do? 1. Crack, 2. Supply, 3. Courier';
const { server, url } = await startServer(site);
const browser = await chromium.launch({
  executablePath: findBrowser('KWO_CHROMIUM', ['chromium', 'chromium-browser'], 'chromium'),
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

async function waitSpoken(page, text, timeout = 30000) {
  await page.waitForFunction((t) => document.getElementById('screen-text').textContent === t,
                             text, { timeout });
}
async function waitCanvas(page, width, height, timeout = 30000) {
  await page.waitForFunction(([w, h]) => {
    const c = document.getElementById('screen');
    return c.width === w && c.height === h;
  }, [width, height], { timeout });
}
// axe-core's findings on the page as it is now, every rule on (the best practices among them).
async function assertAxeClean(page, where) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) {
    await page.addScriptTag({ content: axeSource });
  }
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ` +
                                        v.nodes.map((n) => n.target.join(' ')).join(', '));
  });
  assert.deepEqual(found, [], `axe-core at ${where}`);
}
const visibleControls = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('button, a')).filter((c) => c.getClientRects().length > 0)
    .map((c) => c.textContent));

// Stand-ins for what headless Chromium cannot show: the save picker (it records what it was
// asked and what was written) and, where a test asks for it, a device that shares files.
function standIns(share) {
  window.kwoTest = { picked: [], shared: [] };
  window.showSaveFilePicker = async (options) => {
    const chunks = [];
    window.kwoTest.picked.push({ suggestedName: options && options.suggestedName, chunks });
    return {
      name: options.suggestedName,
      createWritable: async () => ({
        write: async (blob) => {
          chunks.push(...new Uint8Array(await blob.arrayBuffer()));
        },
        close: async () => {},
      }),
    };
  };
  if (share) {
    navigator.canShare = (data) => !!(data && data.files && data.files.length);
    navigator.share = async (data) => {
      const f = data.files[0];
      window.kwoTest.shared.push({ name: f.name, bytes: [...new Uint8Array(await f.arrayBuffer())] });
    };
  } else {
    delete window.showSaveFilePicker;
  }
}

// A file from the server as it is sent: its status, headers and body.
function fetchRaw(address, headers) {
  return new Promise((resolvePromise, reject) => {
    get(address, { headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolvePromise({ status: response.statusCode,
                                                headers: response.headers,
                                                body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

let failure = null;
try {
  // --- The server: each text and program file compressed for a client that takes it ----------

  for (const [path, file, type] of [['', 'index.html', 'text/html'],
                                    ['kwoapp.wasm', 'kwoapp.wasm', 'application/wasm'],
                                    ['shell.js', 'shell.js', 'text/javascript']]) {
    const plain = readFileSync(join(site, file));
    const packed = await fetchRaw(url + path, { 'Accept-Encoding': 'br, gzip, deflate' });
    assert.equal(packed.status, 200);
    assert.equal(packed.headers['content-encoding'], 'gzip', file);
    assert.equal(packed.headers.vary, 'Accept-Encoding', file);
    assert.equal(packed.headers['content-type'], type, file);
    assert.ok(packed.body.length < plain.length * 0.6, `${file} compressed`);
    assert.ok(gunzipSync(packed.body).equals(plain), `${file} unpacks to itself`);
    for (const refused of [{}, { 'Accept-Encoding': 'gzip;q=0, identity' }]) {
      const sent = await fetchRaw(url + path, refused);
      assert.equal(sent.headers['content-encoding'], undefined, `${file}, ${JSON.stringify(refused)}`);
      assert.equal(sent.headers.vary, 'Accept-Encoding');
      assert.ok(sent.body.equals(plain));
    }
  }
  ok('the server sends index.html, kwoapp.wasm and shell.js gzip-compressed to a client that ' +
     'takes it (Vary: Accept-Encoding), the files themselves to one that does not');
  const manifest = JSON.parse((await fetchRaw(url + 'manifest.webmanifest', {})).body);
  const maskable = manifest.icons.filter((i) => (i.purpose || '').split(' ').includes('maskable'));
  assert.equal(maskable.length, 1, 'a maskable icon');
  const maskableIcon = await fetchRaw(new URL(maskable[0].src, url).href, {});
  assert.equal(maskableIcon.headers['content-type'], 'image/png');
  assert.equal(`${maskableIcon.body.readUInt32BE(16)}x${maskableIcon.body.readUInt32BE(20)}`,
               maskable[0].sizes);
  ok(`the manifest names a maskable icon, served at its size (${maskable[0].sizes})`);
  // --- Waits ------------------------------------------------------------------------------------

  const broken = await browser.newContext({ serviceWorkers: 'block' });
  {
    // Before any script: the page itself says it is loading, and offers no control yet.
    const p = await broken.newPage();
    await p.route('**/shell.js', () => {});  // never answered
    await p.goto(url, { waitUntil: 'commit' });
    await p.locator('#loading').waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await p.locator('#loading').textContent(), /Loading/);
    assert.deepEqual(await visibleControls(p), []);
    await p.close();
    ok('before any script the page shows that it is loading, and no control');
  }
  {
    // A kwoapp.wasm that never arrives: the wait is shown, then after 15 s without progress a
    // message with a control to load again.
    const p = await broken.newPage();
    await p.clock.install();
    await p.route('**/kwoapp.wasm', () => {});
    await p.goto(url);
    await p.clock.runFor(14000);
    assert.ok(await p.locator('#loading').isVisible());
    assert.equal(await p.locator('#message').isVisible(), false, 'no message after 14 s');
    await p.clock.runFor(2000);
    await p.locator('#message').waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await p.locator('#message').textContent(), /nothing of it has arrived for 15 s/);
    assert.equal(await p.locator('#loading').isVisible(), false);
    assert.ok(await p.getByRole('button', { name: 'Load again' }).isVisible());
    await p.close();
    ok('a kwoapp.wasm that never arrives: loading shown, after 15 s a message with "Load again"');
  }
  // A damaged module: bytes that are no WebAssembly, and a WebAssembly module that is not the
  // program (it compiles, but the program's start finds none of its parts).
  const wasm = readFileSync(join(site, 'kwoapp.wasm'));
  const garbled = Buffer.from(wasm);
  garbled.fill(0x5a, 1000, 2000);
  for (const [what, body] of [
    ['an error page in its place', Buffer.from('<!DOCTYPE html><title>Not here</title>')],
    ['bytes garbled', garbled],
    ['an empty module', Buffer.from('0061736d01000000', 'hex')],
  ]) {
    const p = await broken.newPage();
    await p.route('**/kwoapp.wasm', (r) => r.fulfill({ status: 200, body,
                                                      contentType: 'application/wasm' }));
    await p.goto(url);
    const message = p.locator('#message');
    await message.waitFor({ state: 'visible', timeout: 10000 });
    const text = await message.textContent();
    assert.match(text, /kwoapp\.wasm arrived damaged/, `${what}: ${text}`);
    assert.doesNotMatch(text, /connection|undefined|Cannot read/, `${what}: ${text}`);
    assert.equal(await p.locator('#loading').isVisible(), false);
    await p.close();
  }
  await broken.close();
  ok('a damaged kwoapp.wasm (not WebAssembly, garbled, another module): a plain message that ' +
     'blames no connection');

  const noScript = await browser.newContext({ javaScriptEnabled: false });
  {
    const p = await noScript.newPage();
    await p.goto(url);
    assert.ok(await p.locator('#noscript').isVisible());
    assert.deepEqual(await visibleControls(p), []);
    assert.equal(await p.locator('#loading').isVisible(), false);
    assert.equal(await p.locator('#legend').isVisible(), false);
    const box = await p.locator('#noscript').boundingBox();
    assert.ok(box.y < 100, `the message at the top of the page: ${JSON.stringify(box)}`);
    await p.close();
  }
  await noScript.close();
  ok('without JavaScript: the message at the top, no control, no loading, no legend');

  // --- The desktop: sizes, keyboard reach, saves, axe ---------------------------------------

  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.addInitScript(standIns, true);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const cdp = await context.newCDPSession(page);
  await page.goto(url);
  await page.locator('#loading').waitFor({ state: 'hidden', timeout: 10000 });
  ok('the loading indicator goes with the first frame');

  // The screen's drawn size in device pixels and its rendering, at a size and ratio.
  async function drawnAt([width, height, ratio]) {
    await cdp.send('Emulation.setDeviceMetricsOverride',
                   { width, height, deviceScaleFactor: ratio, mobile: false });
    await page.waitForFunction((r) => window.devicePixelRatio === r, ratio);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    return page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = window.devicePixelRatio;
      const b = c.getBoundingClientRect(), s = document.getElementById('stage')
        .getBoundingClientRect();
      return { x: b.left * d, y: b.top * d, w: b.width * d, h: b.height * d,
               stageW: s.width * d, stageH: s.height * d,
               rendering: getComputedStyle(c).imageRendering };
    });
  }
  const whole = (v) => Math.abs(v - Math.round(v)) < 0.02;
  // The screen as the display shows it, in display pixels: sharp, each of the canvas's pixels is a
  // block of one colour; smooth, colours between two of the screen's own appear.
  // The whole view is taken and the screen cut out of it in device pixels: a clip in CSS pixels
  // would be resampled where the screen's CSS size is fractional (1280 device pixels at 1.5).
  async function shownPixels(got) {
    const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
    const view = readColourPng(Buffer.from(data, 'base64'));
    const [x0, y0] = [Math.round(got.x), Math.round(got.y)];
    const [width, height] = [Math.round(got.w), Math.round(got.h)];
    assert.ok(x0 + width <= view.width && y0 + height <= view.height,
              `the screen lies in the view: ${JSON.stringify(got)}, ${view.width}x${view.height}`);
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y) {
      const from = ((y0 + y) * view.width + x0) * 3;
      view.rgb.copy(rgb, y * width * 3, from, from + width * 3);
    }
    return { width, height, rgb };
  }
  // The screen's outermost pixels are left out: where its place is no whole number of Chromium's
  // layout units (1/64 of a CSS pixel; 1280 device pixels at a ratio of 1.5 are 853.33 CSS
  // pixels), the border blends with what lies beside it.
  function blocksOfOneColour(shot, factorX, factorY) {
    let edges = 0;  // blocks whose colour differs from their left neighbour's: real detail
    for (let by = factorY; by < shot.height - factorY; by += factorY) {
      for (let bx = factorX; bx < shot.width - factorX; bx += factorX) {
        const first = shot.rgb.subarray((by * shot.width + bx) * 3, (by * shot.width + bx) * 3 + 3);
        for (let y = by; y < by + factorY; ++y) {
          for (let x = bx; x < bx + factorX; ++x) {
            const p = (y * shot.width + x) * 3;
            assert.ok(shot.rgb.subarray(p, p + 3).equals(first),
                      `the block at (${bx}, ${by}) is not of one colour at (${x}, ${y})`);
          }
        }
        if (bx > factorX) {
          const left = (by * shot.width + bx - 1) * 3;
          if (!shot.rgb.subarray(left, left + 3).equals(first)) ++edges;
        }
      }
    }
    return edges;
  }
  // The colours of the screen: on the form, the 16 attributes' (and the trail's among them).
  const formColours = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return [...seen];
  });
  // Each case: the viewport, the ratio, and the device pixels of a sharp screen, or none where
  // no whole multiple comes within 85 % of the largest fitting size. Cases follow each other
  // in one page, so each is also a change of size and ratio (the emulated ratio alone changes
  // no media query, as a real display's does).
  async function assertSizes(mode, cases) {
    for (const [viewport, sharp, look] of cases) {
      const got = await drawnAt(viewport);
      const what = `${mode} at ${viewport.join('x')}: ${JSON.stringify(got)}`;
      assert.ok(Math.abs(got.w * 3 - got.h * 4) <= 4, `4:3, ${what}`);
      if (sharp) {
        assert.ok(Math.abs(got.w - sharp[0]) < 0.02 && Math.abs(got.h - sharp[1]) < 0.02, what);
        assert.ok(whole(got.x) && whole(got.y), `on whole device pixels, ${what}`);
        assert.equal(got.rendering, 'pixelated', what);
      } else {
        assert.ok(got.w >= got.stageW - 2.5 || got.h >= got.stageH - 2.5, `fills its place, ${what}`);
        assert.equal(got.rendering, 'auto', `smooth, ${what}`);
      }
      if (look && mode === 'the form') {
        let shot = await shownPixels(got);
        if (sharp) {
          // A loaded machine's compositor may show a frame or two of its tiles before they are
          // rastered at their final size: the screen must settle sharp within a second.
          for (let tries = 1; tries < 5; ++tries) {
            try {
              blocksOfOneColour(shot, sharp[0] / 640, sharp[1] / 480);
              break;
            } catch {
              await page.waitForTimeout(250);
              shot = await shownPixels(got);
            }
          }
          const edges = blocksOfOneColour(shot, sharp[0] / 640, sharp[1] / 480);
          assert.ok(edges > 1000, `the form's detail shows: ${edges} edges, ${what}`);
        } else {
          const own = new Set(await formColours());
          let between = 0;
          for (let p = 0; p < shot.width * shot.height; ++p) {
            const c = shot.rgb.readUIntBE(p * 3, 3);
            if (!own.has(c)) ++between;
          }
          assert.ok(between > 1000, `colours between the screen's own: ${between}, ${what}`);
        }
      }
    }
  }
  await assertSizes('the intro', [[[1000, 700, 1], null], [[850, 700, 2], [1600, 1200]],
                                  [[860, 700, 1], null]]);
  ok('the intro: 1600x1200 device pixels, sharp, at 850x700 and a ratio of 2; smoothly scaled ' +
     'to fill its place at 1000x700 and 860x700 at 1');

  await waitSpoken(page, kRoleMenu);
  await cdp.send('Emulation.clearDeviceMetricsOverride');
  await assertAxeClean(page, 'the role menu, 1000x700');
  await page.keyboard.press('1');
  await waitCanvas(page, 640, 480);
  await waitSpoken(page, 'Handle:');
  await assertSizes('the form', [
    [[1366, 768, 1], null, 'look'], [[1360, 768, 2], [1920, 1440], 'look'], [[900, 760, 1], null],
    [[910, 760, 1.5], [1280, 960], 'look'], [[360, 740, 2], [640, 480]], [[390, 844, 3], null],
  ]);
  ok('the form: sharp at 3x (1360x768, ratio 2), 2x (910x760, ratio 1.5) and 1x (360x740, ' +
     'ratio 2), smooth at 1366x768 and 900x760 at 1 and 390x844 at 3; again at each change; ' +
     'as shown, each pixel a block of one colour at 3x and 2x, blended colours at 1366x768');
  await cdp.send('Emulation.clearDeviceMetricsOverride');
  await page.setViewportSize({ width: 1000, height: 700 });
  await assertAxeClean(page, 'the form, 1000x700');

  // Keyboard reach: F6 to the controls, their keys theirs, Tab past the last back to the screen.
  await page.keyboard.type('ab');
  await waitSpoken(page, 'Handle: ab');
  await page.keyboard.press('F6');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'full-screen');
  await page.keyboard.press('x');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.evaluate(() => document.exitFullscreen());
  await page.keyboard.press('F6');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'input',
               'Tab past the last control goes back to the screen');
  await page.keyboard.press('c');
  await waitSpoken(page, 'Handle: abc');
  ok('F6 reaches the controls (Enter works "Full screen", "x" and Enter reach no field), Tab ' +
     'past the last goes back to the screen, whose keys are the program\'s again');
  const legend = await page.locator('#legend').textContent();
  assert.match(legend, /F6 to these controls/);
  assert.match(legend, /Tab back to the screen/);
  ok('the legend says how');

  await page.keyboard.press('F10');
  await page.locator('#ended').waitFor({ state: 'visible', timeout: 15000 });
  const native = nativeRun(screenPicture, ['key 1', 'type abc', 'key F10']).kwoApp;
  let test = await page.evaluate(() => window.kwoTest);
  assert.equal(test.picked.length, 1);
  assert.equal(test.picked[0].suggestedName, 'KWO.APP');
  assert.ok(Buffer.from(test.picked[0].chunks).equals(native), 'the picked file holds KWO.APP');
  assert.equal(await page.locator('#saved').textContent(), 'Saved as KWO.APP.');
  ok('F10: the save picker, suggested KWO.APP, gets the native runner\'s bytes');
  const share = page.getByRole('button', { name: 'Share KWO.APP', exact: true });
  assert.ok(await share.isVisible());
  await share.click();
  await page.waitForFunction(() => window.kwoTest.shared.length === 1);
  test = await page.evaluate(() => window.kwoTest);
  assert.equal(test.shared[0].name, 'KWO.APP');
  assert.ok(Buffer.from(test.shared[0].bytes).equals(native));
  ok('where files can be shared, "Share KWO.APP" beside the download shares KWO.APP');
  await assertAxeClean(page, 'the ending, 1000x700');

  // A second save in the same page arrives as KWO.APP again.
  await page.getByRole('button', { name: 'Run again' }).click();
  await page.keyboard.press('2');
  await waitSpoken(page, 'Handle:');
  await page.keyboard.type('zz');
  await page.keyboard.press('F10');
  await page.waitForFunction(() => window.kwoTest.picked.length === 2, null, { timeout: 15000 });
  test = await page.evaluate(() => window.kwoTest);
  assert.equal(test.picked[1].suggestedName, 'KWO.APP');
  await page.waitForFunction(() => window.kwoTest.picked[1].chunks.length > 0);
  assert.ok(Buffer.from((await page.evaluate(() => window.kwoTest)).picked[1].chunks)
    .equals(nativeRun(screenPicture, ['key 2', 'type zz', 'key F10']).kwoApp));
  ok('the second save in one page: KWO.APP again, with the second run\'s answers');
  assert.deepEqual(errors, []);
  await context.close();

  // --- A phone without a save picker: the download and what it says, axe -------------------

  const phone = await browser.newContext({ acceptDownloads: true, viewport: { width: 390, height: 844 },
                                           isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  await phone.addInitScript(standIns, false);
  const touch = await phone.newPage();
  touch.on('pageerror', (e) => errors.push(e.message));
  await touch.goto(url);
  await waitSpoken(touch, kRoleMenu);
  await assertAxeClean(touch, 'the role menu, 390x844');
  await touch.keyboard.insertText('3');
  await waitSpoken(touch, 'Handle:');
  await touch.keyboard.insertText('Ann');
  await assertAxeClean(touch, 'the form, 390x844');
  const downloads = [];
  touch.on('download', (d) => downloads.push(d));
  await touch.getByRole('button', { name: 'F10', exact: false }).tap();
  await touch.locator('#ended').waitFor({ state: 'visible', timeout: 15000 });
  await touch.waitForFunction(() => !document.getElementById('saved').hidden);
  assert.match(await touch.locator('#saved').textContent(),
               /^Downloaded as KWO\.APP\. .*"KWO \(1\)\.APP".*upload it as KWO\.APP\.$/);
  assert.equal(await touch.getByRole('button', { name: 'Share KWO.APP' }).isVisible(), false,
               'no share where the device shares no files');
  assert.equal(downloads.length, 1);
  assert.equal(downloads[0].suggestedFilename(), 'KWO.APP');
  await assertAxeClean(touch, 'the ending, 390x844');
  ok('a phone without a save picker: KWO.APP downloaded, the page says the name the browser ' +
     'may give it, no share control; axe-core finds nothing at the menu, form and ending');
  assert.deepEqual(errors, []);
  await phone.close();
} catch (e) {
  failure = e;
} finally {
  await browser.close();
  server.kill();
}
finish(failure);
