// A moderator's and a member's work with the browser build, by clicks, keys and typing: an edit
// that meets another account's change, categories, archiving, Team and Reports, and Settings
// with the CSV export.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { appBrowser, openBoardFromHome, signInFromCard, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

// The fields of one CSV line, quoted fields and doubled quotes included.
function csvRows(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let at = 0; at < text.length; at += 1) {
    const ch = text[at];
    if (quoted) {
      if (ch === '"' && text[at + 1] === '"') {
        field += '"';
        at += 1;
      } else if (ch === '"') quoted = false;
      else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') {
      row.push(field);
      field = '';
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[at + 1] === '\n') at += 1;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else field += ch;
  }
  if (field !== '' || row.length) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

describe('moderating boards in the browser build', { timeout: 300000 }, () => {
  let app;
  let server;
  let browser;
  let page;
  let ada;

  const toast = (text) => page.locator('#toast.show', { hasText: text }).waitFor();
  const boardIdOf = () => decodeURIComponent(new URL(page.url()).pathname.split('/')[3]);
  const home = async () => {
    await page.locator('.brand').click();
    await page.locator('.board-row').first().waitFor();
  };

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ server, browser, page, api: ada } = app);
  }, async () => {
    await app?.close();
  });

  it('keeps the draft and shows the conflict when another account changed the task', async () => {
    await openBoardFromHome(page, 'Website relaunch');
    const card = page.locator('.wcard').first();
    const title = await card.locator('.wc-title').innerText();
    await card.locator('.wc-title').click();
    await page.locator('#insp-title').waitFor();
    const mine = `${title} (Ada's wording)`;
    await page.locator('#insp-title').fill(mine);

    // Ben, in a browser of his own, renames the same task first.
    const other = await appBrowser(server.url);
    try {
      await signInFromCard(other.page, server.url, 'ben');
      await other.page.locator('.board-row', { hasText: 'Website relaunch' }).click();
      await other.page.locator('.wcard .wc-title', { hasText: title }).first().click();
      await other.page.locator('#insp-title').fill(`${title} (Ben's wording)`);
      await other.page.locator('#insp-save').click();
      await other.page.locator('#toast.show', { hasText: 'Saved' }).waitFor();
      assert.deepEqual(await other.trouble(), []);
    } finally {
      await other.close();
    }

    await page.locator('#insp-save').click();
    const banner = page.locator('#inspector [role="alert"]', { hasText: 'changed elsewhere.' });
    await banner.waitFor();
    assert.match(await banner.innerText(), /Title changed elsewhere\./);
    assert.match(await banner.innerText(), /Your edit is still here/);
    assert.equal(await page.locator('#insp-title').inputValue(), mine, 'the draft is kept');
    await page.locator('#insp-discard').click();
    await toast('Edits discarded');
    await page.locator('#inspector [data-action="close-task"]').first().click();
    await page.locator('#inspector').waitFor({ state: 'detached' });
    // The browser itself logs the refused save's answer.
    assert.deepEqual(await browser.trouble({ allow: [/status of 409 \(Conflict\)/] }), []);
  });

  it('adds, renames, moves and deletes a category', async () => {
    await page.locator('[data-menu="board"]').click();
    await page.locator('.menu-board [data-action="add-category"]').click();
    await page.locator('dialog#dlg-new-category').waitFor();
    await page.locator('#dlg-category-name').fill('Polish');
    await page.keyboard.press('Enter');
    const added = page.locator('.wcol', { has: page.locator('h2', { hasText: /^Polish$/ }) });
    await added.waitFor();
    const categoryId = await added.getAttribute('data-category');

    await added.locator('.cat-more').click();
    await page.locator(`.menu-cat [data-action="rename-category"][data-category="${categoryId}"]`).click();
    await page.locator('dialog#dlg-rename-category').waitFor();
    await page.locator('#dlg-category-name').fill('Final polish');
    await page.locator('dialog#dlg-rename-category button[type="submit"]').click();
    await page.locator(`#col-${categoryId} h2`, { hasText: 'Final polish' }).waitFor();

    const order = () => page.locator('.switcher .chip[data-category]').evaluateAll(
      (chips) => chips.map((chip) => chip.getAttribute('data-category')));
    const before = await order();
    assert.equal(before.at(-1), categoryId, 'a new category comes last');

    // The category menu's Move item.
    await page.locator(`#col-${categoryId} .cat-more`).click();
    await page.locator(`.menu-cat [data-action="move-category"][data-to="earlier"]`).click();
    await toast('Final polish moved left.');
    assert.deepEqual(await order(), [...before.slice(0, -2), categoryId, before.at(-2)]);

    // Alt with an arrow on the focused chip; Up does nothing in Columns.
    const chip = page.locator(`.switcher .chip[data-category="${categoryId}"]`);
    await chip.focus();
    const placed = await order();
    await page.keyboard.press('Alt+ArrowUp');
    assert.deepEqual(await order(), placed);
    await page.keyboard.press('Alt+ArrowRight');
    await toast('Final polish moved right.');
    assert.deepEqual(await order(), before);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-category')), categoryId,
      'the chip keeps the focus');

    // Dragged onto the first chip.
    await chip.dragTo(page.locator('.switcher .chip[data-category]').first(), { targetPosition: { x: 2, y: 5 } });
    await toast('Final polish moved.');
    assert.equal((await order())[0], categoryId);

    await page.locator(`#col-${categoryId} .cat-more`).click();
    await page.locator(`.menu-cat [data-action="delete-category"][data-category="${categoryId}"]`).click();
    const remove = page.locator('dialog#dlg-delete-category');
    await remove.waitFor();
    await remove.locator('button[type="submit"]').click();
    await page.locator(`#col-${categoryId}`).waitFor({ state: 'detached' });
    assert.deepEqual(await order(), before.filter((id) => id !== categoryId));
    assert.deepEqual(await browser.trouble(), []);
  });

  it('archives a board and restores it', async () => {
    await page.locator('[data-menu="board"]').click();
    await page.locator('.menu-board [data-action="archive-board"]').click();
    const dialog = page.locator('dialog#dlg-archive-board');
    await dialog.waitFor();
    await dialog.locator('button[type="submit"]').click();
    const banner = page.locator('[data-archived]');
    await banner.waitFor();
    assert.match(await banner.innerText(), /^This board was archived by .+\. It is read only until a moderator restores it\./);
    assert.equal(await page.locator('.wadd').count(), 0, 'an archived board takes no new task');

    await banner.getByRole('button', { name: 'Restore board' }).click();
    await toast('Board restored');
    await banner.waitFor({ state: 'detached' });
    assert.ok(await page.locator('.wadd').count() > 0);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('shows Team and Reports to a moderator and tells a member they are for moderators', async () => {
    await page.getByRole('tab', { name: 'Team' }).click();
    await page.locator('.team-heading').waitFor();
    assert.match(new URL(page.url()).pathname, /\/team$/);
    await page.getByRole('tab', { name: 'Reports' }).click();
    await page.locator('.rp-progress').waitFor();
    assert.match(new URL(page.url()).pathname, /\/reports$/);

    // A chart mark's tooltip: at the focused mark, then under the pointer, as text only.
    const tip = page.locator('#chart-tip');
    const week = page.locator('.ch-week').last();
    await week.focus();
    await tip.waitFor({ state: 'visible' });
    const [firstLine] = (await week.getAttribute('data-tip')).split('\n');
    assert.equal(await tip.locator('strong').innerText(), firstLine);
    await page.locator('.rp-progress .ch-pt').first().hover();
    const pointTip = (await page.locator('.rp-progress .ch-pt').first().getAttribute('data-tip')).split('\n')[0];
    await page.locator('#chart-tip strong', { hasText: pointTip }).waitFor();
    await page.locator('h1.board-name').hover();
    await tip.waitFor({ state: 'hidden' });

    await home();
    await openBoardFromHome(page, 'Conference 2026');
    assert.equal(await page.getByRole('tab', { name: 'Team' }).count(), 0, 'a member has no Team tab');
    const boardId = boardIdOf();
    await page.goto(`${server.url}/pellam/b/${encodeURIComponent(boardId)}/team`);
    await page.getByText('Team is for the moderators of this board.').waitFor();
    await page.goto(`${server.url}/pellam/b/${encodeURIComponent(boardId)}/reports`);
    await page.getByText('Reports are for the moderators of this board.').waitFor();
    assert.deepEqual(await browser.trouble(), []);
  });

  it('changes the theme, the interval and the start view, and exports a board as CSV', async () => {
    await home();
    await page.locator('.avatar-btn').click();
    await page.locator('.menu-account [data-action="open-settings"]').click();
    await page.locator('#set-interval').waitFor();

    await page.getByRole('radio', { name: 'Dark' }).click();
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await page.getByRole('radio', { name: 'System' }).click();
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-theme'));

    await page.selectOption('#set-interval', '10');
    assert.equal(await page.evaluate(() => localStorage.getItem('evrinpellam.refreshSeconds')), '10');
    await page.selectOption('#set-start', 'last');

    const board = 'Website relaunch';
    const select = page.locator('[data-setting-export]');
    const value = await select.locator('option', { hasText: board }).getAttribute('value');
    await select.selectOption(value);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('[data-action="export-csv"]').click(),
    ]);
    const rows = csvRows(readFileSync(await download.path(), 'utf8').replace(/^\uFEFF/, ''));
    const [head, ...body] = rows;
    const titleAt = head.findIndex((name) => /title/i.test(name));
    assert.ok(titleAt >= 0, `a title column in ${head}`);
    const answer = await (await ada.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(value)}&includeArchived=1`)).json();
    const items = Array.isArray(answer) ? answer : answer.items;
    assert.deepEqual(body.map((row) => row[titleAt]).sort(), items.map((item) => item.titleMarkdown).sort());
    await page.locator('.set-card [role="status"]', { hasText: `${items.length} rows saved as ${download.suggestedFilename()}.` }).waitFor();

    // The start view opens the last board at the next visit to the front page.
    await openBoardFromHomeAfterSettings(page, board);
    await page.goto(`${server.url}/pellam/`);
    await page.locator('h1.board-name', { hasText: board }).waitFor();
    assert.deepEqual(await browser.trouble(), []);
  });
});

async function openBoardFromHomeAfterSettings(page, title) {
  await page.locator('.brand').click();
  await openBoardFromHome(page, title);
}
