// The render benchmark's draws as a person gets them: the window started as a person starts it
// (no WebDriver, whose GL path draws differently) and Chromium --app with its DevTools
// connection idle, each on its own Xvfb display. Clicks go in through XTest and the time runs
// from the click until the window's pixels settle (xsettle.c); the redraw after one change is
// the page's own timed poll bringing it in, timed from that pass's first read at the server
// (noted by tap.js) to the changed task's pixels on the screen. Only the calibration before it
// asks the pages where things are.
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';
import { pageAct } from '../support/page-probes.js';
import { passStart } from './tap.js';

const HERE = dirname(fileURLToPath(import.meta.url));
// The page's timed poll runs every 5 s (its default): a change is brought in within that.
const REDRAW_LIMIT_MS = 20000;
const DRAW_LIMIT_MS = 120000;
const QUIET_MS = 1500;

export function buildSettle(folder) {
  const output = join(folder, 'xsettle');
  execFileSync('cc', ['-O2', '-o', output, join(HERE, 'xsettle.c'), '-lX11', '-lXext', '-lXtst', '-lXdamage'], { stdio: 'inherit' });
  return output;
}

export function settleProbe(path, display) {
  const child = spawn(path, [], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const ask = (command) => new Promise((done) => {
    waiting.push(done);
    child.stdin.write(`${command}\n`);
  });
  const seen = (line) => {
    const [start, first, last, changes, ...times] = line.split(' ').map(Number);
    return { start, first: first ? first - start : null, last: last ? last - start : null, times, changes };
  };
  const r = (box) => `${box.x} ${box.y} ${box.w} ${box.h}`;
  return {
    async geometry() {
      const [x, y, w, h] = (await ask('geometry')).split(' ').map(Number);
      return { x, y, w, h };
    },
    click: async (point, box, quiet = QUIET_MS, limit = DRAW_LIMIT_MS) =>
      seen(await ask(`click ${Math.round(point.x)} ${Math.round(point.y)} ${r(box)} ${quiet} ${limit}`)),
    watch: async (box, quiet = 300, limit = REDRAW_LIMIT_MS) => seen(await ask(`watch ${r(box)} ${quiet} ${limit}`)),
    stop() {
      child.stdin.end();
      return new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
    },
  };
}

// In the page: where the bench clicks and watches, in the page's own coordinates.
function pagePlaces() {
  const box = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  };
  const first = (selector) => document.querySelector(selector);
  return {
    rows: [...document.querySelectorAll('.board-row[data-board]')].map((row) => ({ board: row.dataset.board, box: box(row) })),
    list: box(first('[data-action="layout"][data-layout="list"]')),
    columns: box(first('[data-action="layout"][data-layout="columns"]')),
    home: box(first('[data-action="go-home"]')),
    card: first('.wcard[data-item]') && { item: first('.wcard[data-item]').dataset.item, box: box(first('.wcard[data-item]')) },
    row: first('.lrow[data-item]') && { item: first('.lrow[data-item]').dataset.item, box: box(first('.lrow[data-item]')) },
    path: location.pathname,
    inner: { width: window.innerWidth, height: window.innerHeight },
  };
}

const centre = (origin, b) => ({ x: origin.x + b.left + b.width / 2, y: origin.y + b.top + b.height / 2 });
const onScreen = (origin, b, inset = 0) => ({
  x: Math.round(origin.x + b.left + inset), y: Math.round(origin.y + b.top + inset),
  w: Math.max(1, Math.round(b.width - 2 * inset)), h: Math.max(1, Math.round(b.height - 2 * inset)),
});

/**
 * Reads, through the side's driver, where the board's row, the layout buttons, the home link
 * and the first task's card and row are, and where the page sits on the screen (checked by an
 * XTest click on the board's row that must open the board). Leaves the side on Home.
 */
export async function calibrate(side, label, probe, boardId, items) {
  await side.run(pageAct, { act: 'home' });
  const home = await side.run(pagePlaces);
  const row = home.rows.find((entry) => entry.board === String(boardId));
  if (!row) throw new Error(`No row for the bench board on Home in ${label}`);
  const g = await probe.geometry();
  const candidates = [
    { x: g.x, y: g.y },
    { x: g.x + (g.w - home.inner.width) / 2, y: g.y + g.h - home.inner.height },
  ];
  const screen = { x: g.x, y: g.y, w: g.w, h: g.h };
  for (const origin of candidates) {
    await probe.click(centre(origin, row.box), screen, 800, 30000);
    const there = await side.until((state) => state.items >= items, 'the board', { timeout: 20000 }).catch(() => null);
    if (!there) {
      await side.run(pageAct, { act: 'home' });
      continue;
    }
    const board = await side.run(pagePlaces);
    await side.run(pageAct, { act: 'layout', layout: 'list', items });
    const list = await side.run(pagePlaces);
    await side.run(pageAct, { act: 'layout', layout: 'columns', items });
    await side.run(pageAct, { act: 'home' });
    if (!board.card || !list.row || !board.list || !board.home) throw new Error(`The board in ${label} lacks a card, a row or a button the bench needs`);
    return {
      geometry: g,
      origin,
      screen,
      row: row.box,
      list: board.list,
      columns: board.columns,
      home: board.home,
      card: board.card,
      lrow: list.row,
    };
  }
  throw new Error(`An XTest click on the board's row did not open it in ${label} (window at ${JSON.stringify(g)})`);
}

/** The same places for a window of the same size elsewhere on its screen. */
export function moved(place, geometry) {
  if (geometry.w !== place.geometry.w || geometry.h !== place.geometry.h) {
    throw new Error(`The window started without WebDriver is ${geometry.w}x${geometry.h}, not ${place.geometry.w}x${place.geometry.h} as measured`);
  }
  return {
    ...place,
    geometry,
    screen: { x: geometry.x, y: geometry.y, w: geometry.w, h: geometry.h },
    origin: { x: place.origin.x - place.geometry.x + geometry.x, y: place.origin.y - place.geometry.y + geometry.y },
  };
}

/**
 * One round on one side, from Home: the board in Columns, one change brought in by the timed
 * poll, List, another change, back to Columns and Home. `change(itemId, n)` makes a change on
 * the server and answers the wall-clock ms at which it was made; `tap` holds the reads.
 */
export async function seenRound({ probe, place, tap, change, itemsPath, out }) {
  const o = place.origin;
  const whole = place.screen;
  const drawn = (seen, what) => {
    if (seen.last === null) throw new Error(`Nothing changed on the screen for ${what}`);
    return seen.last;
  };
  out.columnsFirst.push(drawn(await probe.click(centre(o, place.row), whole), 'the board'));
  const redraw = async (target, into) => {
    const madeAt = await change(target.item);
    // The task's own card or row: the connection mark in the header may change as a pass
    // begins, before anything is read. Quiet for longer than the poll's period, so that a
    // change before the pass cannot end the watch.
    const seen = await probe.watch(onScreen(o, target.box, 2), 6000);
    const began = passStart(tap.since(madeAt - 10000), madeAt, itemsPath);
    // The first change from that pass's start on: the watch began with the change on the server,
    // and a draw still settling from before is not the pass's.
    const shown = began === null ? undefined : seen.times.find((at) => at >= began);
    if (shown === undefined) out.misses += 1;
    else into.push(shown - began);
  };
  await redraw(place.card, out.columnsRedraw);
  out.listFirst.push(drawn(await probe.click(centre(o, place.list), whole), 'the List'));
  await redraw(place.lrow, out.listRedraw);
  await probe.click(centre(o, place.columns), whole);
  await probe.click(centre(o, place.home), whole);
}

/** Turns the page's timed poll back on (it was off for the measurements through the drivers). */
export async function pageAutoRefreshOn() {
  if (window.__DESKTOP__ && window.__DESKTOP__.core) {
    await window.__DESKTOP__.core.invoke('set_setting', { key: 'ui.autoRefresh', value: true });
  } else {
    localStorage.setItem('evrinpellam.autoRefresh', 'true');
  }
  return true;
}

/** The X display a WebDriver-run window is shown on. */
export function driverDisplay(desk) {
  return /(?:^|\0)DISPLAY=([^\0]*)/.exec(readFileSync(`/proc/${desk.session.driver.pid}/environ`, 'utf8'))[1];
}
