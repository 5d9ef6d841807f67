#!/usr/bin/env node
// The Work tab of a board in Columns and List, in the desktop window and in `chromium --app` (on
// Xvfb), against one local suite server, measured two ways.
//
// Inside the page, through the drivers: the first draw (from the click on the board's row, or on
// the layout button, to two frames after every task is in the page) and the redraw after one
// task's title changes on the server and a poll brings it in (from the page's "online" event,
// which polls at once, to two frames after the new title is in the page; the poll's network time
// included), with the regions of the page that redraw rewrote and where the draw's time went
// (the page region's markup and write, the engine's style and layout, the two frames). Both
// sides are timed by the same in-page code (bench/support/page-probes.js) with the page's own
// clock, and their timed poll is off so only the measured passes run. The window runs under
// WebDriver here, which draws through GL, unlike a window started as a person starts it.
//
// As a person gets it (as-seen.js): the window started plainly, Chromium with its DevTools
// connection idle, clicks through XTest, from the click to the window's final pixels, and the
// redraw from the first read of the pass the page's own timer started to the changed task's
// pixels on the screen.
//
// The side that goes first changes every round, so a busy machine weighs on both alike. Medians
// of the rounds with their spread (lowest to highest); printed, never asserted.
//   bench/render/run.js [--rounds N] [--items N] [--binary PATH] [--page-dir DIR] [--only seen|marks]
import { webSession } from '../../e2e/support/suite-server.js';
import { chromiumApp } from '../support/chromium-app.js';
import { median, option } from '../support/page-at.js';
import { pageAct } from '../support/page-probes.js';
import { loadAverage } from '../support/proc.js';
import { send } from '../support/seed.js';
import { readyWithoutTimedPoll } from '../support/ready-side.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildSettle, calibrate, driverDisplay, moved, pageAutoRefreshOn, seenRound, settleProbe } from './as-seen.js';
import { startTap } from './tap.js';

const ROUNDS = Number(option('rounds', 3));
const ITEMS = Number(option('items', 200));
const ONLY = option('only', null);
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);


const regionsText = (r) => `${r.mutations} mutation records, ${r.added} nodes added, ${r.removed} removed; regions: `
  + Object.entries(r.regions).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => `${k} ${v}`).join(', ')
  + `; keyed parts replaced: ${r.parts.length} (${r.parts.slice(0, 4).join(', ')}${r.parts.length > 4 ? ', ...' : ''})`;
const spread = (list) => (list.length ? `${Math.min(...list).toFixed(0)}-${Math.max(...list).toFixed(0)}` : 'none');
const mid = (list) => (list.length ? median(list) : NaN);
const both = (w, c) => `window ${mid(w).toFixed(0)} ms (${spread(w)}), Chromium ${mid(c).toFixed(0)} ms (${spread(c)}), `
  + `window / Chromium ${(mid(w) / mid(c)).toFixed(2)} x`;
// Where a draw's time went, as medians: a poll's reads, the markup, its write, the scroll
// positions put back (which lays the page out), any style and layout left,
// what a poll awaits after its draw, and the two frames.
const PHASES = ['reads', 'markup', 'write', 'scrolls', 'layout', 'afterDraw', 'firstFrame', 'frames'];
const phaseText = (list) => PHASES.map((name) => {
  const values = list.map((p) => p && p[name]).filter((v) => typeof v === 'number' && v >= 0);
  return `${name} ${values.length ? mid(values).toFixed(0) : '-'}`;
}).join(', ');

const server = await startSeededServer({ boards: 1, items: ITEMS, pageDir: PAGE_DIR });
// Both sides reach the server through the tap, which notes when each read arrived.
const tap = await startTap(server.port);
const desk = windowBench(tap.url);
const chrome = chromiumApp(tap.url);
const work = mkdtempSync(join(tmpdir(), 'pellam-render-'));
const probes = [];
let plain = null;
try {
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
  const ada = await webSession(server.url, 'ada');
  const list = await (await ada.fetch('/api/pellam/boards/')).json();
  const board = (Array.isArray(list) ? list : list.boards).find((b) => /^Bench board/.test(b.title));
  const itemsAnswer = await (await ada.fetch(`/api/pellam/items/?boardId=${board.boardId}`)).json();
  const items = Array.isArray(itemsAnswer) ? itemsAnswer : itemsAnswer.items;
  const itemsPath = `/api/pellam/items/?boardId=${board.boardId}`;
  let edit = 0;
  // One change on the server, which each side's next poll brings in; answers when it was made.
  const change = async (itemId) => {
    const answer = await (await ada.fetch(itemsPath)).json();
    const item = (Array.isArray(answer) ? answer : answer.items).find((entry) => String(entry.itemId) === String(itemId));
    edit += 1;
    const title = `Changed for the redraw ${edit}`;
    await send(ada, 'PATCH', `/api/pellam/items/${itemId}/`, {
      expectedVersions: item.fieldVersions ?? {},
      changes: { titleMarkdown: title },
    });
    return { title, at: Date.now() };
  };

  await readyWithoutTimedPoll(desk, 'the window');
  await readyWithoutTimedPoll(chrome, 'Chromium');
  const sides = [['window', desk], ['Chromium --app', chrome]];

  if (ONLY !== 'seen') {
    const figures = {};
    const regions = {};
    for (const [label] of sides) {
      for (const layout of ['Columns', 'List']) {
        figures[`${layout}|${label}`] = { first: [], redraw: [], pass: [], firstPhases: [], redrawPhases: [] };
      }
    }
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 === 0 ? sides : [...sides].reverse();
      for (const [label, side] of order) {
        const first = await side.run(pageAct, { act: 'open', board: String(board.boardId), items: ITEMS, phases: true });
        figures[`Columns|${label}`].first.push(first.ms);
        figures[`Columns|${label}`].firstPhases.push(first.phases);
      }
      for (const layout of ['Columns', 'List']) {
        if (layout === 'List') {
          for (const [label, side] of order) {
            const first = await side.run(pageAct, { act: 'layout', layout: 'list', items: ITEMS, phases: true });
            figures[`List|${label}`].first.push(first.ms);
            figures[`List|${label}`].firstPhases.push(first.phases);
          }
        }
        const { title } = await change(items[((edit + 1) * 37) % items.length].itemId);
        for (const [label, side] of order) {
          const redraw = await side.run(pageAct, { act: 'poll', text: title, phases: true });
          const into = figures[`${layout}|${label}`];
          into.redraw.push(redraw.ms);
          into.pass.push(redraw.pass);
          into.redrawPhases.push(redraw.phases);
          regions[`${layout}|${label}`] = redraw;
        }
      }
      for (const [, side] of sides) {
        await side.run(pageAct, { act: 'layout', layout: 'columns', items: ITEMS });
        await side.run(pageAct, { act: 'home' });
      }
      console.log(`  round ${round + 1} through the drivers done; load ${loadAverage()}`);
    }
    console.log(`Through the drivers (window under WebDriver, drawing through GL): one board of ${ITEMS} tasks, median of ${ROUNDS} rounds, sides alternated (the poll's network time is part of the redraw)`);
    for (const layout of ['Columns', 'List']) {
      const w = figures[`${layout}|window`];
      const c = figures[`${layout}|Chromium --app`];
      console.log(`${layout.padEnd(8)} first draw: ${both(w.first, c.first)}   (aim <= 1.2 x)`);
      console.log(`${''.padEnd(8)}   where it went (ms): window ${phaseText(w.firstPhases)}; Chromium ${phaseText(c.firstPhases)}`);
      console.log(`${''.padEnd(8)} redraw after one change: ${both(w.redraw, c.redraw)}   (aim <= 1.2 x)`);
      console.log(`${''.padEnd(8)}   where it went (ms): window ${phaseText(w.redrawPhases)}; Chromium ${phaseText(c.redrawPhases)}`);
      console.log(`${''.padEnd(8)} of which between the poll pass's own start and end marks: ${both(w.pass, c.pass)}   (aim < 100 ms)`);
      for (const [label] of sides) console.log(`${''.padEnd(8)} one-task change in ${label}: ${regionsText(regions[`${layout}|${label}`])}`);
    }
  }

  if (ONLY !== 'marks') {
    const settlePath = buildSettle(work);
    // Where things are, read through the drivers; the timed poll back on for the next start.
    const deskCalibration = settleProbe(settlePath, driverDisplay(desk));
    probes.push(deskCalibration);
    const deskPlace = await calibrate(desk, 'the window', deskCalibration, board.boardId, ITEMS);
    await desk.run(pageAutoRefreshOn);
    const chromeProbe = settleProbe(settlePath, chrome.display);
    probes.push(chromeProbe);
    const chromePlace = await calibrate(chrome, 'Chromium', chromeProbe, board.boardId, ITEMS);
    await chrome.run(pageAutoRefreshOn);
    await chrome.page.reload();
    await chrome.until((state) => state.boards > 0 && state.live, 'Chromium after the reload');
    // The window as a person starts it, over the same settings and kept copy.
    plain = await desk.launchUnattended();
    const plainProbe = settleProbe(settlePath, plain.display);
    probes.push(plainProbe);
    const seenSides = [
      { label: 'window', probe: plainProbe, place: moved(deskPlace, await plainProbe.geometry()) },
      { label: 'Chromium --app', probe: chromeProbe, place: chromePlace },
    ];
    for (const side of seenSides) side.out = { columnsFirst: [], columnsRedraw: [], listFirst: [], listRedraw: [], misses: 0 };
    const madeAt = async (itemId) => (await change(itemId)).at;
    for (let round = 0; round < ROUNDS; round += 1) {
      const order = round % 2 === 0 ? seenSides : [...seenSides].reverse();
      for (const side of order) await seenRound({ probe: side.probe, place: side.place, tap, change: madeAt, itemsPath, out: side.out });
      console.log(`  round ${round + 1} as seen (${order[0].label} first): `
        + seenSides.map((side) => `${side.label} Columns ${side.out.columnsFirst.at(-1)?.toFixed(0)}/${side.out.columnsRedraw.at(-1)?.toFixed(0) ?? '-'} ms, `
          + `List ${side.out.listFirst.at(-1)?.toFixed(0)}/${side.out.listRedraw.at(-1)?.toFixed(0) ?? '-'} ms`).join('; ')
        + `; load ${loadAverage()}`);
    }
    const [w, c] = seenSides.map((side) => side.out);
    console.log(`As seen (window started plainly, Chromium --app, XTest clicks, pixels read from the X server): one board of ${ITEMS} tasks, median of ${ROUNDS} rounds, sides alternated`);
    console.log(`Columns  first draw, click to final pixels: ${both(w.columnsFirst, c.columnsFirst)}   (aim <= 1.2 x)`);
    console.log(`         redraw after one change, the timed poll's first read to the task's new pixels: ${both(w.columnsRedraw, c.columnsRedraw)}   (aim <= 1.2 x)`);
    console.log(`List     first draw, click to final pixels: ${both(w.listFirst, c.listFirst)}   (aim <= 1.2 x)`);
    console.log(`         redraw after one change, the timed poll's first read to the task's new pixels: ${both(w.listRedraw, c.listRedraw)}   (aim <= 1.2 x)`);
    console.log(`changes never seen on the screen within 20 s: window ${w.misses}, Chromium ${c.misses}`);
  }
  console.log(`load average after: ${loadAverage()}`);
} finally {
  for (const probe of probes) await probe.stop().catch(() => {});
  await plain?.stop();
  await desk.close();
  await chrome.close();
  await tap.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
