// The browser build by keyboard alone: the main path (open a board, open a task, change its
// status, save, close), a menu button's arrows and Escape, and a modal dialog that keeps the
// focus while open and gives it back when closed. The pointer is never used after signing in.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';

import { serverBinary, webSession } from '../support/suite-server.js';
import { CHROMIUM } from './support/chromium.js';
import { appBrowser, signInFromCard, startAppServer } from './support/app-session.js';

// Generous: a date-and-time field alone takes several stops.
const TAB_LIMIT = 120;

describe('the browser build by keyboard alone', { timeout: 300000 }, () => {
  let server;
  let browser;
  let page;
  let ada;

  // What has the focus, in words a failure message can show.
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return { tag: 'BODY' };
    return {
      tag: element.tagName,
      id: element.id,
      action: element.getAttribute('data-action'),
      menu: element.getAttribute('data-menu'),
      status: element.getAttribute('data-status'),
      role: element.getAttribute('role'),
      cls: element.className,
      text: (element.innerText || element.value || '').trim().slice(0, 80),
      inDialog: Boolean(element.closest('dialog')),
      inMenu: Boolean(element.closest('[role="menu"], [role="listbox"]')),
    };
  });

  // Presses Tab (or Shift+Tab) until `wanted(focus)` holds; fails after TAB_LIMIT presses.
  async function tabTo(wanted, what, key = 'Tab') {
    const seen = [];
    for (let step = 0; step < TAB_LIMIT; step += 1) {
      await page.keyboard.press(key);
      const focus = await focused();
      if (wanted(focus)) return focus;
      seen.push(`${focus.tag}${focus.id ? `#${focus.id}` : ''} ${focus.text}`.trim());
    }
    throw new Error(`${what} was never reached by ${key}; the focus went through: ${seen.slice(0, 40).join(' | ')}`);
  }

  const boardItems = async (boardId) => {
    const answer = await ada.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(boardId)}`);
    const body = await answer.json();
    return Array.isArray(body) ? body : body.items;
  };

  before(async () => {
    if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    server = await startAppServer();
    ada = await webSession(server.url, 'ada');
    browser = await appBrowser(server.url);
    page = browser.page;
    await signInFromCard(page, server.url, 'ada');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('opens a board, opens a task, changes its status, saves and closes it', async () => {
    // From the top of Home, the header comes before the page.
    await page.evaluate(() => document.activeElement?.blur());
    const first = await tabTo(() => true, 'anything');
    assert.equal(first.action, 'go-home', `the first stop is the brand link, not ${JSON.stringify(first)}`);

    await tabTo((focus) => focus.cls.includes('board-row') && focus.text.includes('Website relaunch')
      || focus.tag === 'A' && focus.text.startsWith('Website relaunch'), 'the board row');
    await page.keyboard.press('Enter');
    await page.locator('h1.board-name', { hasText: 'Website relaunch' }).waitFor();
    const boardId = decodeURIComponent(new URL(page.url()).pathname.split('/')[3]);

    const card = await tabTo((focus) => focus.cls === 'wc-title', 'a task card');
    await page.keyboard.press('Enter');
    await page.locator('#insp-title').waitFor();
    assert.equal(await page.locator('#insp-title').inputValue(), card.text);
    assert.match(new URL(page.url()).pathname, /\/t\//);

    await tabTo((focus) => focus.id === 'insp-status', 'the status button');
    await page.keyboard.press('Enter');
    await page.locator('.menu-status').waitFor();
    let focus = await focused();
    assert.equal(focus.role, 'option', 'the open list takes the focus');
    assert.match(focus.cls, /is-current/, 'on the chosen status');
    for (let step = 0; step < 9 && focus.status !== 'blocked'; step += 1) {
      await page.keyboard.press('ArrowDown');
      focus = await focused();
      assert.ok(focus.inMenu, 'the arrows stay within the list');
    }
    assert.equal(focus.status, 'blocked');
    await page.keyboard.press('Enter');
    await page.locator('.menu-status').waitFor({ state: 'detached' });
    focus = await focused();
    assert.equal(focus.id, 'insp-status', 'the focus is back on the status button');
    assert.match(focus.text, /Blocked/);

    await tabTo((next) => next.id === 'insp-reason', 'the status reason');
    await page.keyboard.type('Waiting for the audit');
    await tabTo((next) => next.id === 'insp-save', 'Save changes');
    await page.keyboard.press('Enter');
    await page.locator('#toast.show', { hasText: 'Saved' }).waitFor();
    const saved = (await boardItems(boardId)).find((item) => item.titleMarkdown === card.text);
    assert.equal(saved.status, 'blocked');
    assert.equal(saved.statusReason, 'Waiting for the audit');

    await page.keyboard.press('Escape');
    await page.locator('#inspector').waitFor({ state: 'detached' });
    await page.waitForFunction((title) => document.activeElement?.innerText?.trim() === title, card.text);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('moves through a menu with the arrows, Home and End and returns to its button on Escape', async () => {
    await page.locator('[data-menu="board"]').focus();
    await page.keyboard.press('ArrowDown');
    await page.locator('.menu-board').waitFor();
    const items = await page.locator('.menu-board [role^="menuitem"]').evaluateAll(
      (elements) => elements.map((element) => element.getAttribute('data-action')));
    assert.ok(items.length >= 2, `items: ${items}`);
    const action = async () => (await focused()).action;
    assert.equal(await action(), items[0], 'the down arrow opens the menu on its first item');
    await page.keyboard.press('ArrowDown');
    assert.equal(await action(), items[1]);
    await page.keyboard.press('End');
    assert.equal(await action(), items.at(-1));
    await page.keyboard.press('ArrowDown');
    assert.equal(await action(), items[0], 'the arrows wrap round');
    await page.keyboard.press('ArrowUp');
    assert.equal(await action(), items.at(-1));
    await page.keyboard.press('Home');
    assert.equal(await action(), items[0]);
    await page.keyboard.press('Escape');
    await page.locator('.menu-board').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-menu') === 'board');
    assert.equal(await page.locator('[data-menu="board"]').getAttribute('aria-expanded'), 'false');
    assert.deepEqual(await browser.trouble(), []);
  });

  it('keeps the focus within an open dialog and gives it back to its opener on close', async () => {
    // Opened from a menu item: the focus comes back to the menu's button.
    await page.locator('[data-menu="board"]').focus();
    await page.keyboard.press('ArrowDown');
    await page.locator('.menu-board').waitFor();
    await tabTo((focus) => focus.action === 'add-category', 'Add category', 'ArrowDown');
    await page.keyboard.press('Enter');
    const dialog = page.locator('dialog#dlg-new-category');
    await dialog.waitFor();
    assert.equal((await focused()).id, 'dlg-category-name', 'the name field has the focus');
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let step = 0; step < 8; step += 1) {
        await page.keyboard.press(key);
        assert.ok((await focused()).inDialog, `${key} ${step + 1} stays in the dialog`);
      }
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-menu') === 'board');

    // Opened from a button that stays: the focus comes back to that button, and Cancel
    // reached by Tab closes it as Escape does.
    const opener = await tabTo((focus) => focus.action === 'add-task', 'Add task');
    await page.keyboard.press('Enter');
    const add = page.locator('dialog#dlg-add-task');
    await add.waitFor();
    await tabTo((focus) => focus.action === 'close-dialog' && focus.text === 'Cancel', 'Cancel');
    await page.keyboard.press('Enter');
    await add.waitFor({ state: 'detached' });
    const back = await focused();
    assert.equal(back.action, 'add-task');
    assert.equal(back.text, opener.text);
    assert.deepEqual(await browser.trouble(), []);
  });
});
