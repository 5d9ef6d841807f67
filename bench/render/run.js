#!/usr/bin/env node
// The Work tab of a 2,000-task board in Columns and List in Chromium: the first draw (from the
// click on the board, or on the layout button, to the frame after the tasks are in the page)
// and the redraw after one task's title changes on the server and a poll brings it in, with
// the regions of the page that redraw rewrote. Figures are printed, never asserted.
//   bench/render/run.js [--rounds N] [--items N]
import { webSession } from '../../e2e/support/suite-server.js';
import { bootedPage, MUTATION_WATCH } from '../support/booted-page.js';
import { median, option } from '../support/page-at.js';
import { send } from '../support/seed.js';
import { startSeededServer } from '../support/seeded-server.js';

const ROUNDS = Number(option('rounds', 3));
const ITEMS = Number(option('items', 2000));

const server = await startSeededServer({ boards: 1, items: ITEMS });
let browser;
try {
  const ada = await webSession(server.url, 'ada');
  const list = await (await ada.fetch('/api/pellam/boards/')).json();
  const board = (Array.isArray(list) ? list : list.boards).find((b) => /^Bench board/.test(b.title));
  const itemsAnswer = await (await ada.fetch(`/api/pellam/items/?boardId=${board.boardId}`)).json();
  const items = Array.isArray(itemsAnswer) ? itemsAnswer : itemsAnswer.items;
  browser = await bootedPage(server.url);
  const { page } = browser;
  await page.evaluate(MUTATION_WATCH);

  // Resolves in the page once `count` tasks are drawn and a frame has followed.
  const drawn = (count) => page.evaluate(async (count) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
    while (document.querySelectorAll('[data-item]').length < count) await frame();
    await frame();
    await frame();
  }, count);
  const timed = async (action, count) => {
    await page.evaluate(() => { window.__t0 = performance.now(); });
    await action();
    await drawn(count);
    return page.evaluate(() => performance.now() - window.__t0);
  };

  const figures = { Columns: { first: [], redraw: [] }, List: { first: [], redraw: [] } };
  const regions = {};
  let edit = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(`${server.url}/pellam/`);
    await page.evaluate(async () => {
      const main = await import('/pellam/main.js');
      window.__bench = await main.boot(window);
    });
    await page.evaluate(MUTATION_WATCH);
    await page.locator('.board-row', { hasText: board.title }).first().waitFor({ timeout: 60000 });
    figures.Columns.first.push(await timed(() => page.locator('.board-row', { hasText: board.title }).first().click(), ITEMS));
    for (const layout of ['Columns', 'List']) {
      if (layout === 'List') {
        figures.List.first.push(await timed(() => page.getByRole('button', { name: 'List', exact: true }).click(), ITEMS));
      }
      const item = items[(edit * 37) % items.length];
      edit += 1;
      const title = `Changed for the redraw ${edit}`;
      await send(ada, 'PATCH', `/api/pellam/items/${item.itemId}/`, {
        expectedVersions: item.fieldVersions ?? {},
        changes: { titleMarkdown: title },
      });
      await page.evaluate(() => { window.__done = window.__watch(); window.__t0 = performance.now(); });
      await page.evaluate(() => window.__bench.sync.poll({ force: true }));
      await page.waitForFunction((text) => document.body.textContent.includes(text), title, { timeout: 60000 });
      await drawn(ITEMS);
      const ms = await page.evaluate(() => performance.now() - window.__t0);
      figures[layout].redraw.push(ms);
      regions[layout] = await page.evaluate(() => window.__done());
    }
  }
  console.log(`Chromium, one board of ${ITEMS} tasks, median of ${ROUNDS} rounds (poll's network time included in the redraw)`);
  for (const [layout, f] of Object.entries(figures)) {
    const r = regions[layout];
    console.log(`${layout.padEnd(8)} first draw ${median(f.first).toFixed(0).padStart(6)} ms   redraw after one change ${median(f.redraw).toFixed(0).padStart(6)} ms   (redraw/first ${(median(f.redraw) / median(f.first)).toFixed(2)} x)`);
    const top = Object.entries(r.regions).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([k, v]) => `${k} ${v}`).join(', ');
    console.log(`         one-task change: ${r.records} mutation records, ${r.added} nodes added, ${r.removed} removed; regions: ${top}`);
  }
  const trouble = await browser.trouble();
  if (trouble.length) console.log('page trouble:', trouble.join('\n'));
} finally {
  await browser?.close();
  await server.stop();
}
