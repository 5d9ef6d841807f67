// Script-injection vectors typed into every text a person or an agent can set (board titles and
// descriptions, category names, task titles, notes, status reasons, display names and image
// file names), shown on every page, menu and dialog of the browser build: none ever runs, the
// page's policy never has to stop one, and each is shown as the text it is.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { MARKER, XSS_CORPUS } from '../support/xss-corpus.js';
import { signedInApp } from './support/app-session.js';
import { injectedRuns, seedHostileBoard } from '../support/hostile-board.js';
import { tourPages } from './support/page-tour.js';
import { startAndStop } from '../support/hooks.js';

const TITLE = 'EvrinPellam';

describe('script-injection vectors in every text the page shows', { timeout: 600000 }, () => {
  let app;
  let browser;
  let page;
  let seeded;

  // Everything a vector could have left: the marker, a new title, an extra frame, or an
  // element the page never writes.
  async function clean(where) {
    const runs = await injectedRuns(page);
    assert.equal(runs.marker, null, `${where}: a vector ran`);
    assert.equal(runs.title, TITLE, `${where}: the title was rewritten`);
    assert.equal(page.frames().length, 1, `${where}: a frame was added`);
    const planted = await page.evaluate(() =>
      document.querySelectorAll('#root script, #root iframe, #root style, #root math, #root [onerror], '
        + '#root [onload], #root [onmouseover], #root [onfocus], #root [ontoggle], #root a[href^="javascript:" i]').length);
    assert.equal(planted, 0, `${where}: markup from a text became elements`);
  }

  startAndStop(async () => {
    app = await signedInApp('ada', { seed: seedHostileBoard });
    ({ browser, page, seeded } = app);
  }, async () => {
    await app?.close();
  });

  it('runs nothing and breaks no policy on any page, menu or dialog', async () => {
    const visited = [];
    await tourPages(page, {
      boardTitle: seeded.title,
      searchTerm: MARKER,
      check: async (name) => {
        visited.push(name);
        await clean(name);
      },
    });
    for (const place of ['Home', 'Search', 'Columns', 'List', 'Accordion', 'Inspector', 'Icon dialog', 'Team', 'Reports', 'Settings']) {
      assert.ok(visited.includes(place), `${place} was visited`);
    }
    assert.deepEqual(await browser.trouble(), []);
  });

  it('shows each vector as the text it is', async () => {
    await page.locator('.brand').click();
    await page.locator('.board-row', { hasText: seeded.title }).first().click();
    await page.locator('.work-columns .wcol').first().waitFor();
    const shown = new Set((await page.locator('.wc-title').allInnerTexts()).map((text) => text.trim()));
    for (const title of seeded.taskTitles) assert.ok(shown.has(title.trim()), `the card reads ${title}`);
    const columns = (await page.locator('.wcol h2').allInnerTexts()).map((text) => text.trim());
    for (const name of seeded.categoryNames) assert.ok(columns.includes(name), `a column is named ${name}`);
    assert.equal((await page.locator('h1.board-name').innerText()).trim(), seeded.title);
    await clean('Columns');
  });

  it('runs nothing when the pointer rests on every card and the focus visits every control', async () => {
    const cards = page.locator('.wcard');
    const count = await cards.count();
    assert.ok(count >= XSS_CORPUS.length - 2, `${count} cards`);
    for (let at = 0; at < count; at += 1) await cards.nth(at).hover();
    // A broken-out attribute such as autofocus or onfocus would fire here.
    for (let step = 0; step < 60; step += 1) await page.keyboard.press('Tab');
    await clean('Columns after hovering and tabbing');

    // The people named by the vectors, each opened in Team.
    await page.getByRole('tab', { name: 'Team' }).click();
    const overrides = page.locator('.trow-override');
    await overrides.first().waitFor();
    const names = await overrides.locator('.tname b').allInnerTexts();
    assert.ok(names.some((name) => XSS_CORPUS.some((text) => text.trim() === name.trim())),
      `Team lists the display names the vectors made: ${names.join(' | ')}`);
    for (let at = 0; at < Math.min(await overrides.count(), 6); at += 1) {
      await overrides.nth(at).click();
      await clean(`Team with ${names[at]}`);
    }
    assert.deepEqual(await browser.trouble(), []);
  });
});
