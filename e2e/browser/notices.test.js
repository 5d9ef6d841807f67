// Notices in the browser build: the Settings switch asks the browser's permission and starts on
// only once it is given; with it, another account blocking the person's task shows one browser
// notification, and clicking it opens the task.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { signedInApp, signInFromCard } from './support/app-session.js';
import { webSession } from '../support/suite-server.js';
import { startAndStop } from '../support/hooks.js';

const REFUSED = "Notifications are blocked for this site. Allow them in the browser's site settings, then turn this on again.";

// Every notification the page makes, kept where the test can read and click it; the browser's
// own Notification still does the work.
const NOTICE_WATCH = `
  if (window.Notification) {
    const Real = window.Notification;
    window.__notices = [];
    window.Notification = class extends Real {
      constructor(title, options) {
        super(title, options);
        window.__notices.push({ title, body: options && options.body, notice: this });
      }
    };
  }
`;

const listOf = (answer, key) => (Array.isArray(answer) ? answer : answer[key]);

describe('notices in the browser build', { timeout: 300000 }, () => {
  let app;
  let page;
  let ben;
  let board;
  let task;

  const json = async (answer) => {
    assert.ok(answer.ok, `${answer.status} ${await answer.clone().text()}`);
    return answer.json();
  };
  const openSettings = async () => {
    await page.locator('[data-action="toggle-menu"][data-menu="account"]').click();
    await page.locator('[data-action="open-settings"]').click();
    await page.locator('#set-notify').waitFor();
  };
  const switchOn = () => page.locator('#set-notify').getAttribute('aria-checked');
  // Waits until `count` more poll passes have ended, so that at least one began after now.
  const passes = async (count = 2) => {
    for (let i = 0; i < count; i += 1) {
      const before = await page.evaluate(() => performance.getEntriesByName('pellam-poll-end')[0]?.startTime ?? -1);
      await page.waitForFunction(
        (t) => (performance.getEntriesByName('pellam-poll-end')[0]?.startTime ?? -1) > t, before, { timeout: 40000 });
    }
  };

  startAndStop(async () => {
    app = await signedInApp('ada', { signIn: false });
    page = app.page;
    ben = await webSession(app.server.url, 'ben');
    const bens = new Set(listOf(await json(await ben.fetch('/api/pellam/boards/')), 'boards').map((b) => String(b.boardId)));
    board = listOf(await json(await app.api.fetch('/api/pellam/boards/')), 'boards')
      .find((entry) => !entry.archivedAt && bens.has(String(entry.boardId)));
    const category = listOf(await json(await app.api.fetch('/api/pellam/categories/')), 'categories')
      .find((entry) => String(entry.boardId) === String(board.boardId));
    await json(await app.api.fetch('/api/pellam/items/', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ boardId: board.boardId, categoryId: category.categoryId, parentId: null, titleMarkdown: 'Print the flyers' }),
    }));
    const items = listOf(await json(await app.api.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(board.boardId)}`)), 'items');
    task = items.find((item) => item.titleMarkdown === 'Print the flyers');
    await app.browser.context.addInitScript(NOTICE_WATCH);
    await signInFromCard(page, app.server.url, 'ada');
  }, async () => {
    await app?.close();
  });

  it('starts off without the permission, says so when the browser refuses, and turns on once it is given', async () => {
    await openSettings();
    assert.equal(await switchOn(), 'false');
    // A headless browser answers the question with a refusal.
    await page.locator('#set-notify').click();
    await page.locator('#toast.show', { hasText: REFUSED }).waitFor();
    assert.equal(await switchOn(), 'false');
    await app.browser.context.grantPermissions(['notifications'], { origin: app.server.url });
    await page.locator('#set-notify').click();
    await page.locator('#set-notify[aria-checked="true"]').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('evrinpellam.notifyAttention')), 'true');
  });

  it('shows one notification when another account blocks the task, and clicking it opens the task', async () => {
    await passes(2);
    assert.equal(await page.evaluate(() => window.__notices.length), 0);
    const items = listOf(await json(await ben.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(board.boardId)}`)), 'items');
    const now = items.find((item) => item.itemId === task.itemId);
    await json(await ben.fetch(`/api/pellam/items/${encodeURIComponent(task.itemId)}/`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ expectedVersions: now.fieldVersions, changes: { status: 'blocked' } }),
    }));
    await page.waitForFunction(() => window.__notices.length > 0, null, { timeout: 40000 });
    await passes(2);
    const shown = await page.evaluate(() => window.__notices.map(({ title, body }) => ({ title, body })));
    assert.deepEqual(shown, [{ title: 'Print the flyers', body: `Blocked \u00b7 ${board.title}` }]);

    await page.evaluate(() => window.__notices[0].notice.dispatchEvent(new Event('click')));
    await page.locator('#insp-title').waitFor();
    assert.equal(await page.locator('#insp-title').inputValue(), 'Print the flyers');
    assert.equal(decodeURIComponent(new URL(page.url()).pathname.split('/')[3]), String(board.boardId));
    assert.deepEqual(await app.browser.trouble(), []);
  });
});
