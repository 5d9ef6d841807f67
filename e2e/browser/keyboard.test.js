// The browser build by keyboard alone: the main path (open a board, open a task, change its
// status, save, close), a menu button's arrows and Escape, and a modal dialog that keeps the
// focus while open and gives it back when closed. The pointer is never used after signing in.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

// Generous: a date-and-time field alone takes several stops.
const TAB_LIMIT = 120;

describe('the browser build by keyboard alone', { timeout: 300000 }, () => {
  let app;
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

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ browser, page, api: ada } = app);
  }, async () => {
    await app?.close();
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

  it('drives the search results with the arrows from the search box and opens the picked one', async () => {
    // What the search box tells assistive technology, and which row is highlighted.
    const combo = () => page.evaluate(() => {
      const box = document.getElementById('search');
      const rows = [...document.querySelectorAll('#search-pop .sr-row')];
      const active = box.getAttribute('aria-activedescendant');
      return {
        focus: document.activeElement === box,
        value: box.value,
        caret: box.selectionStart,
        expanded: box.getAttribute('aria-expanded'),
        controls: box.getAttribute('aria-controls'),
        listbox: document.getElementById(box.getAttribute('aria-controls'))?.getAttribute('role') ?? null,
        active,
        selected: rows.filter((row) => row.getAttribute('aria-selected') === 'true').map((row) => row.id),
        titles: rows.map((row) => row.querySelector('.sr-title').textContent),
        // The highlight is drawn: a picked row wears the hover look, the others do not.
        lit: rows.filter((row) => getComputedStyle(row).backgroundColor !== 'rgba(0, 0, 0, 0)').map((row) => row.id),
      };
    });
    const press = async (key) => {
      await page.keyboard.press(key);
      return combo();
    };
    // "/" reaches the box from anywhere but a field; after opening a board the focus is still
    // in the box.
    const toSearch = async () => {
      if (!(await combo()).focus) await page.keyboard.press('/');
      assert.ok((await combo()).focus, 'the focus is in the search box');
    };

    await page.keyboard.press('/');
    let state = await combo();
    assert.ok(state.focus, '"/" puts the focus in the search box');
    assert.equal(state.expanded, 'false');
    assert.equal(state.controls, 'search-pop');
    await page.keyboard.type('search');
    await page.locator('#search-pop .sr-row').nth(2).waitFor();
    state = await combo();
    assert.equal(state.expanded, 'true');
    assert.equal(state.listbox, 'listbox', 'the box names the pop-up it controls');
    assert.equal(state.active, null, 'typing picks no option');
    assert.deepEqual(state.lit, ['sr-0'], 'the first result is what Enter would open');
    assert.ok(state.titles.length >= 3, `results: ${state.titles}`);

    const steps = [
      ['ArrowDown', 'sr-0'],
      ['ArrowDown', 'sr-1'],
      ['ArrowDown', 'sr-2'],
      ['ArrowUp', 'sr-1'],
    ];
    for (const [key, id] of steps) {
      state = await press(key);
      assert.equal(state.active, id, `${key} makes ${id} the active option`);
      assert.deepEqual(state.selected, [id]);
      assert.deepEqual(state.lit, [id], 'only the picked row is highlighted');
      assert.ok(state.focus, 'the focus stays in the box');
    }
    // Home and End move the caret in the text and leave the picked option alone.
    state = await press('Home');
    assert.equal(state.caret, 0);
    assert.equal(state.active, 'sr-1');
    state = await press('End');
    assert.equal(state.caret, 'search'.length);
    assert.equal(state.active, 'sr-1');

    const picked = state.titles[1];
    assert.notEqual(picked, state.titles[0]);
    await page.keyboard.press('Enter');
    await page.locator('#insp-title').waitFor();
    assert.equal(await page.locator('#insp-title').inputValue(), picked, 'Enter opens the picked result, not the first');
    state = await combo();
    assert.equal(state.value, '', 'opening a result clears the search');
    assert.equal(state.expanded, 'false');
    assert.equal(state.active, null);
    await page.keyboard.press('Escape');
    await page.locator('#inspector').waitFor({ state: 'detached' });

    // Up from the box picks the last row and the arrows wrap round; typing lets the pick go.
    await toSearch();
    await page.keyboard.type('club');
    await page.locator('#search-pop .sr-row').first().waitFor();
    const clubs = (await combo()).titles;
    assert.ok(clubs.length >= 2, `results: ${clubs}`);
    const last = `sr-${clubs.length - 1}`;
    assert.equal((await press('ArrowUp')).active, last);
    assert.equal((await press('ArrowDown')).active, 'sr-0');
    assert.equal((await press('ArrowUp')).active, last);
    state = await press('Backspace');
    assert.equal(state.active, null, 'typing lets the picked option go');
    assert.equal(state.value, 'clu');
    await page.keyboard.type('b');
    await page.waitForFunction(() => document.querySelectorAll('#search-pop .sr-row').length > 0);
    await press('ArrowUp');
    const board = clubs.at(-1);
    await page.keyboard.press('Enter');
    await page.locator('h1.board-name', { hasText: board }).waitFor();

    // Escape empties the box and closes the pop-up.
    await toSearch();
    await page.keyboard.type('zzz-nothing');
    await page.locator('#search-pop .sr-none').waitFor();
    state = await combo();
    assert.equal(state.expanded, 'true');
    assert.equal((await press('ArrowDown')).active, null, 'with nothing found the arrows pick nothing');
    await page.keyboard.press('Escape');
    await page.locator('#search-pop').waitFor({ state: 'detached' });
    state = await combo();
    assert.equal(state.value, '');
    assert.equal(state.expanded, 'false');
    assert.ok(state.focus);
    assert.deepEqual(await browser.trouble(), []);
  });

  it("moves a category with Alt and the arrows from a List group's fold button, keeping the focus there", async () => {
    // From wherever the last test left the page: a board, then its List layout, by keyboard.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    const home = page.locator('.brand[data-action="go-home"], [data-action="go-home"]').first();
    await home.focus();
    await page.keyboard.press('Enter');
    const row = page.locator('[data-action="open-board"]', { hasText: 'Website relaunch' }).first();
    await row.focus();
    await page.keyboard.press('Enter');
    await page.locator('h1.board-name', { hasText: 'Website relaunch' }).waitFor();
    const boardId = decodeURIComponent(new URL(page.url()).pathname.split('/')[3]);
    await page.locator('[data-action="layout"][data-layout="list"]').focus();
    await page.keyboard.press('Enter');
    await page.locator('.lg-toggle').first().waitFor();
    const order = async () => {
      const answer = await ada.fetch('/api/pellam/categories/');
      const body = await answer.json();
      const list = Array.isArray(body) ? body : body.categories;
      return list.filter((entry) => String(entry.boardId) === String(boardId))
        .sort((a, b) => (a.position ?? 0) - (b.position ?? 0)).map((entry) => String(entry.categoryId));
    };
    const before = await order();
    assert.ok(before.length >= 2, 'the board has categories to move');
    const moved = before[0];
    await page.locator(`.lg-toggle[data-category="${moved}"]`).focus();
    for (const [key, place] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1]]) {
      if (place >= before.length) continue;
      await page.keyboard.press(`Alt+${key}`);
      await page.waitForFunction(({ id, place }) =>
        [...document.querySelectorAll('.lg-toggle')].map((node) => node.getAttribute('data-category')).indexOf(id) === place,
      { id: moved, place });
      const focus = await focused();
      assert.equal(focus.action, 'toggle-group', `after Alt+${key} the fold button keeps the focus`);
    }
    // The last move's request may still be out: wait for the server's order to settle on it.
    let kept = -1;
    for (let tries = 0; tries < 50 && kept !== 1; tries += 1) {
      kept = (await order()).indexOf(moved);
      if (kept !== 1) await page.waitForTimeout(100);
    }
    assert.equal(kept, 1, 'the server keeps the new order');
    assert.deepEqual(await browser.trouble(), []);
  });
});
