// What a poll that brings another person's change rewrites on an open board: one task's new
// title replaces that task's card (Columns, the accordion) or row (List) and leaves every other
// element of the page the very same node, with the focus, the scroll and an open menu where
// they were; a card being dragged is left alone until the drag ends; a task moved to another
// category, or a count that changes, still shows in the heads and the attention strip.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';

import { openBoardFromHome, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

const BOARD = 'Website relaunch';
// Polls run every 5 seconds; a change is in the page within two of them.
const POLLED_MS = 20000;
const WIDE = { width: 1280, height: 860 };
const NARROW = { width: 430, height: 860 };

// In the page: every keyed element of #page noted by its key, and every change to #page from
// now on recorded.
const WATCH = () => {
  const page = document.getElementById('page');
  const marked = new Map([...page.querySelectorAll('[data-region]')].map((el) => [el.getAttribute('data-region'), el]));
  const records = [];
  const observer = new MutationObserver((list) => records.push(...list));
  observer.observe(page, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__redraw = { marked, records, observer, focused: document.activeElement };
};

// In the page: what changed since WATCH, by key.
const REPORT = () => {
  const { marked, records, observer, focused } = window.__redraw;
  records.push(...observer.takeRecords());
  observer.disconnect();
  const name = (node) => (node.nodeType === 1 ? node.getAttribute('data-region') || node.tagName.toLowerCase() : '#text');
  const page = document.getElementById('page');
  const kept = [];
  const replaced = [];
  for (const [key, element] of marked) {
    const now = page.querySelector(`[data-region="${CSS.escape(key)}"]`);
    (now === element ? kept : replaced).push(key);
  }
  return {
    removed: records.flatMap((r) => [...r.removedNodes].map(name)),
    added: records.flatMap((r) => [...r.addedNodes].map(name)),
    other: records.filter((r) => r.type !== 'childList').map((r) => `${r.type} on ${name(r.target)}`),
    replaced,
    kept: kept.length,
    total: marked.size,
    focusKept: document.activeElement === focused,
    focusedText: document.activeElement?.textContent ?? '',
  };
};

describe('a poll that changes one task redraws only that task', { timeout: 300000 }, () => {
  let app;
  let browser;
  let page;
  let ada;
  let boardId;
  let items;
  let categories;

  const itemNamed = (title) => {
    const item = items.find((entry) => entry.titleMarkdown === title);
    assert.ok(item, `the demo board has "${title}"`);
    return item;
  };
  const send = async (method, path, body) => {
    const answer = await ada.fetch(path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    assert.ok(answer.ok, `${method} ${path} answered ${answer.status}: ${await answer.text()}`);
  };
  // Another device of the same person changes a task; the page learns of it by its own poll.
  const change = (item, changes) =>
    send('PATCH', `/api/pellam/items/${item.itemId}/`, { expectedVersions: item.fieldVersions ?? {}, changes });
  const boardItems = async () => {
    const answer = await (await ada.fetch(`/api/pellam/items/?boardId=${boardId}`)).json();
    return Array.isArray(answer) ? answer : answer.items;
  };
  // Presses on the card's meta line, away from its link, and moves until the drag is under way;
  // the card is noted as window.__dragged. Answers where the pointer went down.
  const holdCard = async (card) => {
    await card.scrollIntoViewIfNeeded();
    await card.evaluate((element) => { window.__dragged = element; });
    const box = await card.boundingBox();
    const at = { x: box.x + box.width - 20, y: box.y + box.height - 12 };
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x - 40, at.y + 30, { steps: 5 });
    await page.locator('.wcard.is-dragging').waitFor();
    return at;
  };
  // Drags with the pointer already down onto the top of an element, and lets go.
  const dropOn = async (locator) => {
    const box = await locator.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + Math.min(40, box.height / 2), { steps: 8 });
    await page.mouse.up();
  };
  // Someone else adds a task to the board; answers once the page's poll has drawn its card.
  const addedElsewhere = async (categoryId, title) => {
    await send('POST', '/api/pellam/items/', { boardId, categoryId, parentId: null, titleMarkdown: title });
    await page.locator(`#col-${categoryId} .wcard`, { hasText: title }).waitFor({ timeout: POLLED_MS });
  };
  const polledIn = (text) => page.locator('#page').getByText(text, { exact: false }).first().waitFor({ timeout: POLLED_MS });

  const countOf = async (categoryId) =>
    Number((await page.locator(`#col-${categoryId} .wcol-count`).innerText()).match(/^\d+/)[0]);

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ browser, page, api: ada } = app);
    const boards = await (await ada.fetch('/api/pellam/boards/')).json();
    const board = (Array.isArray(boards) ? boards : boards.boards).find((entry) => entry.title === BOARD);
    boardId = board.boardId;
    items = await boardItems();
    const categoriesAnswer = await (await ada.fetch('/api/pellam/categories/')).json();
    categories = (Array.isArray(categoriesAnswer) ? categoriesAnswer : categoriesAnswer.categories)
      .filter((category) => String(category.boardId) === String(boardId));
    await openBoardFromHome(page, BOARD);
  }, async () => {
    await app?.close();
  });

  // Each test starts wide with no menu open, whatever the one before it left.
  beforeEach(async () => {
    if (!page) return;
    if (await page.locator('.menu-cat').count()) {
      await page.keyboard.press('Escape');
      await page.locator('.menu-cat').waitFor({ state: 'detached' });
    }
    if (page.viewportSize().width !== WIDE.width) {
      await page.setViewportSize(WIDE);
      await page.locator('#app[data-mode="wide"]').waitFor();
    }
  });

  // Finished tasks with nothing beneath them: a new title changes nothing but their own card
  // or row (an open task edited would also stop being stale, and leave the attention strip).
  const cases = [
    {
      layout: 'Columns',
      task: 'Contact form',
      key: 'card',
      open: async () => {
        await page.getByRole('button', { name: 'Columns', exact: true }).click();
        await page.locator('.work-columns .wcard').first().waitFor();
        // Someone reading another card keeps their place on it.
        await page.locator('.wcard', { hasText: 'Home page layout' }).locator('a.wc-title').focus();
      },
      focus: 'Home page layout',
      link: '.wc-title',
    },
    {
      layout: 'List',
      task: 'Weekly check 3',
      key: 'row',
      open: async () => {
        await page.getByRole('button', { name: 'List', exact: true }).click();
        await page.locator('.work-list .lrow').first().waitFor();
        // An open category menu stays open, its button focused.
        await page.locator('.lgroup', { hasText: 'Build' }).locator('.cat-more').click();
        await page.locator('.menu-cat').waitFor();
      },
      menuOpen: true,
      link: '.lr-title',
    },
    {
      layout: 'the accordion of a narrow window',
      task: 'Home page layout',
      key: 'card',
      open: async () => {
        await page.setViewportSize(NARROW);
        await page.locator('#app[data-mode="docked"] .acc.is-open .wcard').first().waitFor();
        // Scrolled down to the first section's last card.
        await page.locator('.acc.is-open .wcard').last().scrollIntoViewIfNeeded();
      },
      link: '.wc-title',
    },
  ];

  for (const c of cases) {
    it(`in ${c.layout}, a new title replaces that task's ${c.key} and nothing else`, async () => {
      await c.open();
      const item = itemNamed(c.task);
      const title = `${c.task}, reworded in ${c.layout}`;
      await page.evaluate(WATCH);
      const scrolled = await page.evaluate(() => [document.scrollingElement.scrollTop, document.getElementById('page').scrollTop]);
      await change(item, { titleMarkdown: title });
      await polledIn(title);
      const seen = await page.evaluate(REPORT);

      const key = `${c.key}:${item.itemId}`;
      assert.deepEqual(seen.removed, [key], 'only the old element left the page');
      assert.deepEqual(seen.added, [key], 'only the new element came in');
      assert.deepEqual(seen.other, [], 'no attribute or text of the page changed elsewhere');
      assert.deepEqual(seen.replaced, [key]);
      assert.ok(seen.total > 5, `the page has keyed elements (${seen.total})`);
      assert.equal(seen.kept, seen.total - 1, 'every other keyed element is the same node');
      assert.ok(seen.focusKept, 'the focus stayed on the element it was on');
      if (c.focus) assert.equal(seen.focusedText.trim(), c.focus);
      assert.deepEqual(
        await page.evaluate(() => [document.scrollingElement.scrollTop, document.getElementById('page').scrollTop]),
        scrolled, 'the page did not move');
      if (c.menuOpen) {
        assert.equal(await page.locator('.menu-cat').count(), 1, 'the menu is still open');
        await page.keyboard.press('Escape');
        await page.locator('.menu-cat').waitFor({ state: 'detached' });
      }
      // Still the task it was: its link opens it.
      const link = page.locator(c.link, { hasText: title });
      assert.match(await link.getAttribute('href'), new RegExp(`/t/${item.itemId}(\\?|$)`));
      assert.deepEqual(await browser.trouble(), []);
    });
  }

  it('a card being dragged stays as it is until the drag ends, then shows the change', async () => {
    await page.getByRole('button', { name: 'Columns', exact: true }).click();
    const card = page.locator('.wcard', { hasText: 'Print style sheet' });
    await card.waitFor();
    assert.equal(await card.getAttribute('draggable'), 'true');
    const at = await holdCard(card);

    // Two changes; once the second shows, the poll that brought it also brought the first.
    await change(itemNamed('Print style sheet'), { titleMarkdown: 'Print style sheet, dragged' });
    await change(itemNamed('Old blog theme'), { titleMarkdown: 'Old blog theme, seen while dragging' });
    await polledIn('Old blog theme, seen while dragging');
    assert.deepEqual(await page.evaluate(() => [window.__dragged.isConnected, window.__dragged.classList.contains('is-dragging'),
      window.__dragged.querySelector('.wc-title').textContent]), [true, true, 'Print style sheet']);

    // Dropped back on its own column: nothing moves, and the held change is drawn.
    await page.mouse.move(at.x, at.y, { steps: 5 });
    await page.mouse.up();
    await page.locator('.wc-title', { hasText: 'Print style sheet, dragged' }).waitFor();
    assert.equal(await page.evaluate(() => window.__dragged.isConnected), false);
    assert.equal(await page.locator('.is-dragging').count(), 0);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('a task moved to another category moves its card and both counts', async () => {
    await page.getByRole('button', { name: 'Columns', exact: true }).click();
    await page.locator('.work-columns .wcard').first().waitFor();
    const build = categories.find((category) => category.name === 'Build');
    const launch = categories.find((category) => category.name === 'Launch');
    const [buildBefore, launchBefore] = [await countOf(build.categoryId), await countOf(launch.categoryId)];
    const item = itemNamed('Cookie banner');
    await send('POST', `/api/pellam/items/${item.itemId}/move/`, { boardId, categoryId: launch.categoryId });
    await page.locator(`#col-${launch.categoryId} .wcard`, { hasText: 'Cookie banner' }).waitFor({ timeout: POLLED_MS });
    assert.equal(await page.locator(`#col-${build.categoryId} .wcard`, { hasText: 'Cookie banner' }).count(), 0);
    assert.equal(await countOf(build.categoryId), buildBefore - 1);
    assert.equal(await countOf(launch.categoryId), launchBefore + 1);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('a task blocked elsewhere shows in its card and in the attention count', async () => {
    const strip = page.locator('.wattn .wa-count');
    const before = Number((await strip.innerText()).match(/^\d+/)[0]);
    const item = itemNamed('Weekly check 5');
    await change(item, { status: 'blocked', statusReason: 'The venue has not answered' });
    const card = page.locator('.wcard', { hasText: 'Weekly check 5' });
    await card.locator('.wc-reason', { hasText: 'The venue has not answered' }).waitFor({ timeout: POLLED_MS });
    assert.equal(await card.getAttribute('data-status'), 'blocked');
    assert.equal(await strip.innerText(), `${before + 1} items need attention`);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('a task added elsewhere shows in its column, with the count', async () => {
    const design = categories.find((category) => category.name === 'Design');
    const countBefore = await countOf(design.categoryId);
    await addedElsewhere(design.categoryId, 'Icons for the footer');
    assert.equal(await countOf(design.categoryId), countBefore + 1);
    assert.equal(await page.locator(`#col-${design.categoryId} .wcol-count`).innerText(), `${countBefore + 1} tasks`);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('a drag whose card a poll wrote afresh still moves it, and no later drag of text moves it again', async () => {
    await page.getByRole('button', { name: 'Columns', exact: true }).click();
    const [from, to, other] = ['Design', 'Build', 'Launch']
      .map((name) => categories.find((category) => category.name === name));
    const item = itemNamed('Navigation and search');
    assert.equal(String(item.categoryId), String(from.categoryId));
    await holdCard(page.locator(`#col-${from.categoryId} .wcard`, { hasText: 'Navigation and search' }));

    // A task added elsewhere changes the board's order of cards, so the poll that brings it
    // writes the columns afresh, the held card's element included.
    await addedElsewhere(other.categoryId, 'Added during a drag');
    assert.equal(await page.evaluate(() => window.__dragged.isConnected), false, 'the held card was written afresh');

    await dropOn(page.locator(`#col-${to.categoryId} .wcol-body`));
    await page.locator(`#col-${to.categoryId} .wcard`, { hasText: 'Navigation and search' }).waitFor();
    assert.equal(String((await boardItems()).find((entry) => entry.itemId === item.itemId).categoryId), String(to.categoryId));
    assert.equal(await page.locator('.is-dragging, .is-drop-target, .drop-before, .drop-after').count(), 0);

    // The board's name, selected and dragged onto a column, is only text: no column takes it.
    await page.evaluate(() => {
      window.__textDrag = { taken: 0, dropped: false, ended: false };
      window.addEventListener('dragover', (event) => { if (event.defaultPrevented) window.__textDrag.taken += 1; });
      window.addEventListener('drop', () => { window.__textDrag.dropped = true; });
      window.addEventListener('dragend', () => { window.__textDrag.ended = true; });
    });
    const name = page.locator('h1.board-name');
    await name.click({ clickCount: 3 });
    const box = await name.boundingBox();
    await page.mouse.move(box.x + 20, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 30, box.y + box.height / 2 + 10, { steps: 3 });
    await dropOn(page.locator(`#col-${other.categoryId} .wcol-body`));
    await page.waitForFunction(() => window.__textDrag.ended);
    assert.deepEqual(await page.evaluate(() => window.__textDrag), { taken: 0, dropped: false, ended: true });
    assert.equal(String((await boardItems()).find((entry) => entry.itemId === item.itemId).categoryId), String(to.categoryId));
    assert.equal(await page.locator(`#col-${to.categoryId} .wcard`, { hasText: 'Navigation and search' }).count(), 1);
    assert.deepEqual(await browser.trouble(), []);
  });
});
