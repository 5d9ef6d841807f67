#!/usr/bin/env node
// Keystroke to paint, as a person gets it: a key in the header's search box until the results
// pop-up shows the new results, and a key in an open task's title field until the glyph is on
// the screen, in the desktop window and in `chromium --app`, each on its own Xvfb display,
// against one local suite server with 20 boards of 250 tasks. Keys and clicks go in through the
// X server (XTest) and the time runs from the key press until the watched region's pixels
// differ, read back from the X server by a small helper (xprobe.c, built here against Xlib and
// XTest), so neither program is asked anything while it is measured.
//
// WebDriver and CDP only set things up: each side is signed in, its timed poll turned off, and
// the places of the search box, the pop-up and the title field read from the page (a click
// through XTest on the box is checked to focus it). The window is then started again as a
// person starts it, with no WebDriver (which changes its drawing path), over the same settings
// and kept copy; Chromium keeps its DevTools connection, idle while measured. The sides take
// turns, the first side changing every round, so a busy machine weighs on both alike.
// Medians, 90th percentiles and the spread of the rounds' medians; printed, never asserted.
// With --damage, one more round on each side prints what the X server was told each side drew
// for every search key (rectangles, their summed area and their bounds), which shows whether a
// key repaints the pop-up's rows or much more.
//   bench/keystroke/run.js [--rounds N] [--keys N] [--boards N] [--items N] [--binary PATH] [--page-dir DIR] [--damage]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromiumApp } from '../support/chromium-app.js';
import { option } from '../support/page-at.js';
import { loadAverage } from '../support/proc.js';
import { readyWithoutTimedPoll } from '../support/ready-side.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 5));
const KEYS = Number(option('keys', 8));
const BOARDS = Number(option('boards', 20));
const ITEMS = Number(option('items', 250));
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);
const DAMAGE = process.argv.includes('--damage');
const HERE = dirname(fileURLToPath(import.meta.url));
// Query typed before the timed keys; the timed keys then go "2", Backspace, "2", ... so each
// one changes the results ("task 1" and "task 12" list different tasks first).
const QUERY = 'task 1';
// A task whose title only it has, opened from the search box with Enter.
const TASK_QUERY = 'task 17 of';
// Glyphs at least three pixels wide, so a caret blink (one or two columns) is never taken for one.
const GLYPHS = 'mwnhkabdegopquvxyz';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function buildProbe(folder) {
  const output = join(folder, 'xprobe');
  execFileSync('cc', ['-O2', '-o', output, join(HERE, 'xprobe.c'), '-lX11', '-lXtst', '-lXdamage'], { stdio: 'inherit' });
  return output;
}

// One xprobe per display, answering a line per command.
function probe(path, display) {
  const child = spawn(path, [], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const ask = (command) => new Promise((done) => {
    waiting.push(done);
    child.stdin.write(`${command}\n`);
  });
  return {
    ask,
    async geometry() {
      const [x, y, w, h] = (await ask('geometry')).split(' ').map(Number);
      return { x, y, w, h };
    },
    click: (x, y) => ask(`click ${Math.round(x)} ${Math.round(y)}`),
    async key(name) {
      const said = await ask(`key ${name}`);
      if (said !== 'ok') throw new Error(`xprobe could not press ${name}: ${said}`);
    },
    async type(text) {
      for (const ch of text) {
        await this.key(ch === ' ' ? 'space' : ch);
        await sleep(30);
      }
    },
    quiet: (r, ms, minWidth = 1, timeout = 10000) => ask(`quiet ${r.x} ${r.y} ${r.w} ${r.h} ${ms} ${timeout} ${minWidth}`),
    async time(name, r, minWidth, timeout = 5000) {
      const said = await ask(`time ${name} ${r.x} ${r.y} ${r.w} ${r.h} ${minWidth} ${timeout}`);
      return said === 'miss' || said === 'badkey' ? null : Number(said.split(' ')[0]);
    },
    damage: (name, ms) => ask(`damage ${name} ${ms}`),
    stop() {
      child.stdin.end();
      return new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
    },
  };
}

// In the page: the places the bench clicks and watches, in the page's own coordinates.
function pagePlaces() {
  const box = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  };
  const search = document.getElementById('search');
  return {
    search: box(search && (search.closest('.search') || search)),
    pop: box(document.getElementById('search-pop')),
    title: box(document.getElementById('insp-title')),
    active: document.activeElement ? document.activeElement.id : null,
    inner: { width: window.innerWidth, height: window.innerHeight },
  };
}

const screenRect = (origin, r, inset = 0) => ({
  x: Math.round(origin.x + r.left + inset), y: Math.round(origin.y + r.top + inset),
  w: Math.max(1, Math.round(r.width - 2 * inset)), h: Math.max(1, Math.round(r.height - 2 * inset)),
});

// Where the page's top left corner is on the screen: the web view fills the desktop window;
// Chromium's app window has its own title bar above the page. Checked by clicking the search
// box through XTest and asking the page whether it took the focus.
async function calibrate(side, label, xprobe) {
  const places = await side.run(pagePlaces);
  if (!places.search) throw new Error(`No search box in ${label}`);
  const g = await xprobe.geometry();
  const candidates = [
    { x: g.x + (g.w - places.inner.width) / 2, y: g.y + g.h - places.inner.height },
    { x: g.x, y: g.y },
  ];
  for (const origin of candidates) {
    const r = screenRect(origin, places.search);
    await side.run(() => { document.activeElement?.blur?.(); return true; });
    await xprobe.click(r.x + r.w / 2, r.y + r.h / 2);
    await sleep(300);
    if ((await side.run(pagePlaces)).active === 'search') {
      // The pop-up and the task's title field, placed by the page itself.
      await xprobe.type(QUERY);
      await sleep(1500);
      const pop = (await side.run(pagePlaces)).pop;
      if (!pop) throw new Error(`No results pop-up in ${label}`);
      await xprobe.key('ctrl+a');
      await xprobe.key('BackSpace');
      await xprobe.type(TASK_QUERY);
      await sleep(1000);
      await xprobe.key('Return');
      let title = null;
      for (let look = 0; look < 60 && !title; look += 1) {
        await sleep(500);
        title = (await side.run(pagePlaces)).title;
      }
      if (!title) throw new Error(`The task did not open in ${label}`);
      await xprobe.key('Escape');
      await sleep(1500);
      if ((await side.run(pagePlaces)).title) throw new Error(`Escape did not close the task in ${label}`);
      return { origin, geometry: g, search: places.search, pop, title };
    }
  }
  throw new Error(`A click on the search box did not focus it in ${label} (window at ${JSON.stringify(g)})`);
}

// One round on one side: KEYS timed keys in the search box, then KEYS in the title field.
async function round(xprobe, place, out) {
  const o = place.origin;
  const box = screenRect(o, place.search);
  // Inside the border and the rounded corners, where only the rows are drawn.
  const pop = screenRect(o, place.pop, 4);
  const title = screenRect(o, place.title, 2);
  await xprobe.click(box.x + box.w / 2, box.y + box.h / 2);
  await xprobe.key('ctrl+a');
  await xprobe.key('BackSpace');
  await xprobe.type(QUERY.slice(0, -1));
  // A page busy with a long task paints nothing, which looks the same as one at rest: the last
  // letter of the query is waited for before anything is timed.
  await xprobe.time(QUERY.at(-1), pop, 1, 30000);
  await xprobe.quiet(pop, 400);
  for (let k = 0; k < KEYS; k += 1) {
    const ms = await xprobe.time(k % 2 === 0 ? '2' : 'BackSpace', pop, 1);
    if (ms === null) out.misses += 1;
    else out.search.push(ms);
    await xprobe.quiet(pop, 250);
  }
  await xprobe.key('ctrl+a');
  await xprobe.key('BackSpace');
  await xprobe.type(TASK_QUERY);
  await xprobe.quiet(pop, 400);
  // Enter opens the task; its panel is drawn where the title field is watched.
  if (await xprobe.time('Return', title, 1, 30000) === null) throw new Error('The task did not open');
  await xprobe.quiet(title, 500, 3, 20000);
  await xprobe.click(title.x + title.w - 6, title.y + title.h / 2);
  await xprobe.key('End');
  // Likewise one glyph, untimed, shows the task's page is ready for typing.
  await xprobe.time('period', title, 2, 30000);
  await xprobe.key('BackSpace');
  await xprobe.quiet(title, 400, 3);
  for (let k = 0; k < KEYS; k += 1) {
    const ms = await xprobe.time(GLYPHS[k % GLYPHS.length], title, 3);
    if (ms === null) out.misses += 1;
    else out.title.push(ms);
    await xprobe.quiet(title, 200, 3);
  }
  for (let k = 0; k < KEYS; k += 1) await xprobe.key('BackSpace');
  await xprobe.quiet(title, 300, 3);
  // The open panel covers the search box's right end: the task must be closed, and on a busy
  // machine Escape may come before the page listens again.
  for (let tries = 0; tries < 3; tries += 1) {
    if (await xprobe.time('Escape', title, 1, 10000) !== null) break;
  }
  await xprobe.quiet(box, 500, 3);
}

// What each search key made the side draw, as the X server saw it.
async function damageRound(xprobe, place, label) {
  const box = screenRect(place.origin, place.search);
  const pop = screenRect(place.origin, place.pop, 4);
  await xprobe.click(box.x + box.w / 2, box.y + box.h / 2);
  await xprobe.key('ctrl+a');
  await xprobe.key('BackSpace');
  await xprobe.type(QUERY);
  await xprobe.quiet(pop, 400);
  for (let k = 0; k < 4; k += 1) {
    const [rects, area, x, y, w, h] = (await xprobe.damage(k % 2 === 0 ? '2' : 'BackSpace', 600)).split(' ').map(Number);
    console.log(`  ${label} search key ${k + 1}: ${rects} rectangles drawn, ${(area / 1000).toFixed(0)} k pixels in all, within ${w}x${h} at ${x},${y}`
      + ` (the pop-up's rows: ${pop.w}x${pop.h} at ${pop.x},${pop.y})`);
    await xprobe.quiet(pop, 250);
  }
  // The same for keys in the task's title field.
  const title = screenRect(place.origin, place.title, 2);
  await xprobe.key('ctrl+a');
  await xprobe.key('BackSpace');
  await xprobe.type(TASK_QUERY);
  await xprobe.quiet(pop, 400);
  await xprobe.time('Return', title, 1, 30000);
  await xprobe.quiet(title, 500, 3, 20000);
  await xprobe.click(title.x + title.w - 6, title.y + title.h / 2);
  await xprobe.key('End');
  await xprobe.time('period', title, 2, 30000);
  await xprobe.quiet(title, 400, 3);
  for (let k = 0; k < 4; k += 1) {
    const said = (await xprobe.damage(GLYPHS[k], 600)).split(' ');
    const [rects, area, x, y, w, h] = said.map(Number);
    console.log(`  ${label} title key ${k + 1}: ${rects} rectangles drawn, ${(area / 1000).toFixed(0)} k pixels in all, within ${w}x${h} at ${x},${y}`
      + ` (the field: ${title.w}x${title.h} at ${title.x},${title.y}); first: ${said.slice(6).join(' ')}`);
    await xprobe.quiet(title, 250, 3);
  }
  for (let k = 0; k < 5; k += 1) await xprobe.key('BackSpace');
  await xprobe.time('Escape', title, 1, 10000);
  await sleep(500);
}

const sorted = (list) => [...list].sort((a, b) => a - b);
const quantile = (list, q) => {
  const s = sorted(list);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const ms = (value) => `${value.toFixed(1)} ms`;

const work = mkdtempSync(join(tmpdir(), 'pellam-keystroke-'));
const server = await startSeededServer({ boards: BOARDS, items: ITEMS, pageDir: PAGE_DIR });
const desk = windowBench(server.url);
const chrome = chromiumApp(server.url);
let running = null;
const probes = [];
try {
  const probePath = buildProbe(work);
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);

  await readyWithoutTimedPoll(desk, 'the window');
  const driverDisplay = /(?:^|\0)DISPLAY=([^\0]*)/.exec(readFileSync(`/proc/${desk.session.driver.pid}/environ`, 'utf8'))[1];
  const deskProbe = probe(probePath, driverDisplay);
  probes.push(deskProbe);
  const deskPlace = await calibrate(desk, 'the window', deskProbe);
  await deskProbe.stop();
  // As a person starts it: no WebDriver, the same settings and kept copy, a display of its own.
  running = await desk.launchUnattended();
  const plainProbe = probe(probePath, running.display);
  probes.push(plainProbe);
  const plainGeometry = await plainProbe.geometry();
  if (plainGeometry.w !== deskPlace.geometry.w || plainGeometry.h !== deskPlace.geometry.h) {
    throw new Error(`The window started without WebDriver is ${plainGeometry.w}x${plainGeometry.h}, not ${deskPlace.geometry.w}x${deskPlace.geometry.h} as measured`);
  }
  deskPlace.origin = {
    x: deskPlace.origin.x - deskPlace.geometry.x + plainGeometry.x,
    y: deskPlace.origin.y - deskPlace.geometry.y + plainGeometry.y,
  };

  await readyWithoutTimedPoll(chrome, 'Chromium');
  const chromeProbe = probe(probePath, chrome.display);
  probes.push(chromeProbe);
  const chromePlace = await calibrate(chrome, 'Chromium', chromeProbe);

  const sides = [
    { label: 'window', xprobe: plainProbe, place: deskPlace, out: { search: [], title: [], misses: 0, rounds: [] } },
    { label: 'Chromium --app', xprobe: chromeProbe, place: chromePlace, out: { search: [], title: [], misses: 0, rounds: [] } },
  ];
  for (let r = 0; r < ROUNDS; r += 1) {
    const order = r % 2 === 0 ? sides : [...sides].reverse();
    for (const side of order) {
      const mine = { search: [], title: [], misses: 0 };
      await round(side.xprobe, side.place, mine);
      side.out.search.push(...mine.search);
      side.out.title.push(...mine.title);
      side.out.misses += mine.misses;
      side.out.rounds.push({ search: quantile(mine.search, 0.5), title: quantile(mine.title, 0.5) });
    }
    console.log(`  round ${r + 1} (${order[0].label} first): `
      + sides.map((s) => `${s.label} search ${ms(s.out.rounds[r].search)}, title ${ms(s.out.rounds[r].title)}`).join('; ')
      + `; load ${loadAverage()}`);
  }

  if (DAMAGE) for (const side of sides) await damageRound(side.xprobe, side.place, side.label);

  console.log(`keystroke to changed pixels, ${BOARDS} boards x ${ITEMS} tasks, ${ROUNDS} rounds x ${KEYS} keys a side, sides alternated`);
  for (const [what, name] of [['search', 'search box, key to new results in the pop-up'], ['title', "task's title field, key to the glyph"]]) {
    console.log(name);
    const [w, c] = sides.map((s) => s.out[what]);
    for (const q of [[0.5, 'median'], [0.9, 'p90']]) {
      const a = quantile(w, q[0]);
      const b = quantile(c, q[0]);
      console.log(`  ${q[1].padEnd(6)} window ${ms(a)}, Chromium ${ms(b)}, window / Chromium ${(a / b).toFixed(2)} x   (aim <= 1.2 x)`);
    }
    for (const s of sides) {
      const medians = s.out.rounds.map((x) => x[what]);
      console.log(`  ${s.label}: ${s.out[what].length} keys, min ${ms(Math.min(...s.out[what]))}, max ${ms(Math.max(...s.out[what]))}, `
        + `round medians ${ms(Math.min(...medians))} to ${ms(Math.max(...medians))}`);
    }
  }
  console.log(`keys whose change never showed (5 s): window ${sides[0].out.misses}, Chromium ${sides[1].out.misses}`);
  console.log(`load average after: ${loadAverage()}`);
} finally {
  for (const p of probes) await p.stop().catch(() => {});
  await running?.stop();
  await desk.close();
  await chrome.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
