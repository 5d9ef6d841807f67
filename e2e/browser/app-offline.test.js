// The browser build when the server goes away: the offline line, the page coming back by itself
// when the server is started again on the same port with unsaved edits kept, and a reload with
// no server served by the offline worker with the kept copy.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openBoardFromHome, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';
import { startGateway } from '../support/gateway.js';
import { waitInPage } from './support/chromium.js';

// The browser itself reports each request that finds no server; those lines are the point of
// these tests, not faults of the page.
// A read cut short when the test stops the server ends with a length mismatch.
const UNREACHABLE = /net::ERR_(CONNECTION_REFUSED|FAILED|INTERNET_DISCONNECTED|CONTENT_LENGTH_MISMATCH)/;

describe('the browser build without its server', { timeout: 300000 }, () => {
  let app;
  let server;
  let browser;
  let page;

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ server, browser, page } = app);
  }, async () => {
    await app?.close();
  });

  const trouble = () => browser.trouble({ allow: [UNREACHABLE] });

  it('shows the offline line, keeps the draft and comes back when the server does', async () => {
    await openBoardFromHome(page, 'Website relaunch');
    await page.locator('.wcard .wc-title').first().click();
    const title = page.locator('#insp-title');
    await title.waitFor();
    const draft = `${await title.inputValue()} — not saved yet`;
    await title.fill(draft);

    await server.pause();
    const line = page.locator('[data-offline]');
    await line.waitFor({ timeout: 30000 });
    assert.match(await line.innerText(), /^You are offline\. Showing what Pellam last loaded/);
    assert.equal(await line.getAttribute('role'), 'status');
    assert.equal(await title.inputValue(), draft, 'going offline kept the typed title');
    assert.match(await page.locator('#live').innerText(), /Offline/);

    await server.resume();
    // The page retries by itself; nothing is clicked here.
    await line.waitFor({ state: 'detached', timeout: 45000 });
    await page.locator('#live', { hasText: 'Live' }).waitFor();
    assert.equal(await title.inputValue(), draft, 'coming back kept the typed title');
    await page.locator('#insp-discard').click();
    assert.deepEqual(await trouble(), []);
  });

  it('opens from the worker with the kept copy when reloaded with no server', async () => {
    await page.locator('.brand').click();
    await page.locator('.board-row').first().waitFor();
    const boards = await page.locator('.board-row .br-name').allInnerTexts();
    // The worker has taken over and kept the page's files.
    await waitInPage(page, async () => {
      if (!navigator.serviceWorker.controller) return false;
      const store = await caches.open('pellam-pages-1');
      const kept = (await store.keys()).map((request) => new URL(request.url).pathname);
      return kept.includes('/pellam/') && kept.includes('/pellam/main.js') && kept.includes('/pellam/views/app.js');
    }, null, { timeout: 30000, what: 'the offline worker to keep the page' });
    assert.ok(await page.evaluate(() => localStorage.getItem('evrinpellam.cache')), 'the page kept a copy');

    await server.pause();
    await page.reload();
    await page.locator('.board-row').first().waitFor();
    assert.deepEqual(await page.locator('.board-row .br-name').allInnerTexts(), boards);
    await page.locator('[data-offline]').waitFor({ timeout: 30000 });

    // A board's address never opened before, typed with no server: the kept front page opens
    // it, and its files, asked for below that address, come from the kept ones.
    const row = page.locator('.board-row', { hasText: 'Conference 2026' });
    const boardId = await row.getAttribute('data-board');
    await page.goto(`${server.url}/pellam/b/${encodeURIComponent(boardId)}/work`);
    await page.locator('h1.board-name', { hasText: 'Conference 2026' }).waitFor();
    await page.locator('.wcol').first().waitFor();

    await server.resume();
    await page.locator('[data-offline]').waitFor({ state: 'detached', timeout: 45000 });
    assert.deepEqual(await trouble(), []);
  });

  // A server that dies while the worker is keeping a newer copy of a file cuts that copy short;
  // the copy it had must still open the page with no connection.
  it('keeps the files it had when the server dies in the middle of sending one again', async () => {
    const gateway = await startGateway(server.url);
    const other = await browser.context.newPage();
    try {
      await other.goto(`${gateway.url}/pellam/`);
      await other.locator('#root > *').first().waitFor();
      await waitInPage(other, async () => Boolean(navigator.serviceWorker.controller
        && await (await caches.open('pellam-pages-1')).match('/pellam/main.js')), null, { timeout: 30000, what: 'the offline worker to keep main.js' });

      const whole = await (await fetch(`${server.url}/pellam/main.js`)).text();
      const kept = () => other.evaluate(async () => (await (await caches.open('pellam-pages-1')).match('/pellam/main.js'))?.text());
      gateway.cutShort((path) => path === '/pellam/main.js');
      await other.reload();
      for (const end = Date.now() + 15000; !gateway.cut.length;) {
        assert.ok(Date.now() < end, 'the gateway never cut main.js short');
        await new Promise((done) => setTimeout(done, 50));
      }
      // The browser tries the cut answer again a few times and the worker settles each attempt
      // some time after it; the kept file must stay whole throughout.
      for (const end = Date.now() + 3000; Date.now() < end;) {
        assert.equal(await kept(), whole, 'the kept main.js is the whole file');
        await new Promise((done) => setTimeout(done, 100));
      }
      gateway.cutShort(null);
      await gateway.stop();

      await other.reload();
      await other.locator('#root > *').first().waitFor();
      assert.equal(await kept(), whole, 'the kept main.js is the whole file');
    } finally {
      await other.close();
      await gateway.stop().catch(() => {});
    }
  });
});
