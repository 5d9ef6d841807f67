// axe-core over every page, menu and dialog of the browser build, in the light and the dark
// theme: no serious or critical violation anywhere, contrast included.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

import { signedInApp } from './support/app-session.js';
import { tourPages } from './support/page-tour.js';
import { startAndStop } from '../support/hooks.js';

// The page's policy allows no injected script element, so the source runs through evaluate.
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const BLOCKING = new Set(['serious', 'critical']);

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      nodes: violation.nodes.map((node) => ({
        target: node.target.join(' '),
        why: node.failureSummary.split('\n').slice(1, 2).join('').trim(),
      })),
    }));
  });
  return violations.filter((violation) => BLOCKING.has(violation.impact));
}

// The search pop-up in the two states the tour does not reach: an option picked with the arrows,
// and the disabled "Nothing found" option.
async function searchStops(page, check, searchTerm) {
  const box = page.locator('#search');
  await box.fill(searchTerm);
  await page.locator('.search-pop [role="option"]').first().waitFor();
  await box.press('ArrowDown');
  await box.press('ArrowDown');
  await page.locator('.search-pop [role="option"][aria-selected="true"]').waitFor();
  const active = await box.getAttribute('aria-activedescendant');
  assert.ok(active, 'the box names the picked option');
  assert.equal(await page.locator(`.search-pop [id="${active}"][aria-selected="true"]`).count(), 1);
  await check('Search with a picked option');
  await box.fill('zzqx nothing');
  await page.locator('.search-pop [role="option"][aria-disabled="true"]', { hasText: 'Nothing found' }).waitFor();
  await check('Search with nothing found');
  await box.press('Escape');
  await page.locator('.search-pop').waitFor({ state: 'detached' });
}

describe('accessibility of the browser build', { timeout: 600000 }, () => {
  let app;
  let browser;
  let page;

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ browser, page } = app);
    // Colours are measured once they have settled, not halfway through a transition.
    await page.emulateMedia({ reducedMotion: 'reduce' });
  }, async () => {
    await app?.close();
  });

  for (const colorScheme of ['light', 'dark']) {
    it(`has no serious or critical violation on any page, menu or dialog in the ${colorScheme} theme`, async () => {
      await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
      // One line per rule and element, naming every place it was seen, so a fault shown on
      // many pages is read once.
      const found = new Map();
      let stops = 0;
      const check = async (name) => {
        stops += 1;
        for (const violation of await axeViolations(page)) {
          for (const node of violation.nodes) {
            const key = `${violation.id} (${violation.impact}) ${node.target}: ${node.why}`;
            found.set(key, [...(found.get(key) ?? []), name]);
          }
        }
      };
      await tourPages(page, { boardTitle: 'Website relaunch', searchTerm: 'a', check });
      await searchStops(page, check, 'a');
      assert.ok(stops >= 20, `the walk reached ${stops} places`);
      assert.deepEqual([...found].map(([key, where]) => `${key} [${where.join(', ')}]`), []);
      assert.deepEqual(await browser.trouble(), []);
    });
  }
});
