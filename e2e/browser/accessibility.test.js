// axe-core over every page, menu and dialog of the browser build, in the light and the dark
// theme: no serious or critical violation anywhere, contrast included.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

import { serverBinary } from '../support/suite-server.js';
import { CHROMIUM } from './support/chromium.js';
import { appBrowser, signInFromCard, startAppServer } from './support/app-session.js';
import { tourPages } from './support/page-tour.js';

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

describe('accessibility of the browser build', { timeout: 600000 }, () => {
  let server;
  let browser;
  let page;

  before(async () => {
    if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    server = await startAppServer();
    browser = await appBrowser(server.url);
    page = browser.page;
    // Colours are measured once they have settled, not halfway through a transition.
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await signInFromCard(page, server.url, 'ada');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  for (const colorScheme of ['light', 'dark']) {
    it(`has no serious or critical violation on any page, menu or dialog in the ${colorScheme} theme`, async () => {
      await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
      // One line per rule and element, naming every place it was seen, so a fault shown on
      // many pages is read once.
      const found = new Map();
      let stops = 0;
      await tourPages(page, {
        boardTitle: 'Website relaunch',
        searchTerm: 'a',
        check: async (name) => {
          stops += 1;
          for (const violation of await axeViolations(page)) {
            for (const node of violation.nodes) {
              const key = `${violation.id} (${violation.impact}) ${node.target}: ${node.why}`;
              found.set(key, [...(found.get(key) ?? []), name]);
            }
          }
        },
      });
      assert.ok(stops >= 20, `the walk reached ${stops} places`);
      assert.deepEqual([...found].map(([key, where]) => `${key} [${where.join(', ')}]`), []);
      assert.deepEqual(await browser.trouble(), []);
    });
  }
});
