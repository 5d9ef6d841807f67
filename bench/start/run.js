#!/usr/bin/env node
// From launch to the first board's final pixels on screen, in the desktop window and in
// `chromium --app`, each started as a person starts it: a plain process on a fresh Xvfb display,
// no WebDriver and no DevTools connection. Each side is first signed in through its driver and
// left to keep its copy (the window keeps every size; the browser build keeps none over its size
// cap), then closed. For every timed launch, bench/support/screen-settle.c watches the display
// from before the launch, and bench/support/timed-launch.sh notes the launch moment on the same
// wall clock; the figure is the moment the screen first showed the pixels it then kept for
// three seconds, and the moment from which it differed from those in at most 1% of the screen
// (the board is in place; the sync indicator may still turn while the first poll runs); the
// window mapping is printed beside them. The sides alternate which goes first
// in each round, so a busy spell of the machine falls on both. Printed, never asserted.
//   bench/start/run.js [--rounds N] [--boards N] [--sizes 50,250,1000] [--binary PATH] [--page-dir DIR]
import { statSync } from 'node:fs';
import { chromiumApp } from '../support/chromium-app.js';
import { option } from '../support/page-at.js';
import { plainLaunch, signInBothSides, spread } from '../support/plain-launch.js';
import { loadAverage } from '../support/proc.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const SIZES = String(option('sizes', option('items', 250))).split(',').map(Number);
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);

const ms = (value) => `${value.toFixed(0)} ms`;
const range = (s) => `median ${ms(s.median)} (min-max ${s.min.toFixed(0)}-${s.max.toFixed(0)})`;

async function launchOnce(spec) {
  const running = await plainLaunch({ ...spec, watch: true });
  try {
    const seen = await running.settled;
    if (!seen.final) throw new Error('The screen never settled');
    return { mapped: seen.mapped - seen.launched, near: seen.near - seen.launched, final: seen.final - seen.launched, changes: seen.changes };
  } finally {
    await running.stop();
  }
}

async function measureSize(items) {
  const server = await startSeededServer({ boards: BOARDS, items, pageDir: PAGE_DIR });
  const desk = windowBench(server.url);
  const chrome = chromiumApp(server.url);
  try {
    await signInBothSides(desk, chrome);
    const copy = statSync(desk.config.cachePath).size;
    console.log(`${BOARDS} x ${items}: kept copy: window ${copy} bytes; Chromium ${chrome.keptChars ? `${chrome.keptChars} characters` : 'none (over the browser build\'s size cap), so it draws after its first read'}`);
    const sides = { window: desk.plainSpec(), chromium: chrome.plainSpec() };
    const times = { window: [], chromium: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 ? ['chromium', 'window'] : ['window', 'chromium'];
      for (const side of order) times[side].push(await launchOnce(sides[side]));
      const line = (side) => `${side} mapped ${ms(times[side][round].mapped)}, board in place ${ms(times[side][round].near)}, final pixels ${ms(times[side][round].final)}`;
      console.log(`  round ${round + 1} (${order[0]} first, load ${loadAverage()}): ${line('window')}; ${line('chromium')}`);
    }
    const w = spread(times.window.map((t) => t.final));
    const c = spread(times.chromium.map((t) => t.final));
    const wm = spread(times.window.map((t) => t.mapped));
    const cm = spread(times.chromium.map((t) => t.mapped));
    const wn = spread(times.window.map((t) => t.near));
    const cn = spread(times.chromium.map((t) => t.near));
    console.log(`${BOARDS} x ${items}, from launch, ${ROUNDS} launches each, sides alternated:`);
    console.log(`  to the first board's final pixels: window ${range(w)}   Chromium --app ${range(c)}   window / Chromium ${(w.median / c.median).toFixed(2)} x (aim <= 0.5 x)`);
    console.log(`  to the board in place (all but 1% of the screen final; a spinner or a changing label may still move): window ${range(wn)}   Chromium ${range(cn)}   ${(wn.median / cn.median).toFixed(2)} x`);
    console.log(`  window mapped: window ${range(wm)}   Chromium ${range(cm)}   ${(wm.median / cm.median).toFixed(2)} x`);
  } finally {
    await desk.close();
    await chrome.close();
    await server.stop();
  }
}

console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
for (const items of SIZES) await measureSize(items);
console.log(`load average after: ${loadAverage()}`);
