#!/usr/bin/env node
// Memory of the desktop window (the host and the engine's web and network processes under it)
// and of `chromium --app` (the browser and every process under it), each started as a person
// starts it: a plain process on a fresh Xvfb display, no WebDriver and no DevTools connection,
// over the copy it kept, idle on Home once it has settled. Each side is signed in once through
// its driver first. Counted two ways over the whole tree: each resident page once (the distinct
// page frames of /proc/PID/pagemap; the line says when those were hidden and what stands in)
// and PSS from /proc/PID/smaps_rollup, which splits shared pages with processes outside the
// tree and so moves with whatever else runs; the host alone by PSS as well. The sides
// alternate which goes first in each round. Median and min-max; printed, never asserted.
//   bench/memory/run.js [--idle SECONDS] [--rounds N] [--boards N] [--sizes 250,1000] [--binary PATH] [--page-dir DIR]
import { chromiumApp } from '../support/chromium-app.js';
import { option } from '../support/page-at.js';
import { treeMemory } from '../support/pages-once.js';
import { plainLaunch, signInBothSides, spread, untilQuiet } from '../support/plain-launch.js';
import { commandName, loadAverage } from '../support/proc.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const IDLE = Number(option('idle', 15));
const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const SIZES = String(option('sizes', '250,1000')).split(',').map(Number);
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);

const mb = (kib) => (kib / 1024).toFixed(0);
const range = (s) => `${mb(s.median)} MB (${mb(s.min)}-${mb(s.max)})`;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let method = null;

async function sample(spec, withHost) {
  const running = await plainLaunch(spec);
  try {
    await untilQuiet(running);
    await sleep(IDLE * 1000);
    const tree = running.tree();
    const all = treeMemory(tree);
    method = all.method;
    const host = withHost ? treeMemory([tree.find((pid) => commandName(pid) === 'evrinpellam') ?? running.pid]) : null;
    // Each process on its own (its shared libraries counted in full), to show where a tree's
    // memory lies; the same library appears under several processes here.
    const each = tree.map((pid) => ({ name: commandName(pid), ...treeMemory([pid]) })).filter((row) => row.processes > 0);
    return { once: all.once, pss: all.pss, processes: all.processes, hostPss: host?.pss, hostOnce: host?.once, each };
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
    const sides = { window: desk.plainSpec(), chromium: chrome.plainSpec() };
    const got = { window: [], chromium: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 ? ['chromium', 'window'] : ['window', 'chromium'];
      for (const side of order) got[side].push(await sample(sides[side], side === 'window'));
      const w = got.window[round];
      const c = got.chromium[round];
      console.log(`  round ${round + 1} (${order[0]} first, load ${loadAverage()}): window once ${mb(w.once)} MB, PSS ${mb(w.pss)} MB over ${w.processes} (host PSS ${mb(w.hostPss)} MB); Chromium once ${mb(c.once)} MB, PSS ${mb(c.pss)} MB over ${c.processes}`);
    }
    for (const side of ['window', 'chromium']) {
      const rows = got[side][ROUNDS - 1].each.sort((a, b) => b.once - a.once);
      console.log(`  ${side}, last round, each process alone (once / PSS / private): ${rows.map((r) => `${r.name} ${mb(r.once)}/${mb(r.pss)}/${mb(r.uss)}`).join(', ')}`);
    }
    const of = (side, key) => spread(got[side].map((row) => row[key]));
    const [wo, co, wp, cp] = [of('window', 'once'), of('chromium', 'once'), of('window', 'pss'), of('chromium', 'pss')];
    console.log(`${BOARDS} x ${items} on Home, ${IDLE} s idle after settling, ${ROUNDS} launches each, sides alternated, median (min-max):`);
    console.log(`  each page once: window ${range(wo)}   Chromium --app ${range(co)}   window / Chromium ${(wo.median / co.median).toFixed(2)} x (aim <= 0.6 x)`);
    console.log(`  PSS:            window ${range(wp)}   Chromium --app ${range(cp)}   window / Chromium ${(wp.median / cp.median).toFixed(2)} x`);
    console.log(`  host alone: PSS ${range(of('window', 'hostPss'))} (aim < 60 MB), each page once ${range(of('window', 'hostOnce'))}`);
  } finally {
    await desk.close();
    await chrome.close();
    await server.stop();
  }
}

console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
for (const items of SIZES) await measureSize(items);
console.log(`pages counted once by ${method}`);
console.log(`load average after: ${loadAverage()}`);
