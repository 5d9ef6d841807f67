#!/usr/bin/env node
// An unchanged poll over 20 boards of 250 tasks in Chromium, on Home and on one board: the
// main thread's busy time per pass (Chromium's own TaskDuration over the pass, which leaves
// out the time spent waiting on the network), the pass's wall time, and the DOM mutations it
// caused (a MutationObserver; an unchanged pass should cause none). Printed, never asserted.
//   bench/poll-window/run.js [--rounds N] [--boards N] [--items N]
import { bootedPage, MUTATION_WATCH } from '../support/booted-page.js';
import { median, option } from '../support/page-at.js';
import { startSeededServer } from '../support/seeded-server.js';

const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const ITEMS = Number(option('items', 250));

const server = await startSeededServer({ boards: BOARDS, items: ITEMS });
let browser;
try {
  browser = await bootedPage(server.url);
  const { page, context } = browser;
  await page.evaluate(MUTATION_WATCH);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return 1000 * metrics.find((m) => m.name === 'TaskDuration').value;
  };

  const passes = async (where) => {
    const main = [];
    const wall = [];
    const mutations = [];
    await page.evaluate(() => window.__bench.sync.poll({ force: true }));  // settle first
    for (let round = 0; round < ROUNDS; round += 1) {
      const before = await busy();
      const { ms, seen } = await page.evaluate(async () => {
        const done = window.__watch();
        const t0 = performance.now();
        await window.__bench.sync.poll({ force: true });
        await new Promise((next) => requestAnimationFrame(() => requestAnimationFrame(next)));
        return { ms: performance.now() - t0, seen: done() };
      });
      main.push((await busy()) - before);
      wall.push(ms);
      mutations.push(seen.records);
    }
    console.log(`${where.padEnd(22)} main thread ${median(main).toFixed(1).padStart(7)} ms   wall ${median(wall).toFixed(0).padStart(6)} ms   DOM mutations ${Math.max(...mutations)} (most in one pass)`);
  };

  console.log(`Chromium, unchanged poll over ${BOARDS} boards x ${ITEMS} tasks, median of ${ROUNDS} passes`);
  await passes('Home');
  await page.locator('.board-row', { hasText: 'Bench board 1' }).first().click();
  await page.locator('[data-item]').first().waitFor({ timeout: 60000 });
  await passes('a board (Columns)');
  console.log('(main-thread time includes the measuring calls themselves; the aim for the window is <= 10 ms and 0 mutations)');
} finally {
  await browser?.close();
  await server.stop();
}
