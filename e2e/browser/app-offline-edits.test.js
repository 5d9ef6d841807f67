// Edits made while the server is gone, as a person makes them: saved with no server, marked as
// waiting and counted, kept over a reload, and sent when the server is back; another account's
// change to one of them meanwhile shows that task's conflict banner instead.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { openBoardFromHome, signedInApp } from './support/app-session.js';
import { webSession } from '../support/suite-server.js';
import { waitInPage } from './support/chromium.js';
import { startAndStop } from '../support/hooks.js';

// The browser's own lines for the requests this test makes fail: no server, and the refused
// send of the edit that Chloé's change overtook.
const UNREACHABLE = /net::ERR_(CONNECTION_REFUSED|FAILED|INTERNET_DISCONNECTED)/;
const CONFLICT = /status of 409 \(Conflict\)/;
// Screenshots of the waiting marks and the refused panel, for people to look at.
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), '..', 'artifacts', 'offline-edits');
const QUEUED = 'Not sent yet: Pellam could not reach the server. Your change is kept on this computer and will be sent when the connection returns.';

describe('edits made in the browser without its server', { timeout: 300000 }, () => {
  let app;
  let server;
  let browser;
  let page;
  let chloe;

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ server, browser, page } = app);
    chloe = await webSession(server.url, 'chloe');
  }, async () => {
    await app?.close();
  });

  const card = (title) => page.locator('.wcard', { has: page.locator('.wc-title', { hasText: title }) });
  const marks = () => page.locator('.wcard [data-unsent-mark]');
  const live = (text) => page.locator('#live', { hasText: text });

  async function boardItems(session, title) {
    const boards = await (await session.fetch('/api/pellam/boards/')).json();
    const board = (boards.boards || boards).find((entry) => entry.title === title);
    const answer = await (await session.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(board.boardId)}`)).json();
    return answer.items || answer;
  }

  async function editAndSave(title, field, text) {
    await card(title).locator('.wc-title').click();
    await page.waitForFunction((wanted) => document.querySelector('#insp-title')?.value === wanted, title);
    await page.fill(field, text);
    await page.click('#insp-save');
    // The toast's text stays after it fades, so a slow look still finds it.
    await page.locator('#toast', { hasText: QUEUED }).waitFor({ state: 'attached' });
    await page.locator('#inspector [data-pending]').waitFor();
  }

  it('keeps them over a reload and sends them when the server is back', async () => {
    await openBoardFromHome(page, 'Conference 2026');
    // The offline worker keeps the page's files, so the reload below opens with no server.
    await waitInPage(page, async () => {
      if (!navigator.serviceWorker.controller) return false;
      const kept = (await (await caches.open('pellam-pages-1')).keys()).map((request) => new URL(request.url).pathname);
      // Every module and sheet the page loaded, or the reload with no server finds one missing.
      const loaded = performance.getEntriesByType('resource').map((entry) => new URL(entry.name))
        .filter((url) => url.origin === location.origin && /^\/pellam\/[^?]*\.(js|css)$/.test(url.pathname) && !url.pathname.endsWith('/sw.js'))
        .map((url) => url.pathname);
      return kept.includes('/pellam/') && kept.includes('/pellam/main.js') && loaded.every((path) => kept.includes(path));
    }, null, { timeout: 30000, what: 'the offline worker to keep every file the page loaded' });

    await server.pause();
    await page.locator('[data-offline]').waitFor({ timeout: 30000 });

    await editAndSave('Venue contract', '#insp-title', 'Venue contract (signed copy on file)');
    await live('Offline · 1 change waiting').waitFor();
    await editAndSave('Call for talks', '#insp-notes', 'Closed early: enough proposals.');
    await editAndSave('Review the talk proposals', '#insp-notes', 'Ada: shortlist of twelve.');
    await live('Offline · 3 changes waiting').waitFor();
    assert.equal(await marks().count(), 3);
    // The card shows the task as the server has it, with the mark.
    assert.equal(await card('Venue contract').locator('[data-unsent-mark]').innerText(), 'Not sent yet');

    // The kept copy is written after the save's answer; a reload before then would start
    // from the copy as it was.
    await page.waitForFunction(() => {
      const text = localStorage.getItem('evrinpellam.cache');
      return Boolean(text) && (JSON.parse(text).pending || []).length === 3;
    }, null, { timeout: 30000 });
    await page.reload();
    await live('Offline · 3 changes waiting').waitFor({ timeout: 30000 });
    await page.locator('.wcard').first().waitFor();
    assert.equal(await marks().count(), 3, 'the marks are back after the reload');
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'waiting.png') });

    // The server comes back while this window still cannot reach it, and Chloé changes the
    // notes of a task that waits here: a conflict for this window's edit.
    await page.route(`${server.url}/api/**`, (route) => route.abort('connectionrefused'));
    await server.resume();
    const before = await boardItems(chloe, 'Conference 2026');
    const review = before.find((entry) => entry.titleMarkdown === 'Review the talk proposals');
    const changed = await chloe.fetch(`/api/pellam/items/${review.itemId}/`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ expectedVersions: review.fieldVersions, changes: { descriptionMarkdown: 'Chloé: shortlist of ten.' } }),
    });
    assert.equal(changed.status, 200);

    // The connection returns, as the browser says when it does.
    await page.unroute(`${server.url}/api/**`);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await live('Live').waitFor({ timeout: 45000 });
    await page.locator('#toast', {
      hasText: '\u201cReview the talk proposals\u201d changed elsewhere while you were offline: check your edit.',
    }).waitFor({ state: 'attached' });
    await page.waitForFunction(() => document.querySelectorAll('.wcard [data-unsent-mark]').length === 1);
    assert.doesNotMatch(await page.locator('#live').innerText(), /waiting/);

    const after = await boardItems(chloe, 'Conference 2026');
    const byId = (id) => after.find((entry) => entry.itemId === id);
    const venue = before.find((entry) => entry.titleMarkdown === 'Venue contract');
    const talks = before.find((entry) => entry.titleMarkdown === 'Call for talks');
    assert.equal(byId(venue.itemId).titleMarkdown, 'Venue contract (signed copy on file)');
    assert.equal(byId(talks.itemId).descriptionMarkdown, 'Closed early: enough proposals.');
    assert.equal(byId(review.itemId).descriptionMarkdown, 'Chloé: shortlist of ten.', 'the conflicting edit was not written over');

    // The task in conflict keeps this window's text and says what happened.
    assert.equal(await card('Review the talk proposals').locator('[data-unsent-mark]').count(), 1);
    await card('Review the talk proposals').locator('.wc-title').click();
    const banner = page.locator('#inspector .banner-warn[role="alert"]');
    await banner.waitFor();
    assert.match(await banner.innerText(), /^Notes changed elsewhere\./);
    assert.equal(await page.inputValue('#insp-notes'), 'Ada: shortlist of twelve.');
    assert.deepEqual(await browser.trouble({ allow: [UNREACHABLE, CONFLICT] }), []);
  });

  it('asks before a sign-out drops an edit that was not sent', async () => {
    // The open task covers the header's account button: the person closes it first.
    await page.locator('#inspector [data-action="close-task"]').first().click();
    await page.locator('#inspector').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    const dialog = page.locator('dialog#dlg-sign-out');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dlg-text').innerText(), '1 change has not been sent. Sign out and discard it?');
    await dialog.locator('[data-action="close-dialog"]', { hasText: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await marks().count(), 1, 'the edit is still kept');
    assert.ok(await page.getByRole('button', { name: 'Account menu' }).isVisible(), 'still signed in');

    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.locator('dialog#dlg-sign-out [data-action="sign-out-discard"]').click();
    await page.getByRole('link', { name: 'Sign in with EvrinOffice' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('evrinpellam.cache')), null, 'the kept copy and its edit are gone');
    assert.deepEqual(await browser.trouble({ allow: [UNREACHABLE] }), []);
  });
});
