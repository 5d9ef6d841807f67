#!/usr/bin/env node
// Chromium from navigation to the kept copy's first board row painted, with the copy already in
// its local storage: the time of the frame after the first `.board-row` appears, measured from
// the navigation's start. The page sets no mark of its own for that moment yet, so an observer
// installed before the page's scripts stands in for it; a mark named "pellam-first-data-draw",
// when the page sets one, is preferred. Printed, never asserted.
//   bench/start/run.js [--rounds N] [--boards N] [--items N]
import { bootedPage } from '../support/booted-page.js';
import { median, option } from '../support/page-at.js';
import { startSeededServer } from '../support/seeded-server.js';

const ROUNDS = Number(option('rounds', 5));
const BOARDS = Number(option('boards', 20));
const ITEMS = Number(option('items', 250));

const FIRST_ROW_WATCH = () => {
  const seen = new MutationObserver(() => {
    if (!document.querySelector('.board-row')) return;
    seen.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__firstRowPainted = performance.now(); }));
  });
  seen.observe(document, { subtree: true, childList: true });
};

const server = await startSeededServer({ boards: BOARDS, items: ITEMS });
let browser;
try {
  browser = await bootedPage(server.url);
  const { page, context } = browser;
  // Boot as the page itself does from here on, and let the copy be written.
  await context.addInitScript(() => { window.__pellamNoBoot = false; });
  await context.addInitScript(FIRST_ROW_WATCH);
  const times = [];
  let marked = false;
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(`${server.url}/pellam/`);
    await page.waitForFunction(() => window.__firstRowPainted !== undefined, null, { timeout: 120000 });
    const { painted, mark } = await page.evaluate(() => ({
      painted: window.__firstRowPainted,
      mark: performance.getEntriesByName('pellam-first-data-draw')[0]?.startTime ?? null,
    }));
    marked ||= mark !== null;
    times.push(mark ?? painted);
  }
  console.log(`Chromium, kept copy of ${BOARDS} boards x ${ITEMS} tasks, median of ${ROUNDS} loads`);
  console.log(`navigation to first board row painted ${median(times).toFixed(0)} ms (${marked ? "the page's mark" : 'observed, no mark in the page'})`);
  console.log('the window (desktop) side is not measured by this script yet');
} finally {
  await browser?.close();
  await server.stop();
}
