// The screenshot gallery: every scene of e2e/browser/gallery/*.scenes.js drawn with the real
// style sheets in Debian's Chromium, in light and dark at 1440 and 430 pixels wide, saved under
// e2e/artifacts/gallery/ for people to look at. A scene fails on any console error, page error
// or policy violation. GALLERY_ONLY=<text> draws only the scenes whose name or file holds it.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';

import { THEMES, WIDTHS, checkScene, loadScenes, openGallery, pageSheets, shootScene } from './support/gallery.js';
import { startAndStop } from '../support/hooks.js';

const scenes = await loadScenes();

describe('the screenshot gallery', { timeout: 600000 }, () => {
  let server;
  let browser;
  let problems;

  startAndStop(async () => {
    ({ server, browser, problems } = await openGallery());
  }, async () => {
    await browser?.close();
    await server?.close();
  });

  it('loads the real style sheets in order, under the page policy', async () => {
    const sheets = pageSheets();
    assert.deepEqual(sheets.slice(0, 3), ['tokens.css', 'base.css', 'views.css']);
    const loaded = await browser.page.evaluate(() => [...document.styleSheets].map((sheet) => new URL(sheet.href).pathname.slice(1)));
    assert.deepEqual(loaded, sheets);
    // The tokens reached the page: the light background, then the dark one.
    const background = (theme) => browser.page.evaluate((theme) => {
      document.documentElement.setAttribute('data-theme', theme);
      return getComputedStyle(document.body).backgroundColor;
    }, theme);
    assert.equal(await background('light'), 'rgb(245, 247, 251)');
    assert.equal(await background('dark'), 'rgb(11, 18, 34)');
    assert.deepEqual(problems, []);
  });

  it('follows the theme rule: the system scheme only when no theme is chosen, recolouring without a redraw', async () => {
    const { page } = browser;
    const { statusSymbol } = await import('../../app/page/views/parts/status-symbol.js');
    await page.evaluate((markup) => { document.getElementById('page').innerHTML = markup; }, statusSymbol('done', 20) + statusSymbol('blocked', 20));
    const look = (theme) => page.evaluate((theme) => {
      if (theme) document.documentElement.setAttribute('data-theme', theme);
      else document.documentElement.removeAttribute('data-theme');
      const [done, blocked] = document.querySelectorAll('#page .sym');
      return {
        background: getComputedStyle(document.body).backgroundColor,
        scheme: getComputedStyle(document.documentElement).colorScheme,
        done: getComputedStyle(done).color,
        blocked: getComputedStyle(blocked).color,
        tick: getComputedStyle(done.querySelector('.sym-on-line')).stroke,
      };
    }, theme);
    const LIGHT = { background: 'rgb(245, 247, 251)', scheme: 'light', done: 'rgb(26, 159, 75)', blocked: 'rgb(238, 75, 23)', tick: 'rgb(255, 255, 255)' };
    const DARK = { background: 'rgb(11, 18, 34)', scheme: 'dark', done: 'rgb(52, 194, 106)', blocked: 'rgb(255, 106, 61)', tick: 'rgb(255, 255, 255)' };
    const cases = [
      // [system scheme, chosen theme, expected palette]
      ['light', null, LIGHT],
      ['dark', null, DARK],
      ['dark', 'light', LIGHT],
      ['light', 'dark', DARK],
      ['dark', 'dark', DARK],
    ];
    try {
      for (const [system, theme, expected] of cases) {
        await page.emulateMedia({ colorScheme: system });
        assert.deepEqual(await look(theme), expected, `system ${system}, theme ${theme}`);
      }
    } finally {
      await page.emulateMedia({ colorScheme: 'light' });
    }
    assert.deepEqual(problems, []);
  });

  it('sizes the toast to its sentence, not to half the window, on a narrow window', async () => {
    const { page } = browser;
    const { renderToast } = await import('../../app/page/views/app/toast.js');
    await page.setViewportSize({ width: 430, height: 900 });
    const lines = await page.evaluate((markup) => {
      const toast = document.getElementById('toast');
      toast.innerHTML = markup;
      toast.classList.add('show', 'has-undo');
      const text = toast.querySelector('.toast-text');
      const range = document.createRange();
      range.selectNodeContents(text);
      // One rectangle a line of the sentence.
      const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      toast.classList.remove('show', 'has-undo');
      toast.textContent = '';
      return tops.size;
    }, renderToast({ text: '\u201cVenue contract\u201d deleted.', undo: true }));
    assert.equal(lines, 1);
    assert.deepEqual(problems, []);
  });

  it('finds scenes with sound names, regions and modes', () => {
    assert.ok(scenes.length > 0 || process.env.GALLERY_ONLY, 'there are scenes to draw');
    const names = new Set();
    for (const scene of scenes) {
      assert.deepEqual(checkScene(scene), [], `${scene.file}: ${scene.name}`);
      assert.ok(!names.has(scene.name), `${scene.name} is used twice`);
      names.add(scene.name);
    }
  });

  for (const scene of scenes) {
    it(`draws ${scene.name} (${scene.file})`, async () => {
      problems.length = 0;
      for (const theme of THEMES) {
        for (const width of WIDTHS) {
          const file = await shootScene(browser.page, scene, theme, width);
          assert.ok(statSync(file).size > 0);
        }
      }
      assert.deepEqual(problems, [], `${scene.name}: the page reported problems`);
    });
  }
});
