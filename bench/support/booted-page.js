// Chromium signed in to a local suite server with the page booted by the benchmark itself, so
// the page's handles (store, sync, router) are at hand as window.__bench and a poll can be run
// on demand instead of waited for.
import { appBrowser } from '../../e2e/browser/support/app-session.js';

export async function bootedPage(serverUrl, { width = 1400, height = 900 } = {}) {
  const browser = await appBrowser(serverUrl, { width, height });
  const { page } = browser;
  // The sign-in card's path, with room for a large account's first load on a loaded machine.
  await page.goto(`${serverUrl}/pellam/`);
  await page.getByRole('link', { name: 'Sign in with EvrinOffice' }).click();
  await page.waitForURL(/\/login\//);
  await page.selectOption('#username', 'ada');
  await Promise.all([
    page.waitForURL(`${serverUrl}/pellam/`, { timeout: 60000 }),
    page.click('form[action="/login/"] button[type="submit"]'),
  ]);
  await browser.context.addInitScript(() => { window.__pellamNoBoot = true; });
  await browser.page.goto(`${serverUrl}/pellam/`);
  await browser.page.evaluate(async () => {
    const main = await import('/pellam/main.js');
    window.__bench = await main.boot(window);
  });
  await browser.page.locator('.board-row').first().waitFor({ timeout: 120000 });
  return browser;
}

// In the page: what a MutationObserver saw, grouped by the region written (the nearest element
// with an id, or the first class of the target).
export const MUTATION_WATCH = `
  window.__watch = () => {
    const records = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const name = (node) => {
      const el = node.nodeType === 1 ? node : node.parentElement;
      if (!el) return '?';
      const own = el.id ? '#' + el.id : (el.classList[0] ? '.' + el.classList[0] : el.tagName.toLowerCase());
      return own;
    };
    return () => {
      records.push(...observer.takeRecords());
      observer.disconnect();
      const regions = {};
      let added = 0;
      let removed = 0;
      for (const r of records) {
        regions[name(r.target)] = (regions[name(r.target)] || 0) + 1;
        added += r.addedNodes.length;
        removed += r.removedNodes.length;
      }
      return { records: records.length, added, removed, regions };
    };
  };
`;
