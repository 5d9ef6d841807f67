#!/usr/bin/env node
// From launch to the first board on screen, in the desktop window and in `chromium --app`, each
// started as a person starts it: a plain process on a fresh Xvfb display, no WebDriver and no
// DevTools connection. Each side is first signed in through its driver and left to keep its copy
// (the window keeps every size; the browser build keeps none over its size cap), then closed.
// For every timed launch, bench/support/screen-settle.c watches the display from before the
// launch, and bench/support/timed-launch.sh notes the launch moment on the same wall clock.
// Printed for each side: the window mapping; the board first shown (the first screen within 1%
// of the screen's tiles of the final one); the board in place (from then on always that near);
// the final pixels (first shown, then unchanged for three seconds). The window also writes its
// own start report (EVRINPELLAM_START_REPORT=1): the moment its page first wrote boards (its
// first-data-draw mark) and the first frame after it that changed more than 1% of the screen,
// which is the kept copy's board on screen. The sides alternate which goes first in each round,
// so a busy spell of the machine falls on both. Printed, never asserted.
//   bench/start/run.js [--rounds N] [--boards N] [--sizes 50,250,1000] [--binary PATH] [--page-dir DIR]
import { statSync } from 'node:fs';
import { chromiumApp } from '../support/chromium-app.js';
import { option } from '../support/page-at.js';
import { plainLaunch, signInBothSides, spread } from '../support/plain-launch.js';
import { loadAverage } from '../support/proc.js';
import { startSeededServer } from '../support/seeded-server.js';
import { START_REPORT_ENV, frameAfter, readStartReport } from '../support/start-report.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const SIZES = String(option('sizes', option('items', 250))).split(',').map(Number);
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);

const ms = (value) => `${value.toFixed(0)} ms`;
const range = (s) => `median ${ms(s.median)} (min-max ${s.min.toFixed(0)}-${s.max.toFixed(0)})`;

// A change touching this many 32 x 32 tiles of a 1920 x 1080 screen (1%) is more than an
// indicator or a caret.
const LARGE_CHANGE_TILES = 20;

async function launchOnce(spec) {
  const running = await plainLaunch({ ...spec, watch: true });
  try {
    const seen = await running.settled;
    if (!seen.final) throw new Error('The screen never settled');
    const from = (moment) => (moment ? moment - seen.launched : null);
    const report = readStartReport(running.said);
    const written = report.marks['pellam-first-data-draw'] ?? null;
    return {
      mapped: from(seen.mapped),
      shown: from(seen.shown),
      near: from(seen.near),
      final: from(seen.final),
      written: from(written),
      onScreen: written ? from(frameAfter(seen.frames, written, LARGE_CHANGE_TILES)) : null,
      report,
      launched: seen.launched,
      changes: seen.changes,
    };
  } finally {
    await running.stop();
  }
}

// The window's steps in one launch, from its launch, for the round's line.
function windowSteps(t) {
  const at = (moment) => (moment ? ms(moment - t.launched) : '-');
  const { notes, page, marks } = t.report;
  const steps = [
    ...Object.entries(notes), ['document read', page.responseEnd], ['document ready', page.domContentLoadedEventEnd],
    ...Object.entries(marks).map(([name, moment]) => [name.replace(/^pellam-/, ''), moment]),
  ].filter(([, moment]) => moment).sort((a, b) => a[1] - b[1]);
  return steps.map(([what, moment]) => `${what} ${at(moment)}`).join(', ');
}

async function measureSize(items) {
  const server = await startSeededServer({ boards: BOARDS, items, pageDir: PAGE_DIR });
  const desk = windowBench(server.url);
  const chrome = chromiumApp(server.url);
  try {
    await signInBothSides(desk, chrome);
    const copy = statSync(desk.config.cachePath).size;
    console.log(`${BOARDS} x ${items}: kept copy: window ${copy} bytes; Chromium ${chrome.keptChars ? `${chrome.keptChars} characters` : 'none (over the browser build\'s size cap), so it draws after its first read'}`);
    const sides = { window: { ...desk.plainSpec(), env: { ...desk.plainSpec().env, ...START_REPORT_ENV } }, chromium: chrome.plainSpec() };
    const times = { window: [], chromium: [] };
    const figure = (value) => (value === null ? 'none' : ms(value));
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 ? ['chromium', 'window'] : ['window', 'chromium'];
      for (const side of order) {
        let launch = await launchOnce(sides[side]);
        // On a busy machine the engine can take over three seconds to show the page after the
        // window's first draw, and the watch ends on that stillness: such a launch measured
        // the empty window, so it is said and made again (twice at most), watched until the
        // screen has stood still for ten seconds.
        for (let again = 0; side === 'window' && launch.written === null && again < 2; again += 1) {
          console.log(`    the window's screen stood still for three seconds before its page drew boards (final pixels ${figure(launch.final)}); launched again with a ten-second watch`);
          launch = await launchOnce({ ...sides[side], quietMs: 10000 });
        }
        times[side].push(launch);
      }
      const w = times.window[round];
      const c = times.chromium[round];
      console.log(`  round ${round + 1} (${order[0]} first, load ${loadAverage()}):`);
      console.log(`    window: mapped ${figure(w.mapped)}, boards written ${figure(w.written)}, on screen ${figure(w.onScreen)}, first shown ${figure(w.shown)}, in place ${figure(w.near)}, final pixels ${figure(w.final)}; ${w.changes} screen changes`);
      console.log(`      (${windowSteps(w)})`);
      console.log(`    chromium: mapped ${figure(c.mapped)}, first shown ${figure(c.shown)}, in place ${figure(c.near)}, final pixels ${figure(c.final)}; ${c.changes} screen changes`);
    }
    const of = (side, key) => spread(times[side].map((t) => t[key]).filter((v) => v !== null));
    const compare = (label, w, c) => console.log(`  ${label}: window ${range(w)}   Chromium --app ${range(c)}   window / Chromium ${(w.median / c.median).toFixed(2)} x`);
    console.log(`${BOARDS} x ${items}, from launch, ${ROUNDS} launches each, sides alternated:`);
    const onScreen = of('window', 'onScreen');
    if (onScreen.n) compare('first board with its data on screen (window: the first large frame after its page wrote the boards; Chromium: first shown) (aim <= 0.5 x)', onScreen, of('chromium', 'shown'));
    else console.log('  the window never reported its page\'s first boards');
    compare('board first shown (screen within 1% of its final tiles)', of('window', 'shown'), of('chromium', 'shown'));
    compare('board in place (from then on within 1%; a small indicator may still move)', of('window', 'near'), of('chromium', 'near'));
    compare('final pixels (then unchanged for three seconds)', of('window', 'final'), of('chromium', 'final'));
    compare('window mapped', of('window', 'mapped'), of('chromium', 'mapped'));
  } finally {
    await desk.close();
    await chrome.close();
    await server.stop();
  }
}

console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
for (const items of SIZES) await measureSize(items);
console.log(`load average after: ${loadAverage()}`);
