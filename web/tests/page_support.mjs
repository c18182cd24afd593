// What the page's tests share: the page's server, the native runner's account of a session's keys
// (its KWO.APP, its snapshot of the form and the screen it leaves), and the canvas's pixels.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readPalettePng } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// A browser's program: the one the setting names, else the first of the names on PATH.
export function findBrowser(setting, names, installHint) {
  if (process.env[setting]) return process.env[setting];
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      if (existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error(`no ${names[0]} on PATH (Debian: apt-get install ${installHint}), nor ${setting}`);
}

// A page test's command line, SITE_FOLDER NATIVE_BUILD_FOLDER: the built page's folder and the
// native build's screen tool. Exits with a usage line when either is missing.
export function pageTestArguments(script) {
  const [siteArg, nativeArg] = process.argv.slice(2);
  if (!siteArg || !nativeArg) {
    console.error(`usage: node ${script} SITE_FOLDER NATIVE_BUILD_FOLDER`);
    process.exit(2);
  }
  return { site: resolve(siteArg), screenPicture: screenPictureTool(resolve(nativeArg)) };
}

// A browser driver from npm, which `npm ci` in this folder installs; exits where it is missing.
export async function importDriver(module, test) {
  try {
    return await import(module);
  } catch {
    console.error(`${test} test: ${module} is missing: run npm ci in ${here}`);
    process.exit(1);
  }
}

// The native build's tool that runs a script and writes the screen it leaves.
export function screenPictureTool(nativeBuild) {
  const tool = join(nativeBuild, 'tools', 'kwo_screen_picture');
  if (!existsSync(tool)) {
    console.error(`page test: no ${tool}: build the native program first`);
    process.exit(1);
  }
  return tool;
}

function readPpm(bytes) {
  const header = bytes.toString('latin1', 0, 32).match(/^P6\n(\d+) (\d+)\n255\n/);
  assert.ok(header, 'a binary PPM picture');
  const width = Number(header[1]), height = Number(header[2]);
  return { width, height, rgb: bytes.subarray(header[0].length) };
}

// Runs the script's lines in the native runner: its KWO.APP, the form's snapshot when the script
// takes one (as form.png), and the screen it leaves.
export function nativeRun(tool, lines) {
  const dir = mkdtempSync(join(tmpdir(), 'kwo-page-native-'));
  writeFileSync(join(dir, 'script.txt'), lines.join('\n') + '\n');
  const run = spawnSync(tool, ['script.txt', 'screen.ppm'], { cwd: dir });
  assert.equal(run.status, 0, `the native runner ends the session well: ${run.stderr}`);
  const result = {
    kwoApp: existsSync(join(dir, 'KWO.APP')) ? readFileSync(join(dir, 'KWO.APP')) : null,
    form: existsSync(join(dir, 'form.png'))
      ? readPalettePng(readFileSync(join(dir, 'form.png'))) : null,
    screen: readPpm(readFileSync(join(dir, 'screen.ppm'))),
  };
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// The built page served on a free loopback port; the server goes with this process.
export function startServer(site) {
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
    process.on('exit', () => server.kill());
  });
}

// In the page: the canvas's size and its pixels as base64 RGBA.
export function readCanvasInPage() {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  }
  return [c.width, c.height, btoa(s)];
}

export function canvasFrom([width, height, data]) {
  return { width, height, rgba: Buffer.from(data, 'base64') };
}

// The canvas shows the native runner's last screen at every pixel.
export function assertScreen(shown, native, what) {
  assert.deepEqual([shown.width, shown.height], [native.width, native.height], what);
  for (let p = 0; p < shown.width * shown.height; ++p) {
    assert.ok(shown.rgba.subarray(p * 4, p * 4 + 3).equals(native.rgb.subarray(p * 3, p * 3 + 3)),
              `${what}: pixel (${p % shown.width}, ${Math.floor(p / shown.width)}) differs`);
  }
}

// The form on the canvas against the native runner's snapshot of it: alike at every pixel but
// the trail's, which draws only on the background in attributes 1, 2, 4 and 5 and takes its
// course from the time of day. Returns the pixels alike.
export function assertForm(form, snapshot) {
  assert.deepEqual([form.width, form.height], [snapshot.width, snapshot.height]);
  const colour = (i) => snapshot.palette.subarray(i * 3, i * 3 + 3);
  const trailColours = new Set([0, 1, 2, 4, 5].map((i) => colour(i).toString('hex')));
  let alike = 0;
  for (let p = 0; p < form.width * form.height; ++p) {
    const shown = form.rgba.subarray(p * 4, p * 4 + 3);
    const expected = colour(snapshot.pixels[p]);
    if (shown.equals(expected)) { ++alike; continue; }
    const trail = trailColours.has(shown.toString('hex')) &&
                  trailColours.has(expected.toString('hex'));
    assert.ok(trail, `form pixel (${p % form.width}, ${Math.floor(p / form.width)}) shows ` +
              `${shown.toString('hex')}, the native runner ${expected.toString('hex')}`);
  }
  return alike;
}

// Test points counted and printed as they pass.
export function counter(name) {
  let passed = 0;
  return {
    ok(what) {
      ++passed;
      console.log(`ok ${passed} - ${what}`);
    },
    finish(failure) {
      if (failure) {
        console.error(`not ok - ${failure.stack || failure.message}`);
        console.log(`${name}: ${passed} passed, 1 failed`);
        process.exit(1);
      }
      console.log(`${name}: ${passed} passed, 0 failed`);
    },
  };
}

// The farewell's first line, as the program prints it.
export const kFarewellStart = 'Please zip up a package containing KWO.APP and upload it to';
