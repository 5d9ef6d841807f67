// How the board's work and the header's boards menu lay out in Chromium with the real style
// sheets and markup from the real renderers: titles wrap between words, columns keep a readable
// width, and a long board title ends in an ellipsis inside the menu.

import { describe, it } from 'node:test';
import { startAndStop } from '../support/hooks.js';
import assert from 'node:assert/strict';

import { openGallery } from './support/gallery.js';
import { workModel } from '../../app/page/model/work.js';
import { renderWork } from '../../app/page/views/board-work.js';
import { renderHeader } from '../../app/page/views/frame.js';
import { renderInspectorPage } from '../../app/page/views/inspector.js';
import { context as inspectorContext, inspectorModel, task as inspectorTask } from '../../app/page/tests/views/fixtures-tasks.js';

const NOW = '2026-12-15T12:00:00Z';
const CONTEXT = {
  base: '/pellam/', now: NOW, iconSrc: (url) => url, mode: 'wide', layout: 'columns', layoutParam: null,
  category: null, selectedId: null, readOnly: false, renameCategory: true, reorder: true, deleteCategory: true,
  canMoveTask: () => true, menu: null, collapsed: new Set(), opened: new Set(), attentionAll: false,
};
const category = (n) => ({ categoryId: `c${n}`, boardId: 'b1', name: `Stage ${n}` });
const task = (n, categoryId, titleMarkdown) => ({
  itemId: `t${n}`, boardId: 'b1', kind: 'task', parentId: null, categoryId, titleMarkdown, status: 'todo',
  statusReason: '', updatedAt: NOW, creator: { account: 'ada' },
});
const TITLE = 'Compare Chromium, WebKit and Gecko rendering of the onboarding screens';
const LONG_WORD = 'Supercalifragilisticexpialidociousnessmeasurementsandmore';

const columns = (count, titles) => {
  const categories = Array.from({ length: count }, (_, i) => category(i + 1));
  const items = categories.flatMap((c, i) => titles.map((title, j) => ({
    ...task(`${i}-${j}`, c.categoryId, title), status: 'inprogress', effectiveProgressPercent: 40,
  })));
  // A subtask under each category's first card: nested rows are narrower still.
  for (const c of categories) items.push({ ...task(`${c.categoryId}-sub`, c.categoryId, TITLE), parentId: `t${categories.indexOf(c)}-0` });
  return renderWork(workModel(categories, items, { now: NOW }), CONTEXT);
};

describe('work and menu layout', { timeout: 120000 }, () => {
  let server;
  let browser;
  let problems;

  startAndStop(async () => {
    ({ server, browser, problems } = await openGallery());
  }, async () => {
    await browser?.close();
    await server?.close();
  });

  const show = async (width, markup, region = 'page') => {
    await browser.page.setViewportSize({ width, height: 900 });
    await browser.page.evaluate(({ markup, region }) => {
      for (const id of ['hdr', 'page']) document.getElementById(id).innerHTML = '';
      document.getElementById(region).innerHTML = markup;
    }, { markup, region });
  };

  // Where each card title's lines begin: a line may start only after a space, unless the
  // word there is wider than the title's box.
  const brokenWords = () => browser.page.evaluate(() => {
    const found = [];
    const measure = document.createElement('canvas').getContext('2d');
    for (const title of document.querySelectorAll('#page .wc-title, #page .wrow-title')) {
      const node = [...title.childNodes].find((child) => child.nodeType === Node.TEXT_NODE) ?? title.firstChild;
      const text = node.textContent;
      const range = document.createRange();
      let lastTop = null;
      for (let i = 0; i < text.length; i += 1) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getClientRects()[0];
        if (!rect) continue;
        if (lastTop !== null && rect.top > lastTop + 2 && text[i - 1] !== ' ' && text[i] !== ' ') {
          const word = text.slice(text.lastIndexOf(' ', i) + 1).split(' ')[0];
          measure.font = getComputedStyle(title).font;
          if (measure.measureText(word).width <= title.clientWidth) found.push(`${word} in ${title.clientWidth}px`);
        }
        lastTop = rect.top;
      }
    }
    return found;
  });

  it('card titles in four columns wrap between words, and a word wider than the card still breaks', async () => {
    for (const width of [1440, 1280, 1024, 800]) {
      await show(width, columns(4, [TITLE, LONG_WORD]));
      assert.deepEqual(await brokenWords(), [], `${width}px`);
    }
    const overflow = await browser.page.evaluate(() => [...document.querySelectorAll('#page .wcard')]
      .filter((card) => card.scrollWidth > card.clientWidth + 1).length);
    assert.equal(overflow, 0, 'a long word breaks inside the card rather than spilling out');
    assert.deepEqual(problems, []);
  });

  it('one category keeps a readable width, and a page area narrower than a column takes it whole', async () => {
    await show(1440, columns(1, [TITLE]));
    const wide = await browser.page.evaluate(() => document.querySelector('#page .wcol').getBoundingClientRect().width);
    assert.ok(wide <= 520 && wide >= 300, `one column is ${wide}px wide`);
    await show(280, columns(2, [TITLE]));
    const narrow = await browser.page.evaluate(() => ({
      column: document.querySelector('#page .wcol').getBoundingClientRect().width,
      area: document.querySelector('#page .columns').clientWidth,
    }));
    assert.ok(Math.abs(narrow.column - narrow.area) <= 1, `a ${narrow.column}px column in a ${narrow.area}px area`);
  });

  it('a long board title ends in an ellipsis inside the boards menu, which stays within the window', async () => {
    const board = (boardId, title) => ({ board: { boardId, title, lastChangeAt: NOW }, progress: 40, updatedAt: NOW });
    const long = `The ${'very '.repeat(40)}long board title`;
    const model = {
      base: '/pellam/', now: NOW, menu: 'boards', mode: 'wide', platform: { isDesktop: false },
      board: { boardId: 'b2', title: 'Garden' }, route: { level: 'board', boardId: 'b2', tab: 'work' },
      summaries: [board('b1', long), board('b2', 'Garden')], query: '', layout: 'columns', hideClosed: false,
      hasCategories: true, moderator: false, caps: {}, account: { name: 'ada', signedIn: true },
      connection: { kind: 'online', text: '' }, needsSignIn: false, updatedAt: NOW,
    };
    await show(1440, renderHeader(model), 'hdr');
    const seen = await browser.page.evaluate(() => {
      const menu = document.querySelector('.menu-boards');
      const title = menu.querySelector('.mi-title');
      const check = menu.querySelectorAll('.mi-pct')[0].getBoundingClientRect();
      const box = menu.getBoundingClientRect();
      return { right: box.right, width: box.width, pct: check.right, clipped: title.scrollWidth > title.clientWidth };
    });
    assert.ok(seen.width <= 520, `the menu is ${seen.width}px wide`);
    assert.ok(seen.right <= 1440 && seen.pct <= seen.right, 'the menu and its percentages stay in the window');
    assert.ok(seen.clipped, 'the title is cut with an ellipsis');
  });

  it("the docked task page's Save bar sits on the bottom edge with nothing showing beneath it", async () => {
    const item = inspectorTask({ descriptionMarkdown: 'A long note.\n'.repeat(80) });
    const model = inspectorModel({ item, dirty: true });
    const markup = renderInspectorPage(model, inspectorContext({ mode: 'docked' }));
    await browser.page.setViewportSize({ width: 430, height: 932 });
    const seen = await browser.page.evaluate((markup) => {
      const app = document.getElementById('app');
      app.setAttribute('data-mode', 'docked');
      document.getElementById('hdr').innerHTML = '';
      document.getElementById('page').innerHTML = markup;
      const notes = document.getElementById('insp-notes');
      notes.rows = 60;
      const foot = document.querySelector('.insp-foot');
      const scroller = [document.getElementById('page'), document.scrollingElement]
        .find((node) => node.scrollHeight > node.clientHeight + 1);
      scroller.scrollTop = 200;
      const bottom = scroller === document.scrollingElement ? innerHeight : scroller.getBoundingClientRect().bottom;
      const result = { gap: Math.round(bottom - foot.getBoundingClientRect().bottom) };
      app.setAttribute('data-mode', 'wide');
      return result;
    }, markup);
    assert.equal(seen.gap, 0, `the Save bar stops ${seen.gap}px above the bottom`);
  });
});
