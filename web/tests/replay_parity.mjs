// The replay runner compiled with emscripten, run under Node.js, against the native runner: for
// every script, in a fresh directory, with and without a trace from the start, over an earlier
// KWO.APP and with a directory in its place, both must exit alike, print alike and leave the same
// files: traces, text snapshots and KWO.APP byte for byte (with the same permission bits), picture
// snapshots with the same size, palette and pixels.
//   node replay_parity.mjs NATIVE_RUNNER WEB_RUNNER.js SCRIPT_OR_FOLDER...
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
         chmodSync } from 'node:fs';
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

function run(command, args, cwd) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd });
    child.on('error', (e) => resolve({ status: e.message, stdout: Buffer.alloc(0), stderr: Buffer.alloc(0) }));
    const out = [], err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status: signal ?? status, stdout: Buffer.concat(out), stderr: Buffer.concat(err) });
    });
  });
}

// Every file the run left, by name: its kind, permission bits and contents.
function listing(dir) {
  const files = new Map();
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    const s = statSync(path);
    files.set(name, { directory: s.isDirectory(), mode: s.mode & 0o7777,
                      bytes: s.isDirectory() ? null : readFileSync(path) });
  }
  return files;
}

function sameFile(name, a, b) {
  if (a.directory !== b.directory) return 'one is a directory';
  if (a.mode !== b.mode) return `permissions ${a.mode.toString(8)} and ${b.mode.toString(8)}`;
  if (a.directory) return null;
  if (name.endsWith('.png')) {
    const pa = readPalettePng(a.bytes), pb = readPalettePng(b.bytes);
    if (pa.width !== pb.width || pa.height !== pb.height) return 'different picture sizes';
    if (!pa.palette.equals(pb.palette)) return 'different palettes';
    if (!pa.pixels.equals(pb.pixels)) return 'different pixels';
    return null;
  }
  return a.bytes.equals(b.bytes) ? null : 'different bytes';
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
    const problems = [];
    const { native: n, web: w } = results;
    if (n.status !== w.status) problems.push(`exit status ${n.status} and ${w.status}`);
    if (!n.stdout.equals(w.stdout)) problems.push('standard output differs');
    if (!n.stderr.equals(w.stderr)) problems.push(`standard error differs: ${w.stderr}`);
    const names = new Set([...n.files.keys(), ...w.files.keys()]);
    for (const name of names) {
      const a = n.files.get(name), b = w.files.get(name);
      if (!a || !b) { problems.push(`${name} left only by the ${a ? 'native' : 'web'} runner`); continue; }
      const problem = sameFile(name, a, b);
      if (problem) problems.push(`${name}: ${problem}`);
    }
    return { script, setupName, problems, files: names.size, status: n.status };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const jobs = scripts.flatMap((s) => Object.keys(setups).map((setup) => [s, setup]));
const results = [];
let next = 0;
async function worker() {
  while (next < jobs.length) {
    const [script, setup] = jobs[next++];
    results.push(await compare(script, setup));
  }
}
await Promise.all(Array.from({ length: 4 }, worker));

let failed = 0;
for (const r of results.sort((a, b) => (a.script + a.setupName).localeCompare(b.script + b.setupName))) {
  if (r.problems.length === 0) continue;
  ++failed;
  console.log(`DIFFERENT ${basename(r.script)} (${r.setupName}):\n  ${r.problems.join('\n  ')}`);
}
const files = results.reduce((n, r) => n + r.files, 0);
console.log(`replay parity: ${results.length - failed} of ${results.length} runs of ${scripts.length} scripts alike (${files} files compared)`);
process.exit(failed === 0 ? 0 : 1);
