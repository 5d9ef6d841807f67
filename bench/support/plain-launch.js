// A program started the way a person starts it: a plain process on a display of its own, with
// no WebDriver and no DevTools connection, so it draws exactly as it would on a desk. Used by
// the start and memory benchmarks for the part they measure; signing in and seeding the copy
// happen before, through the usual drivers.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { startXvfb, stopProcess, waitFor } from '../../e2e/desktop/support/desktop-session.js';
import { cpuMs, descendants } from './proc.js';
import { TIMED_LAUNCH } from './window-session.js';

const here = dirname(fileURLToPath(import.meta.url));
const SETTLE_LIMIT_MS = 600000;

/** The screen watcher (screen-settle.c), built once into the temporary folder. */
export function screenWatcher() {
  const source = join(here, 'screen-settle.c');
  const folder = join(tmpdir(), 'pellam-bench-tools');
  const program = join(folder, 'screen-settle');
  if (!existsSync(program) || statSync(program).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(folder, { recursive: true });
    execFileSync('cc', ['-O2', '-o', program, source, '-lX11', '-lXext'], { stdio: 'inherit' });
  }
  return program;
}

/**
 * Starts `binary` with `args` through timed-launch.sh (which notes the launch moment) on a new
 * Xvfb display of size `screen`. With `watch`, the screen watcher runs from before the launch
 * and `settled` resolves to { launched, mapped, near, shown, final, frames: [{ at, tiles }] } in
 * wall-clock ms. Answers { pid, tree(), launchedAt(), settled, said, display, stop() }, `said`
 * holding the program's error output line by line.
 */
export async function plainLaunch({ binary, args = [], env = {}, screen = '1920x1080x24', watch = false, quietMs = 3000, home }) {
  const xvfb = await startXvfb(screen);
  const launchFile = join(home, 'plain-launched');
  const childEnv = { ...process.env, ...env, DISPLAY: xvfb.display, EVRIN_REAL_BINARY: binary, EVRIN_LAUNCH_FILE: launchFile };
  for (const name of ['WAYLAND_DISPLAY', 'GDK_BACKEND', 'EVRINPELLAM_AUTOMATION', 'EVRIN_LAUNCH_LOG']) delete childEnv[name];
  let watcher = null;
  let settled = null;
  if (watch) {
    const trace = process.env.PELLAM_BENCH_TRACE ? ['--trace', '1'] : [];
    watcher = spawn(screenWatcher(), ['--quiet-ms', String(quietMs), '--timeout-ms', String(SETTLE_LIMIT_MS), ...trace], {
      env: { ...process.env, DISPLAY: xvfb.display },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: watcher.stdout });
    const ready = new Promise((done) => lines.once('line', done));
    settled = new Promise((done, fail) => {
      let seen = null;
      lines.on('line', (line) => {
        const found = /^mapped (\d+) final (\d+) near (\d+) changes (\d+) shown (\d+)/.exec(line);
        if (found) seen = { mapped: Number(found[1]) / 1e6, final: Number(found[2]) / 1e6, near: Number(found[3]) / 1e6, changes: Number(found[4]), shown: Number(found[5]) / 1e6 };
        if (seen && line.startsWith('frames')) {
          const frames = line.split(' ').slice(1).map((pair) => pair.split(':').map(Number)).map(([at, tiles]) => ({ at: at / 1e6, tiles }));
          done({ ...seen, frames });
        }
      });
      watcher.once('exit', (code) => fail(new Error(`The screen watcher ended (${code}) without a result`)));
    });
    await ready;
  }
  const child = spawn(TIMED_LAUNCH, args, { env: childEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  // What the program says on its error output (the window's start report among it).
  const said = [];
  createInterface({ input: child.stderr }).on('line', (line) => said.push(line));
  const launchedAt = () => Number(readFileSync(launchFile, 'utf8').trim()) / 1e6;
  const stop = async () => {
    if (watcher) watcher.kill('SIGTERM');
    const exit = stopProcess(child);
    const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
    await exit;
    clearTimeout(timer);
    xvfb.process.kill('SIGTERM');
  };
  const tree = () => [child.pid, ...descendants(child.pid)];
  if (settled) {
    settled = settled.then((seen) => ({ launched: launchedAt(), ...seen }));
    settled.catch(() => {});
  }
  return { pid: child.pid, child, tree, launchedAt, settled, said, display: xvfb.display, stop };
}

/**
 * Waits until the tree under `running` has used under 30 ms of processor time in each of
 * three consecutive seconds (nothing can ask the page whether it is done).
 */
export async function untilQuiet(running, { minProcesses = 2 } = {}) {
  let last = -1;
  let still = 0;
  await waitFor(() => {
    if (running.child.exitCode !== null) throw new Error(`The program ended (${running.child.exitCode})`);
    const tree = running.tree();
    const used = tree.reduce((sum, pid) => sum + cpuMs(pid), 0);
    still = tree.length >= minProcesses && used - last < 30 ? still + 1 : 0;
    last = used;
    return still >= 3 ? true : undefined;
  }, { what: 'the program to settle', interval: 1000, timeout: SETTLE_LIMIT_MS });
}

/** Median and spread of a list of numbers. */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.round(q * (sorted.length - 1))))];
  const mid = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return { median: mid, min: sorted[0], max: sorted[sorted.length - 1], p10: at(0.1), p90: at(0.9), n: sorted.length };
}

// Both sides signed in once through their drivers and closed again, so that each later plain
// launch starts over the copy it kept.
export async function signInBothSides(desk, chrome) {
  await desk.start();
  await desk.signIn();
  await desk.stop();
  await chrome.start();
  await chrome.signIn();
  await chrome.stop();
}
