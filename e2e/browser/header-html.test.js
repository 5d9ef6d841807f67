// The header writer in Debian's Chromium: the window caption row that the title bar script fills
// with the window buttons (and wires) survives every header redraw as the same element, and a
// redraw with the markup already shown writes nothing at all.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';

import { renderHeader } from '../../app/page/views/frame.js';
import { CHROMIUM, openBrowser } from './support/chromium.js';
import { startGalleryServer, watchPage } from './support/gallery.js';
import { startAndStop } from '../support/hooks.js';

const NOW = '2026-12-15T12:00:00Z';
const BOARD = { boardId: 'rel', title: 'Autumn release', memberRole: 'moderator', lastChangeAt: '2026-12-15T11:00:00Z' };

function header(extra = {}) {
  return renderHeader({
    route: { level: 'board', boardId: 'rel', tab: 'work', layout: null, category: null, taskId: null },
    mode: 'wide',
    board: BOARD,
    platform: { isDesktop: true },
    base: '/pellam/',
    query: '',
    menu: null,
    layout: 'columns',
    caps: { people: true, report: true, keepActive: true },
    hideClosed: false,
    hasCategories: true,
    connection: { kind: 'online', text: '' },
    needsSignIn: false,
    account: { name: 'Ana', email: '', signedIn: true },
    moderator: true,
    taskPage: false,
    summaries: [],
    updatedAt: BOARD.lastChangeAt,
    now: NOW,
    ...extra,
  });
}

const WIDE = header();
const WIDE_MENU = header({ menu: 'account' });
const DOCKED = header({ mode: 'docked' });
const BROWSER = header({ platform: { isDesktop: false } });

describe('the header writer keeps the window caption', { timeout: 120000 }, () => {
  let server;
  let browser;
  let page;
  let problems;

  startAndStop(async () => {
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    server = await startGalleryServer();
    browser = await openBrowser();
    page = browser.page;
    problems = await watchPage(page, server.url);
    await page.evaluate(async () => {
      window.frameModule = await import('./views/frame.js');
    });
  }, async () => {
    await browser?.close();
    await server?.close();
  });

  // Writes through setHeaderHtml while a MutationObserver counts every change to the header.
  const write = (html) => page.evaluate((markup) => {
    const hdr = document.getElementById('hdr');
    const observer = new MutationObserver(() => {});
    observer.observe(hdr, { subtree: true, childList: true, attributes: true, characterData: true });
    const changed = window.frameModule.setHeaderHtml(hdr, markup);
    const mutations = observer.takeRecords().length;
    observer.disconnect();
    return { changed, mutations };
  }, html);

  // What the page shows of the caption, and whether it is still the element the script wired.
  const caption = () => page.evaluate(() => {
    const live = document.querySelector('#hdr .caption');
    if (!live) return null;
    return {
      same: live === window.wired?.caption,
      buttonsKept: window.wired ? window.wired.buttons.every((button) => live.contains(button)) : false,
      children: [...live.children].map((child) => child.className || child.tagName.toLowerCase()),
      title: live.querySelector('.caption-title')?.textContent ?? null,
      titles: live.querySelectorAll('.caption-title').length,
      sig: live.getAttribute('data-sig'),
    };
  });

  it('writes the first header and marks its caption with a signature', async () => {
    const first = await write(WIDE);
    assert.equal(first.changed, true);
    assert.ok(first.mutations > 0);
    const shown = await caption();
    assert.equal(shown.title, 'EvrinPellam');
    assert.ok(shown.sig.includes('caption-title'), 'the signature is the caption\'s inner markup');

    // What the title bar script does: a leading and a trailing group of window buttons, and a
    // handler on the caption row itself.
    await page.evaluate(() => {
      const live = document.querySelector('#hdr .caption');
      const group = (classes, names) => {
        const div = document.createElement('div');
        div.className = classes;
        for (const name of names) {
          const button = document.createElement('button');
          button.type = 'button';
          button.className = `kv-caption-btn kv-caption-${name}`;
          button.addEventListener('click', () => { window.clicks[name] = (window.clicks[name] ?? 0) + 1; });
          div.append(button);
        }
        return div;
      };
      window.clicks = {};
      const leading = group('kv-caption-buttons kv-caption-leading', ['close']);
      const trailing = group('kv-caption-buttons', ['min', 'max']);
      live.prepend(leading);
      live.append(trailing);
      live.addEventListener('dblclick', () => { window.clicks.row = (window.clicks.row ?? 0) + 1; });
      window.wired = { caption: live, buttons: [...live.querySelectorAll('.kv-caption-btn')] };
    });
  });

  it('writes nothing when the markup is the one already shown', async () => {
    const again = await write(WIDE);
    assert.deepEqual(again, { changed: false, mutations: 0 });
    assert.equal((await caption()).same, true);
  });

  it('keeps the caption element and its buttons when the rest of the header changes', async () => {
    const result = await write(WIDE_MENU);
    assert.equal(result.changed, true);
    const shown = await caption();
    assert.equal(shown.same, true, 'the same caption element');
    assert.equal(shown.buttonsKept, true, 'the same window buttons');
    assert.deepEqual(shown.children, ['kv-caption-buttons kv-caption-leading', 'caption-mark', 'caption-title', 'kv-caption-buttons']);
    assert.equal(await page.evaluate(() => Boolean(document.querySelector('#hdr .menu-account'))), true, 'the new markup is shown');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#hdr .caption').length), 1);
  });

  it('updates the caption in place when its own markup changes, after the leading buttons', async () => {
    const before = (await caption()).sig;
    const result = await write(DOCKED);
    assert.equal(result.changed, true);
    const shown = await caption();
    assert.equal(shown.same, true);
    assert.equal(shown.buttonsKept, true);
    assert.equal(shown.title, 'Pellam');
    assert.equal(shown.titles, 1, 'the old title is gone');
    assert.deepEqual(shown.children, ['kv-caption-buttons kv-caption-leading', 'caption-mark', 'caption-title', 'btn btn-quiet btn-icon caption-undock', 'kv-caption-buttons']);
    assert.notEqual(shown.sig, before);
    assert.deepEqual(await write(DOCKED), { changed: false, mutations: 0 });

    // The wiring still works: the buttons and the row answer as before.
    await page.click('#hdr .kv-caption-min');
    await page.dblclick('#hdr .caption-title');
    assert.deepEqual(await page.evaluate(() => window.clicks), { min: 1, row: 1 });

    // Back to the wide caption: same element, the undock button gone.
    await write(WIDE);
    const wide = await caption();
    assert.equal(wide.same, true);
    assert.deepEqual(wide.children, ['kv-caption-buttons kv-caption-leading', 'caption-mark', 'caption-title', 'kv-caption-buttons']);
    assert.equal(wide.title, 'EvrinPellam');
  });

  it('drops the caption when the markup has none, and signs a new one', async () => {
    assert.equal((await write(BROWSER)).changed, true);
    assert.equal(await caption(), null);
    assert.equal((await write('')).changed, true);
    assert.equal(await page.evaluate(() => document.getElementById('hdr').innerHTML), '');
    assert.equal((await write(WIDE)).changed, true);
    const fresh = await caption();
    assert.equal(fresh.same, false, 'a new caption, since the old one was dropped');
    assert.ok(fresh.sig.includes('EvrinPellam'));
    assert.deepEqual(problems, []);
  });
});
