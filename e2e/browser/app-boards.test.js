// A person's day with the browser build, by clicks, keys and typing: signing in from the page's
// card, Home, a board in its three layouts, a task opened, edited and saved, tasks added, moved
// and deleted, searching, Escape, Back, and a poll that changes nothing leaving the page alone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openBoardFromHome, signInFromCard, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

const HOSTILE = `<img src=x onerror="document.title='pwned'">`;

describe('the browser build from start to end', { timeout: 300000 }, () => {
  let app;
  let server;
  let browser;
  let page;
  let ada;

  const boardItems = async (boardId) => {
    const answer = await ada.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(boardId)}`);
    const body = await answer.json();
    return Array.isArray(body) ? body : body.items;
  };
  const boardIdOf = () => decodeURIComponent(new URL(page.url()).pathname.split('/')[3]);
  const toast = (text) => page.locator('#toast.show', { hasText: text }).waitFor();

  startAndStop(async () => {
    // Signing in is the first test's subject.
    app = await signedInApp('ada', { signIn: false });
    ({ server, browser, page, api: ada } = app);
  }, async () => {
    await app?.close();
  });

  it('signs in from the card and shows Home with what needs attention and the boards', async () => {
    await signInFromCard(page, server.url, 'ada');
    assert.equal(new URL(page.url()).pathname, '/pellam/');
    const attention = page.locator('section.attention');
    await attention.getByRole('heading', { name: 'Attention across all boards' }).waitFor();
    assert.ok(await attention.locator('.att-row').count() >= 1, 'the demo data has work that needs attention');
    const titles = await page.locator('.board-row .br-name').allInnerTexts();
    for (const title of ['Website relaunch', 'Conference 2026', 'Kitchen renovation']) {
      assert.ok(titles.includes(title), `${title} is among ${titles.join(', ')}`);
    }

    // Ctrl+click on a board is the browser's: a new tab at the board, and this page stays.
    const row = page.locator('.board-row', { hasText: 'Conference 2026' });
    const [tab] = await Promise.all([
      browser.context.waitForEvent('page'),
      row.click({ modifiers: ['Control'] }),
    ]);
    // The new tab starts on an empty address and reaches the board's a moment later.
    const board = new URL(await row.getAttribute('href'), server.url).pathname;
    await tab.waitForURL((url) => url.pathname === board, { waitUntil: 'domcontentloaded' });
    assert.equal(new URL(page.url()).pathname, '/pellam/');
    await tab.close();
    assert.deepEqual(await browser.trouble(), []);
  });

  it('opens a board in Columns, then List, and as an accordion in a narrow window', async () => {
    await openBoardFromHome(page, 'Website relaunch');
    await page.locator('.work-columns .wcol').first().waitFor();
    const columns = await page.locator('.wcol h2').allInnerTexts();
    assert.ok(columns.length >= 2, `columns: ${columns}`);

    await page.getByRole('button', { name: 'List', exact: true }).click();
    await page.locator('.work-list .lgroup').first().waitFor();
    assert.deepEqual(await page.locator('.lgroup .lg-name').allInnerTexts(), columns, 'one group per column, same order');
    assert.match(new URL(page.url()).search, /layout=list/);

    await page.setViewportSize({ width: 430, height: 860 });
    await page.locator('#app[data-mode="docked"] .accordions .acc').first().waitFor();
    const sections = page.locator('.acc');
    assert.equal(await sections.count(), columns.length);
    const second = sections.nth(1);
    assert.equal(await second.locator('.acc-head').getAttribute('aria-expanded'), 'false');
    await second.locator('.acc-head').click();
    await page.locator('.acc.is-open').nth(1).waitFor();
    assert.equal(await second.locator('.acc-head').getAttribute('aria-expanded'), 'true');
    // Narrow, a task is a page of its own with a way back.
    await second.locator('.wcard .wc-title').first().click();
    await page.locator('#page #inspector.insp-page').waitFor();
    assert.equal(await page.locator('#inspector-host #inspector').count(), 0);
    await page.locator('#page [data-action="close-task"]').first().click();
    await page.locator('.accordions').waitFor();
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.locator('#app[data-mode="wide"] .work-list').waitFor();
    await page.getByRole('button', { name: 'Columns', exact: true }).click();
    await page.locator('.work-columns').waitFor();
    assert.deepEqual(await browser.trouble(), []);
  });

  it('opens a task, edits it and saves it to the server', async () => {
    const boardId = boardIdOf();
    const card = page.locator('.wcard').first();
    const title = await card.locator('.wc-title').innerText();
    await card.locator('.wc-title').click();
    const inspector = page.locator('#inspector');
    await inspector.waitFor();
    assert.equal(await page.locator('#insp-title').inputValue(), title);
    assert.match(new URL(page.url()).pathname, /\/t\//);

    const changed = `${title} (checked)`;
    await page.locator('#insp-title').fill(changed);
    await page.locator('#insp-dirty').waitFor({ state: 'visible' });
    await page.locator('#insp-status').click();
    await page.locator('.menu-status [data-action="pick-status"][data-status="blocked"]').click();
    await page.locator('#insp-reason').fill('Waiting for the printer');
    await page.locator('#insp-save').click();
    await toast('Saved');

    const saved = (await boardItems(boardId)).find((item) => item.titleMarkdown === changed);
    assert.ok(saved, 'the server has the new title');
    assert.equal(saved.status, 'blocked');
    assert.equal(saved.statusReason, 'Waiting for the printer');
    await page.locator('.wcard .wc-title', { hasText: changed }).waitFor();
    await page.locator('#inspector [data-action="close-task"]').first().click();
    await inspector.waitFor({ state: 'detached' });
    assert.deepEqual(await browser.trouble(), []);
  });

  it('shows a hostile title as text and runs nothing; adds, moves and deletes a task', async () => {
    const boardId = boardIdOf();
    const firstColumn = page.locator('.wcol').first();
    const secondColumn = page.locator('.wcol').nth(1);
    const secondName = await secondColumn.locator('h2').innerText();
    await firstColumn.locator('.wadd').click();
    const dialog = page.locator('dialog#dlg-add-task');
    await dialog.waitFor();
    // The root is marked while the dialog is open, so the scroll bars under it are hidden.
    const underDialog = () => page.evaluate(() => ({
      marked: document.documentElement.classList.contains('modal-open'),
      bars: CSS.supports('scrollbar-width', 'none') ? getComputedStyle(document.getElementById('page')).scrollbarWidth : 'none',
    }));
    assert.deepEqual(await underDialog(), { marked: true, bars: 'none' });
    await page.locator('#dlg-title').fill(HOSTILE);
    await dialog.locator('button[type="submit"]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await underDialog()).marked, false, 'the mark goes with the dialog');

    const card = page.locator('.wcard', { hasText: HOSTILE });
    await card.waitFor();
    assert.equal(await page.title(), 'EvrinPellam', 'the title was never rewritten');
    assert.equal(await page.locator('#root img[src="x"]').count(), 0, 'the title made no image element');
    const created = (await boardItems(boardId)).find((item) => item.titleMarkdown === HOSTILE);
    assert.ok(created, 'the server has the task');

    // Moved by dragging its card onto the next column.
    await card.dragTo(secondColumn.locator('.wcol-body'));
    await toast(`Moved to “${secondName}”`);
    await secondColumn.locator('.wcard', { hasText: HOSTILE }).waitFor();
    const moved = (await boardItems(boardId)).find((item) => item.itemId === created.itemId);
    assert.notEqual(String(moved.categoryId), String(created.categoryId));

    // Deleted from the inspector's More menu.
    await secondColumn.locator('.wcard', { hasText: HOSTILE }).locator('.wc-title').click();
    await page.locator('#insp-more').click();
    await page.locator('.menu-more [data-action="delete-task"]').click();
    const confirm = page.locator('dialog#dlg-delete');
    await confirm.waitFor();
    // The delete is held back while its toast offers Undo, and sent when the toast ends.
    const sent = page.waitForResponse((response) => response.request().method() === 'DELETE'
      && new URL(response.url()).pathname.endsWith(`/items/${created.itemId}/`));
    await confirm.locator('button[type="submit"]').click();
    await page.locator('.wcard', { hasText: HOSTILE }).waitFor({ state: 'detached' });
    await page.mouse.move(5, 5);
    assert.equal((await sent).status(), 204);
    assert.equal((await boardItems(boardId)).some((item) => item.itemId === created.itemId), false);
    assert.equal(await page.title(), 'EvrinPellam');
    assert.deepEqual(await browser.trouble(), []);
  });

  it('finds a task with the search box and opens the first result with Enter', async () => {
    await page.locator('.brand').click();
    await page.locator('.board-row').first().waitFor();
    const search = page.locator('#search');
    await search.click();
    await search.pressSequentially('news archive');
    const first = page.locator('.search-pop .sr-row.is-first');
    await first.waitFor();
    // The pop-up hangs under the drawn box, its left edge on the box's, at least 320 px wide.
    const place = await page.evaluate(() => {
      const box = document.querySelector('#search').closest('.search').getBoundingClientRect();
      const pop = document.querySelector('.search-pop').getBoundingClientRect();
      return { top: pop.top - box.bottom, left: pop.left - box.left, width: pop.width, boxWidth: box.width };
    });
    assert.ok(Math.abs(place.top - 6) <= 1, `6 px under the box, not ${place.top}`);
    assert.ok(Math.abs(place.left) <= 1, `left edges line up, off by ${place.left}`);
    assert.ok(Math.abs(place.width - Math.max(320, place.boxWidth)) <= 1, `width ${place.width}`);
    const wanted = await first.locator('.sr-title').innerText();
    await search.press('Enter');
    await page.locator('#inspector').waitFor();
    assert.equal(await page.locator('#insp-title').inputValue(), wanted);
    assert.equal(await search.inputValue(), '', 'the search text is cleared');
    assert.equal(await page.locator('.search-pop').count(), 0);

    // Nothing found: Enter does nothing and keeps the text. The open task's panel covers the
    // box, so the key that finds work is the way there.
    await page.keyboard.press('/');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'search');
    await page.keyboard.type('zzqx nothing');
    await page.locator('.search-pop', { hasText: 'Nothing found' }).waitFor();
    const where = page.url();
    await search.press('Enter');
    assert.equal(page.url(), where);
    assert.equal(await search.inputValue(), 'zzqx nothing');
    assert.deepEqual(await browser.trouble(), []);
  });

  it('takes Escape in three steps: the search text, then the open menu, then the task', async () => {
    // A task is open and the search box holds text from the last test.
    await page.locator('#inspector').waitFor();
    await page.locator('.allboards').click();
    await page.locator('.menu-boards').waitFor();
    await page.locator('#search').focus();

    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#search').inputValue(), '');
    assert.equal(await page.locator('.search-pop').count(), 0);
    assert.equal(await page.locator('.menu-boards').count(), 1, 'the menu is still open');

    await page.keyboard.press('Escape');
    await page.locator('.menu-boards').waitFor({ state: 'detached' });
    assert.equal(await page.locator('#inspector').count(), 1, 'the task is still open');

    await page.keyboard.press('Escape');
    await page.locator('#inspector').waitFor({ state: 'detached' });
    assert.doesNotMatch(new URL(page.url()).pathname, /\/t\//);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('turns Hide completed off when the task opened is one it hides', async () => {
    await page.locator('.brand').click();
    await openBoardFromHome(page, 'Website relaunch');
    const hide = page.locator('button.hide-closed');
    await hide.click();
    await page.locator('button.hide-closed.is-on').waitFor();
    await page.locator('.wcard .wc-title', { hasText: 'Home page layout' }).waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await page.keyboard.type('Home page layout');
    await page.locator('.search-pop .sr-row.is-first', { hasText: 'Home page layout' }).waitFor();
    await page.keyboard.press('Enter');
    await toast('Hide completed is off so that task shows.');
    await page.locator('.wcard .wc-title', { hasText: 'Home page layout' }).waitFor();
    assert.equal(await hide.getAttribute('aria-pressed'), 'false');
    await page.keyboard.press('Escape');
    await page.locator('#inspector').waitFor({ state: 'detached' });
    assert.deepEqual(await browser.trouble(), []);
  });

  it('Ctrl+K focuses the search box when the focus is not in a field', async () => {
    await page.locator('#page').focus();
    await page.keyboard.press('Control+k');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'search');
    assert.equal(await page.locator('#search').inputValue(), '', 'the key was not typed');
    await page.keyboard.press('Escape');
  });

  it('returns to the same place on Home with Back', async () => {
    await page.setViewportSize({ width: 1280, height: 500 });
    await page.locator('.brand').click();
    await page.locator('.board-row').first().waitFor();
    const scroller = await page.evaluate(() => {
      const main = document.getElementById('page');
      return main.scrollHeight > main.clientHeight && getComputedStyle(main).overflowY !== 'visible' ? 'page' : 'document';
    });
    const scrollTop = () => page.evaluate((which) => (which === 'page'
      ? document.getElementById('page').scrollTop
      : document.scrollingElement.scrollTop), scroller);
    await page.locator('.board-row').last().scrollIntoViewIfNeeded();
    const left = await scrollTop();
    assert.ok(left > 50, `Home scrolled down (${left})`);
    await page.locator('.board-row').last().click();
    await page.locator('h1.board-name').waitFor();
    await page.goBack();
    await page.locator('.board-row').first().waitFor();
    await page.waitForFunction(([which, want]) => {
      const now = which === 'page' ? document.getElementById('page').scrollTop : document.scrollingElement.scrollTop;
      return Math.abs(now - want) <= 2;
    }, [scroller, left]);
    await page.setViewportSize({ width: 1280, height: 860 });
    assert.deepEqual(await browser.trouble(), []);
  });

  it('leaves the page untouched when a poll brings nothing new, focus and caret included', async () => {
    // A board the earlier tests left alone, so the minute redraw has no "Updated" time to move on.
    await openBoardFromHome(page, 'Kitchen renovation');
    await page.locator('.wcol').first().waitFor();
    const search = page.locator('#search');
    await search.click();
    await search.pressSequentially('relaunch');
    await page.locator('.search-pop').waitFor();
    await page.evaluate(() => document.getElementById('search').setSelectionRange(3, 3));
    // Let the typing's own redraw finish, and an earlier toast go, before counting.
    await page.locator('#toast.show').waitFor({ state: 'detached' });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));

    let reads = 0;
    const counter = (request) => {
      if (new URL(request.url()).pathname === '/api/pellam/boards/') reads += 1;
    };
    page.on('requestfinished', counter);
    await page.evaluate(() => {
      window.__mutations = 0;
      new MutationObserver((records) => { window.__mutations += records.length; })
        .observe(document.getElementById('root'), { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const deadline = Date.now() + 30000;
    while (reads < 2 && Date.now() < deadline) await page.waitForEvent('requestfinished', { timeout: 30000 });
    page.off('requestfinished', counter);
    assert.ok(reads >= 2, `two polls ran (${reads})`);
    // The answers of the second poll are handled after the request ends.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 200)));

    assert.equal(await page.evaluate(() => window.__mutations), 0, 'no element, attribute or text changed');
    const focus = await page.evaluate(() => {
      const active = document.activeElement;
      return { id: active?.id, start: active?.selectionStart, end: active?.selectionEnd };
    });
    assert.deepEqual(focus, { id: 'search', start: 3, end: 3 });
    await page.keyboard.press('Escape');
    assert.deepEqual(await browser.trouble(), []);
  });
});
