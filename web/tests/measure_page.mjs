// Figures of the page in headless Chromium: how soon the intro's first frame shows after the page
// is opened (five loads), and the processor time the browser's processes take while the page, in
// a 1280x960 window, shows the intro and waits at the form with the trail running; beside it, as
// a yardstick, a bare page that changes one pixel of a 640x480 canvas scaled the same way at every
// animation frame.
//   node measure_page.mjs SITE_FOLDER [SECONDS]
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.argv[2] ?? join(here, '..', '..', 'build-web', 'site'));
const seconds = Number(process.argv[3] ?? 10);
const ticks = 100;  // clock ticks a second of /proc/PID/stat

const server = spawn('python3', [join(here, '..', 'serve.py'), site, '0'],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
const url = await new Promise((ok) => server.stdout.on('data', (d) => ok(String(d).trim())));
process.on('exit', () => server.kill());

// Processor time of a process and all its descendants, in seconds.
function treeSeconds(pid) {
  const children = new Map();
  let total = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push([Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks]);
    } catch { /* gone meanwhile */ }
  }
  const walk = (p) => (children.get(p) ?? []).forEach(([c, s]) => { total += s; walk(c); });
  walk(pid);
  return total;
}

const browser = await chromium.launch({
  executablePath: process.env.KWO_CHROMIUM ?? '/usr/bin/chromium',
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
// The browser's own process is Playwright's child.
const browserPid = Number(
  readdirSync('/proc').find((e) => /^\d+$/.test(e) &&
    readFileSync(`/proc/${e}/stat`, 'latin1').includes(') ') &&
    Number(readFileSync(`/proc/${e}/stat`, 'latin1').split(') ')[1].split(' ')[1]) === process.pid &&
    readFileSync(`/proc/${e}/cmdline`, 'latin1').includes('chromium')));

async function busy(what, page) {
  const before = treeSeconds(browserPid);
  await page.waitForTimeout(seconds * 1000);
  const used = treeSeconds(browserPid) - before;
  console.log(`${what}: ${(100 * used / seconds).toFixed(1)} % of one core over ${seconds} s`);
}

const firsts = [];
for (let i = 0; i < 5; ++i) {
  const page = await browser.newPage();
  await page.goto(url);
  firsts.push(await page.waitForFunction(
    () => performance.getEntriesByName('kwo-first-frame')[0]?.startTime).then((h) => h.jsonValue()));
  await page.close();
}
console.log(`first frame after opening the page: ${firsts.map((t) => Math.round(t)).join(', ')} ms`);

const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
await page.goto(url);
await page.waitForTimeout(1000);
await busy('the intro', page);
await page.keyboard.press('1');
await page.waitForFunction(() => document.getElementById('screen').width === 640,
                           null, { timeout: 30000 });
await page.waitForTimeout(1000);
await busy('the form, waiting for a key with the trail running', page);
await page.close();

const bare = await browser.newPage({ viewport: { width: 1280, height: 960 } });
await bare.setContent(`<body style="margin:0;background:#000;display:flex;justify-content:center">
  <canvas width="640" height="480" style="width:1280px;height:960px;image-rendering:pixelated">
  </canvas><script>
  const c = document.querySelector('canvas').getContext('2d');
  const dot = new ImageData(new Uint8ClampedArray([255, 255, 255, 255]), 1, 1);
  let n = 0;
  (function frame() { c.putImageData(dot, n++ % 640, 240); requestAnimationFrame(frame); })();
  </script></body>`);
await bare.waitForTimeout(1000);
await busy('a bare page changing its canvas at every frame', bare);
await browser.close();
server.kill();
