// Figures of the page in headful Chromium under Xvfb, beside a bare page as a yardstick: how soon
// the intro's first frame shows after the page is opened, and the processor time and the timer
// callbacks of the page while it shows the intro, waits at the form with the trail running, and
// sits in a hidden tab. The bare page has the page's own CSS and canvas settings and changes one
// pixel of its 640x480 canvas at every animation frame. The two run at the same time, each in a
// browser of its own, in windows side by side on one X server, so that whatever else loads the
// machine loads both; each round measures both over the same seconds, with no driver attached
// (the script connects to the browsers between rounds only), and the figure is their ratio.
//   node measure_page.mjs SITE_FOLDER [SECONDS] [ROUNDS]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.argv[2] ?? join(here, '..', '..', 'build-web', 'site'));
const seconds = Number(process.argv[3] ?? 10);
const rounds = Number(process.argv[4] ?? 5);
const ticks = 100;  // clock ticks a second of /proc/PID/stat
const children = [];
const scratch = mkdtempSync(join(tmpdir(), 'kwo-measure-'));
process.on('exit', () => {
  for (const c of children) c.kill('SIGKILL');
  try {
    rmSync(scratch, { recursive: true, force: true, maxRetries: 3 });
  } catch { /* a browser still writing its profile: the scratch folder stays */ }
});
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A line a child writes (on the given stream) that matches, once it comes.
function lineOf(stream, pattern) {
  return new Promise((ok, fail) => {
    let text = '';
    stream.on('data', (d) => {
      text += d;
      const m = text.match(pattern);
      if (m) ok(m);
    });
    stream.on('end', () => fail(new Error(`no ${pattern} in ${text}`)));
  });
}

const server = spawn('python3', [join(here, '..', 'serve.py'), site, '0'],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
children.push(server);
const url = (await lineOf(server.stdout, /http\S+/))[0];

// One X server for both windows, side by side.
const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2600x1120x24', '-nolisten', 'tcp'],
                   { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
children.push(xvfb);
const display = `:${(await lineOf(xvfb.stdio[3], /\d+\n/))[0].trim()}`;

// Processor time of a process and all its descendants, in seconds.
function treeSeconds(pid) {
  const kids = new Map();
  const own = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!kids.has(parent)) kids.set(parent, []);
      kids.get(parent).push(Number(entry));
      own.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const walk = (p) => { total += own.get(p) ?? 0; (kids.get(p) ?? []).forEach(walk); };
  walk(pid);
  return total;
}

// Counts the page's timer and animation-frame callbacks and the time it spends hidden (before any
// of its scripts runs).
function countCallbacks() {
  const count = { timers: 0, frames: 0, hiddenMs: 0 };
  let hiddenSince = document.hidden ? performance.now() : null;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      hiddenSince = performance.now();
    } else if (hiddenSince !== null) {
      count.hiddenMs += performance.now() - hiddenSince;
      hiddenSince = null;
    }
  });
  window.kwoCallbacks = () => ({
    ...count,
    hiddenMs: count.hiddenMs + (hiddenSince === null ? 0 : performance.now() - hiddenSince),
  });
  const wrap = (name, field) => {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      if (typeof callback !== 'function') return original.call(window, callback, ...rest);
      return original.call(window, function (...args) {
        ++count[field];
        return callback.apply(this, args);
      }, ...rest);
    };
  };
  wrap('setTimeout', 'timers');
  wrap('setInterval', 'timers');
  wrap('requestAnimationFrame', 'frames');
}

// A browser of its own, in a window at x; the script connects to it only to set it up and to
// read its counts.
async function startBrowser(name, x) {
  const profile = join(scratch, name);
  const child = spawn(process.env.KWO_CHROMIUM ?? '/usr/bin/chromium', [
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--no-first-run',
    '--no-default-browser-check', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--password-store=basic',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    `--window-position=${x},0`, '--window-size=1280,1110', 'about:blank',
  ], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  children.push(child);
  const endpoint = (await lineOf(child.stderr, /ws:\/\/\S+/))[0];
  return { name, child, endpoint };
}

// Connects, runs `act` with the browser's first tab and the default context, and disconnects.
async function attached(browser, act) {
  const cdp = await chromium.connectOverCDP(browser.endpoint);
  try {
    const context = cdp.contexts()[0];
    const tab = context.pages().find((p) => p.url() === browser.url) ?? context.pages()[0];
    return await act(tab, context);
  } finally {
    await cdp.close();  // only the connection: the browser and its tabs keep running
  }
}

const counts = (tab) => tab.evaluate(() => window.kwoCallbacks());

// Both browsers over the same seconds, nothing attached: processor time (per cent of one core)
// and callbacks a second.
async function measureBoth(what, pair) {
  const before = [];
  for (const b of pair) before.push(await attached(b, counts));
  const cpu0 = pair.map((b) => treeSeconds(b.child.pid));
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu1 = pair.map((b) => treeSeconds(b.child.pid));
  const t1 = performance.now();
  const span = (t1 - t0) / 1000;
  const after = [];
  for (const b of pair) after.push(await attached(b, counts));
  return pair.map((b, i) => ({
    // The share of the seconds the page spent hidden (attaching the driver may show it).
    what, browser: b.name, hidden: (after[i].hiddenMs - before[i].hiddenMs) / 1000 / span,
    cpu: 100 * (cpu1[i] - cpu0[i]) / span,
    timers: (after[i].timers - before[i].timers) / span,
    frames: (after[i].frames - before[i].frames) / span,
  }));
}

const page = await startBrowser('page', 0);
const bare = await startBrowser('bare', 1300);
page.url = url;
bare.url = new URL('bare.html', url).href;

// The bare page: the page's own head (its CSS), a canvas of the form's size with the page's
// canvas settings, one pixel changed at every animation frame.
const index = readFileSync(join(site, 'index.html'), 'utf8');
const head = index.slice(0, index.indexOf('</head>'));
// (Drawn without smoothing, as the page draws the form at 1280x960, a whole multiple.)
const barePage = `${head}</head><body><canvas id="screen" class="sharp" width="640" height="480"></canvas>
<script>
  const c = document.getElementById('screen').getContext('2d', { alpha: false });
  const dot = new ImageData(new Uint8ClampedArray([255, 255, 255, 255]), 1, 1);
  let n = 0;
  (function frame() { c.putImageData(dot, n++ % 640, 240); requestAnimationFrame(frame); })();
</script></body></html>`;

// The first frame after opening the page, over five loads.
const firsts = await attached(page, async (tab, context) => {
  await context.addInitScript(countCallbacks);
  const times = [];
  for (let i = 0; i < 5; ++i) {
    await tab.goto(url);
    times.push(await tab.waitForFunction(
      () => performance.getEntriesByName('kwo-first-frame')[0]?.startTime).then((h) => h.jsonValue()));
  }
  // The last load goes on to the intro, fresh.
  await tab.goto(url);
  await tab.waitForFunction(() => performance.getEntriesByName('kwo-first-frame').length > 0);
  return times;
});
console.log(`first frame after opening the page: ${firsts.map((t) => Math.round(t)).join(', ')} ms`);
await attached(bare, async (tab, context) => {
  await context.addInitScript(countCallbacks);
  await context.route(bare.url, (route) => route.fulfill({ contentType: 'text/html', body: barePage }));
  await tab.goto(bare.url);
  await context.unroute(bare.url);
});

const results = [];
// The intro: from a second after its first frame, once (the page shows it once).
await sleep(1000);
results.push(...await measureBoth('intro', [page, bare]));
// The form, waiting for a key with the trail running.
await attached(page, async (tab) => {
  await tab.waitForFunction(() => document.getElementById('screen').width === 320);
  await tab.keyboard.press('1');
  await tab.waitForFunction(() => document.getElementById('screen').width === 640, null,
                            { timeout: 30000 });
});
await sleep(2000);
for (let r = 0; r < rounds; ++r) results.push(...await measureBoth('form', [page, bare]));
// Hidden: another tab in front in both browsers.
for (const b of [page, bare]) {
  await attached(b, async (tab, context) => {
    const front = await context.newPage();
    await front.goto('about:blank');
  });
}
await sleep(2000);
for (let r = 0; r < rounds; ++r) results.push(...await measureBoth('hidden', [page, bare]));

for (const b of [page, bare]) b.child.kill();
server.kill();
xvfb.kill();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
let failed = false;
for (const what of ['intro', 'form', 'hidden']) {
  const of = (name) => results.filter((r) => r.what === what && r.browser === name);
  const p = of('page'), q = of('bare');
  const wrong = (r) => (what === 'hidden' ? r.hidden < 0.95 : r.hidden > 0);
  if (p.some(wrong) || q.some(wrong)) {
    console.log(`${what}: a page was not ${what === 'hidden' ? 'hidden' : 'shown'} as meant`);
    failed = true;
  }
  const rows = p.map((r, i) => `${r.cpu.toFixed(1)} against ${q[i].cpu.toFixed(1)} ` +
                                `(${(r.cpu / q[i].cpu).toFixed(2)})`);
  console.log(`${what}: page against bare page, % of one core: ${rows.join('; ')}`);
  console.log(`${what}: median ratio ${median(p.map((r, i) => r.cpu / q[i].cpu)).toFixed(2)}, ` +
              `median difference ${median(p.map((r, i) => r.cpu - q[i].cpu)).toFixed(2)} % of a core; ` +
              `the page's timer callbacks ${median(p.map((r) => r.timers)).toFixed(1)}/s and ` +
              `animation frames ${median(p.map((r) => r.frames)).toFixed(1)}/s, ` +
              `the bare page's ${median(q.map((r) => r.timers)).toFixed(1)}/s and ` +
              `${median(q.map((r) => r.frames)).toFixed(1)}/s`);
}
process.exit(failed ? 1 : 0);
