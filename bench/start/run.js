#!/usr/bin/env node
// From launch to the kept copy's first board drawn, in the desktop window and in `chromium --app`
// (shown on Xvfb), against one local suite server with the same seeded account. Each side is
// signed in once and left to keep its copy, then started again for every timed round. Both are
// launched through bench/support/timed-launch.sh, which notes the wall-clock moment just before it
// becomes the program, and the page's own "pellam-first-data-draw" mark (set when the first page
// with boards in it is written) is read back on the same clock. Rounds alternate between the two
// sides so a busy spell of the machine falls on both. Printed, never asserted.
//   bench/start/run.js [--rounds N] [--boards N] [--items N] [--binary PATH] [--page-dir DIR]
import { statSync } from 'node:fs';
import { chromiumApp } from '../support/chromium-app.js';
import { median, option } from '../support/page-at.js';
import { loadAverage } from '../support/proc.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const ITEMS = Number(option('items', 250));
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);

const marked = (state) => state.firstDataDraw !== null;

const server = await startSeededServer({ boards: BOARDS, items: ITEMS, pageDir: PAGE_DIR });
const desk = windowBench(server.url);
const chrome = chromiumApp(server.url);
try {
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
  await desk.start();
  await desk.signIn();
  await chrome.start();
  await chrome.signIn();
  const deskCopy = statSync(desk.config.cachePath).size;
  console.log(`kept copy: window ${deskCopy} bytes; Chromium ${chrome.keptChars ? `${chrome.keptChars} characters` : 'none (over the browser build\'s size cap), so its first draw waits for the first read'}`);
  const times = { window: [], chromium: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    await desk.restart();
    const shown = await desk.until(marked, 'the first data draw in the window');
    times.window.push(shown.firstDataDraw - desk.launchedAt());
    await chrome.restart();
    const drawn = await chrome.until(marked, 'the first data draw in Chromium');
    times.chromium.push(drawn.firstDataDraw - chrome.launchedAt());
    console.log(`  round ${round + 1}: window ${times.window[round].toFixed(0)} ms, Chromium ${times.chromium[round].toFixed(0)} ms`);
  }
  const w = median(times.window);
  const c = median(times.chromium);
  console.log(`launch to the kept copy's first board drawn, ${BOARDS} boards x ${ITEMS} tasks, median of ${ROUNDS} launches each`);
  console.log(`window ${w.toFixed(0)} ms   Chromium --app ${c.toFixed(0)} ms   window / Chromium ${(w / c).toFixed(2)} x (aim <= 0.6 x)`);
  console.log(`load average after: ${loadAverage()}`);
} finally {
  await desk.close();
  await chrome.close();
  await server.stop();
}
