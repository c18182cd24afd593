// The replay runner compiled with emscripten, run under Node.js, against the native runner: for
// every script, in a fresh directory, with and without a trace from the start, over an earlier
// KWO.APP and with a directory in its place, both must exit alike, print alike and leave the same
// files: traces, text snapshots and KWO.APP byte for byte (with the same permission bits), picture
// snapshots with the same size, palette and pixels. Then the runner's bounds, each run once on
// both (FIFOs, devices, pipes, standard output as a file or a pipe, names too long, scripts of
// millions of lines, outputs named twice), and a few hundred random and damaged scripts made
// from a fixed seed.
//   node replay_parity.mjs NATIVE_RUNNER WEB_RUNNER.js SCRIPT_OR_FOLDER...
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
         chmodSync, closeSync, linkSync, lstatSync, openSync, truncateSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { readPalettePng } from './png.mjs';

const [nativeArg, webArg, ...inputs] = process.argv.slice(2);
if (!nativeArg || !webArg || inputs.length === 0) {
  console.error('usage: node replay_parity.mjs NATIVE_RUNNER WEB_RUNNER.js SCRIPT_OR_FOLDER...');
  process.exit(2);
}
// The runs take place in directories of their own.
const nativeRunner = resolve(nativeArg);
const webRunner = resolve(webArg);
if (!existsSync(nativeRunner)) {
  console.error(`replay parity: no native runner ${nativeRunner}: build the native program first`);
  process.exit(1);
}

const scripts = inputs.flatMap((input) => statSync(input).isDirectory()
  ? readdirSync(input).filter((f) => f.endsWith('.txt')).sort().map((f) => join(input, f))
  : [input]);

// How the directory stands before the run, and what the script is given.
const setups = {
  plain: { trace: false, prepare() {} },
  traced: { trace: true, prepare() {} },
  replacing: {
    trace: true,
    prepare(dir) {
      writeFileSync(join(dir, 'KWO.APP'), 'an earlier application\r\n');
      chmodSync(join(dir, 'KWO.APP'), 0o640);
    },
  },
  blocked: { trace: true, prepare(dir) { mkdirSync(join(dir, 'KWO.APP')); } },
};

// Runs a runner in cwd. io.stdin: bytes for standard input (a pipe), else none; io.stdout: a file
// of cwd (opened with io.stdoutFlags) or a device for standard output, else a pipe; io.closed:
// standard output closed.
function run(command, args, cwd, io = {}) {
  return new Promise((resolve) => {
    const out = io.stdout
      ? openSync(io.stdout.startsWith('/') ? io.stdout : join(cwd, io.stdout),
                 io.stdoutFlags ?? (constants.O_WRONLY | constants.O_CREAT | constants.O_TRUNC), 0o644)
      : 'pipe';
    // A closed standard output needs a shell to close it.
    const [program, argv] = io.closed ? ['/bin/sh', ['-c', 'exec "$0" "$@" >&-', command, ...args]]
                                      : [command, args];
    const child = spawn(program, argv, { cwd, stdio: [io.stdin ? 'pipe' : 'ignore', out, 'pipe'] });
    if (typeof out === 'number') closeSync(out);
    if (io.stdin) {
      child.stdin.on('error', () => {});
      child.stdin.end(io.stdin);
    }
    child.on('error', (e) => resolve({ status: e.message, stdout: Buffer.alloc(0), stderr: Buffer.alloc(0) }));
    const printed = [], err = [];
    child.stdout?.on('data', (d) => printed.push(d));
    child.stderr.on('data', (d) => err.push(d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status: signal ?? status, stdout: Buffer.concat(printed), stderr: Buffer.concat(err) });
    });
  });
}

// Every file the run left, by name: its kind, permission bits and contents.
function listing(dir) {
  const files = new Map();
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    const s = lstatSync(path);
    // A FIFO is only named: reading it would wait.
    const plain = s.isFile();
    files.set(name, { directory: s.isDirectory(), mode: s.mode & 0o7777, kind: s.mode & 0o170000,
                      bytes: plain ? readFileSync(path) : null });
  }
  return files;
}

function sameFile(name, a, b) {
  if (a.directory !== b.directory) return 'one is a directory';
  if (a.kind !== b.kind) return 'different kinds of file';
  if (a.bytes === null || b.bytes === null) return null;
  if (a.mode !== b.mode) return `permissions ${a.mode.toString(8)} and ${b.mode.toString(8)}`;
  if (a.directory) return null;
  // A picture in either; a snapshot in the text mode is text whatever its name.
  const png = (bytes) => bytes.subarray(0, 4).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  if (png(a.bytes) || png(b.bytes)) {
    if (!png(a.bytes) || !png(b.bytes)) return 'a picture and not a picture';
    const pa = readPalettePng(a.bytes), pb = readPalettePng(b.bytes);
    if (pa.width !== pb.width || pa.height !== pb.height) return 'different picture sizes';
    if (!pa.palette.equals(pb.palette)) return 'different palettes';
    if (!pa.pixels.equals(pb.pixels)) return 'different pixels';
    return null;
  }
  return a.bytes.equals(b.bytes) ? null : 'different bytes';
}

// Both runners on one case: {name, text, arg (default script.txt), prepare(dir), stdin (bytes),
// stdout, stdoutFlags}; the same checks as for the scripts.
async function compareCase(c) {
  const work = mkdtempSync(join(tmpdir(), 'kwo-parity-'));
  try {
    const results = {};
    for (const side of ['native', 'web']) {
      const dir = join(work, side);
      mkdirSync(dir);
      if (c.text !== undefined) writeFileSync(join(dir, 'script.txt'), c.text, 'latin1');
      c.prepare?.(dir);
      const args = [c.arg ?? 'script.txt'];
      results[side] = side === 'native'
        ? await run(nativeRunner, args, dir, c)
        : await run(process.execPath, [webRunner, ...args], dir, c);
      results[side].files = listing(dir);
    }
    return { script: c.name, setupName: 'bound', ...differences(results), status: results.native.status };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

function differences({ native: n, web: w }) {
  const problems = [];
  if (n.status !== w.status) problems.push(`exit status ${n.status} and ${w.status}`);
  if (!n.stdout.equals(w.stdout)) problems.push('standard output differs');
  if (!n.stderr.equals(w.stderr)) problems.push(`standard error differs: ${n.stderr} against ${w.stderr}`);
  const names = new Set([...n.files.keys(), ...w.files.keys()]);
  for (const name of names) {
    const a = n.files.get(name), b = w.files.get(name);
    if (!a || !b) { problems.push(`${name} left only by the ${a ? 'native' : 'web'} runner`); continue; }
    const problem = sameFile(name, a, b);
    if (problem) problems.push(`${name}: ${problem}`);
  }
  return { problems, files: names.size };
}

async function compare(script, setupName) {
  const setup = setups[setupName];
  const work = mkdtempSync(join(tmpdir(), 'kwo-parity-'));
  try {
    const text = (setup.trace ? 'trace trace.txt\n' : '') + readFileSync(script, 'latin1');
    const results = {};
    for (const side of ['native', 'web']) {
      const dir = join(work, side);
      mkdirSync(dir);
      writeFileSync(join(dir, 'script.txt'), text, 'latin1');
      setup.prepare(dir);
      results[side] = side === 'native'
        ? await run(nativeRunner, ['script.txt'], dir)
        : await run(process.execPath, [webRunner, 'script.txt'], dir);
      results[side].files = listing(dir);
    }
    return { script, setupName, ...differences(results), status: results.native.status };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const lines = (n, line) => line.repeat(n);
const longName = 'n'.repeat(256);
const bounds = [
  // Outputs that would wait for a reader, from the start and after the program's end.
  { name: 'trace to a FIFO', text: 'trace fifo\nkey 1\nkey Esc\n', prepare: (d) => mkfifo(d) },
  { name: 'snapshot to a FIFO', text: 'key 1\nkey Esc\nsnapshot fifo\n', prepare: (d) => mkfifo(d) },
  // Scripts that never end, are too large, come from a pipe, or cannot be read.
  { name: 'script /dev/zero', arg: '/dev/zero' },
  { name: 'script over 64 MiB', arg: 'large.txt',
    prepare: (d) => { writeFileSync(join(d, 'large.txt'), ''); truncateSync(join(d, 'large.txt'), 64 * 1024 * 1024 + 1); } },
  { name: 'script from a pipe', arg: '/dev/stdin', stdin: Buffer.from('trace t.txt\nkey 2\ntype Zed\nkey F10\n') },
  { name: 'script a directory', arg: '.' },
  { name: 'script missing', arg: 'none.txt' },
  { name: 'two million key lines', text: 'key 1\n' + lines(2000000, 'key a\n') + 'key Esc\n' },
  // Standard output as a pipe, a file, a file that appends, and a full device.
  { name: 'trace to standard output, a pipe', text: 'trace /dev/stdout\nkey 1\nkey Esc\nsnapshot /dev/stdout\n' },
  { name: 'trace to standard output, a file', text: 'trace /dev/stdout\nkey 1\nkey Esc\nsnapshot /dev/stdout\n',
    stdout: 'out.txt' },
  { name: 'trace to standard output, appending', text: 'trace /dev/stdout\nkey 1\nkey Esc\n', stdout: 'log.txt',
    stdoutFlags: constants.O_WRONLY | constants.O_APPEND,
    prepare: (d) => writeFileSync(join(d, 'log.txt'), 'earlier\n') },
  { name: 'standard output full', text: 'key 1\nkey Esc\n', stdout: '/dev/full' },
  { name: 'standard output closed', text: 'trace t.txt\nkey 1\nkey Esc\n', closed: true },
  // Special files and names the system refuses.
  { name: 'snapshot to /proc/version', text: 'key 1\nkey Esc\nsnapshot /proc/version\n' },
  { name: 'trace to /dev/full', text: 'trace /dev/full\nkey 1\nkey Esc\n' },
  { name: 'outputs to /dev/null', text: 'trace /dev/null\nkey 1\nsnapshot /dev/null\nkey Esc\nsnapshot /dev/null\n' },
  { name: 'snapshot of a 256-byte name', text: `key 1\nidle 300\nsnapshot ${longName}\nkey Esc\n` },
  { name: 'trace of a 256-byte name', text: `trace ${longName}\nkey Esc\n` },
  { name: 'snapshot into a missing folder', text: 'key 1\nsnapshot no/s.png\nkey Esc\n' },
  // The time a script may ask, and one file named by two outputs.
  { name: 'idle past a line', text: 'key 1\nidle 2147483647\n' },
  { name: 'idle past a script', text: 'key 1\n' + lines(11, 'idle 1000000\n') },
  { name: 'snapshot of the trace', text: 'trace t.txt\nkey 1\nidle 300\nsnapshot ./t.txt\nkey Esc\n' },
  { name: 'snapshot of a link to the trace', text: 'trace t.txt\nkey 1\nidle 300\nsnapshot u.txt\nkey Esc\n',
    prepare: (d) => { writeFileSync(join(d, 't.txt'), 'old\n'); linkSync(join(d, 't.txt'), join(d, 'u.txt')); } },
  { name: 'trace named again', text: 'trace t.txt\nkey 1\ntrace ./t.txt\nkey Esc\n' },
  { name: 'trace to the saved file', text: 'trace KWO.APP\nkey 1\ntype Zed\nkey F10\n' },
  { name: 'snapshot over the saved file', text: 'key 1\ntype Zed\nkey F10\nsnapshot ./KWO.APP\n' },
];

function mkfifo(dir) {
  const made = spawnSync('mkfifo', [join(dir, 'fifo')]);
  if (made.status !== 0) throw new Error('mkfifo failed');
}

// Random scripts of good lines, many of them damaged byte by byte, from a fixed seed.
function randomScripts(count, seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  const pool = ['key Down', 'key Up', 'key Enter', 'key Backspace', 'key F10', 'key Esc', 'key a',
    'key code:200', 'key scan:72', 'key #', 'type Zed', 'type \u2593\u00e9 x', 'type ', 'idle 3', 'idle 0',
    'idle 40', 'clock 12:34:56.78', 'snapshot s.png', 'snapshot s.txt', 'trace t.txt', 'trace u.txt',
    '# a comment', '', 'key 2  # a role', 'snapshot /dev/null', 'trace /dev/stdout', 'snapshot t.txt'];
  const scripts = [];
  for (let i = 0; i < count; ++i) {
    const body = [pick(['key 1', 'key 2', 'key 3', 'idle 5'])];
    const n = 2 + Math.floor(next() * 25);
    for (let j = 0; j < n; ++j) body.push(pick(pool));
    let text = Buffer.from(body.join('\n') + '\n', 'utf8');
    if (i % 2 === 1) {
      const bytes = [...text];
      for (let d = 1 + Math.floor(next() * 3); d > 0 && bytes.length > 0; --d) {
        const at = Math.floor(next() * bytes.length);
        const kind = Math.floor(next() * 3);
        if (kind === 0) bytes[at] = Math.floor(next() * 256);
        else if (kind === 1) bytes.splice(at, 0, Math.floor(next() * 256));
        else bytes.splice(at, 1);
      }
      text = Buffer.from(bytes);
    }
    scripts.push({ name: `random ${i}`, text: text.toString('latin1') });
  }
  return scripts;
}

const jobs = [
  ...scripts.flatMap((s) => Object.keys(setups).map((setup) => () => compare(s, setup))),
  ...bounds.map((c) => () => compareCase(c)),
  ...randomScripts(300, 1991).map((c) => () => compareCase(c)),
];
const results = [];
let next = 0;
async function worker() {
  while (next < jobs.length) results.push(await jobs[next++]());
}
await Promise.all(Array.from({ length: 4 }, worker));

let failed = 0;
for (const r of results.sort((a, b) => (a.script + a.setupName).localeCompare(b.script + b.setupName))) {
  if (r.problems.length === 0) continue;
  ++failed;
  console.log(`DIFFERENT ${basename(r.script)} (${r.setupName}):\n  ${r.problems.join('\n  ')}`);
}
// The random scripts must reach every ending: a program's, a refused line or output, a script
// that ran out; otherwise they test less than they claim.
const endings = {};
for (const r of results) if (r.script.startsWith('random ')) endings[r.status] = (endings[r.status] ?? 0) + 1;
console.log(`random scripts' statuses: ${JSON.stringify(endings)}`);
for (const status of [0, 2, 3]) {
  if (!endings[status]) { ++failed; console.log(`DIFFERENT random scripts: none ended with status ${status}`); }
}
const files = results.reduce((n, r) => n + r.files, 0);
console.log(`replay parity: ${results.length - failed} of ${results.length} runs alike (${scripts.length} scripts in ${Object.keys(setups).length} setups, ${bounds.length} bounds, 300 random scripts; ${files} files compared)`);
process.exit(failed === 0 ? 0 : 1);
