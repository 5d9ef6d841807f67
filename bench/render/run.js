#!/usr/bin/env node
// The Work tab of a 2,000-task board in Columns and List, in the desktop window and in
// `chromium --app` (on Xvfb), against one local suite server: the first draw (from the click on
// the board's row, or on the layout button, to two frames after every task is in the page) and
// the redraw after one task's title changes on the server and a poll brings it in (from the
// page's "online" event, which polls at once, to two frames after the new title is in the page;
// the poll's network time included), with the regions of the page that redraw rewrote. Both
// sides are timed by the same in-page code (bench/support/page-probes.js) with the page's own
// clock, and their timed poll is off so only the measured passes run. The side that goes first
// changes every round, so a busy machine weighs on both alike. Medians of the rounds with their
// spread (lowest to highest); printed, never asserted.
// The window runs under WebDriver here, which draws through GL (a window started as a person
// starts it draws without): the in-page marks this bench reads need a way into the page, and
// bench/keystroke measures the other drawing path from the X server instead.
//   bench/render/run.js [--rounds N] [--items N] [--binary PATH] [--page-dir DIR]
import { webSession } from '../../e2e/support/suite-server.js';
import { chromiumApp } from '../support/chromium-app.js';
import { median, option } from '../support/page-at.js';
import { pageAct } from '../support/page-probes.js';
import { loadAverage } from '../support/proc.js';
import { send } from '../support/seed.js';
import { readyWithoutTimedPoll } from '../support/ready-side.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 3));
const ITEMS = Number(option('items', 2000));
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);


const regionsText = (r) => `${r.mutations} mutation records, ${r.added} nodes added, ${r.removed} removed; regions: `
  + Object.entries(r.regions).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => `${k} ${v}`).join(', ')
  + `; keyed parts replaced: ${r.parts.length} (${r.parts.slice(0, 4).join(', ')}${r.parts.length > 4 ? ', ...' : ''})`;

const server = await startSeededServer({ boards: 1, items: ITEMS, pageDir: PAGE_DIR });
const desk = windowBench(server.url);
const chrome = chromiumApp(server.url);
try {
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
  const ada = await webSession(server.url, 'ada');
  const list = await (await ada.fetch('/api/pellam/boards/')).json();
  const board = (Array.isArray(list) ? list : list.boards).find((b) => /^Bench board/.test(b.title));
  const itemsAnswer = await (await ada.fetch(`/api/pellam/items/?boardId=${board.boardId}`)).json();
  const items = Array.isArray(itemsAnswer) ? itemsAnswer : itemsAnswer.items;

  await readyWithoutTimedPoll(desk, 'the window');
  await readyWithoutTimedPoll(chrome, 'Chromium');
  const sides = [['window', desk], ['Chromium --app', chrome]];
  const figures = {};
  const regions = {};
  for (const [label] of sides) {
    for (const layout of ['Columns', 'List']) figures[`${layout}|${label}`] = { first: [], redraw: [], pass: [] };
  }
  let edit = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const order = round % 2 === 0 ? sides : [...sides].reverse();
    for (const [label, side] of order) {
      const first = await side.run(pageAct, { act: 'open', board: String(board.boardId), items: ITEMS });
      figures[`Columns|${label}`].first.push(first.ms);
    }
    for (const layout of ['Columns', 'List']) {
      if (layout === 'List') {
        for (const [label, side] of order) {
          const first = await side.run(pageAct, { act: 'layout', layout: 'list', items: ITEMS });
          figures[`List|${label}`].first.push(first.ms);
        }
      }
      // One change on the server, which each side's next poll brings in.
      const item = items[(edit * 37) % items.length];
      edit += 1;
      const title = `Changed for the redraw ${edit}`;
      await send(ada, 'PATCH', `/api/pellam/items/${item.itemId}/`, {
        expectedVersions: item.fieldVersions ?? {},
        changes: { titleMarkdown: title },
      });
      for (const [label, side] of order) {
        const redraw = await side.run(pageAct, { act: 'poll', text: title });
        figures[`${layout}|${label}`].redraw.push(redraw.ms);
        figures[`${layout}|${label}`].pass.push(redraw.pass);
        regions[`${layout}|${label}`] = redraw;
      }
    }
    for (const [, side] of sides) {
      await side.run(pageAct, { act: 'layout', layout: 'columns', items: ITEMS });
      await side.run(pageAct, { act: 'home' });
    }
  }
  console.log(`one board of ${ITEMS} tasks, median of ${ROUNDS} rounds, sides alternated (the poll's network time is part of the redraw)`);
  const spread = (list) => `${Math.min(...list).toFixed(0)}-${Math.max(...list).toFixed(0)}`;
  const both = (w, c) => `window ${median(w).toFixed(0)} ms (${spread(w)}), Chromium ${median(c).toFixed(0)} ms (${spread(c)}), `
    + `window / Chromium ${(median(w) / median(c)).toFixed(2)} x`;
  for (const layout of ['Columns', 'List']) {
    const w = figures[`${layout}|window`];
    const c = figures[`${layout}|Chromium --app`];
    console.log(`${layout.padEnd(8)} first draw: ${both(w.first, c.first)}   (aim <= 1.2 x)`);
    console.log(`${''.padEnd(8)} redraw after one change: ${both(w.redraw, c.redraw)}   (aim <= 1.2 x)`);
    console.log(`${''.padEnd(8)} of which between the poll pass's own start and end marks: ${both(w.pass, c.pass)}   (aim < 100 ms)`);
    for (const [label] of sides) console.log(`${''.padEnd(8)} one-task change in ${label}: ${regionsText(regions[`${layout}|${label}`])}`);
  }
  console.log(`load average after: ${loadAverage()}`);
} finally {
  await desk.close();
  await chrome.close();
  await server.stop();
}
