// Notes typed into a task and not saved belong to the account that typed them. One browser tab
// is handed from person to person, each leaving a different way (the page's own sign-out, the
// account site's sign-out, another account signing in over the session), and the next person,
// who sees the same board, opens the same task: the notes are the saved ones, the inspector
// says nothing is unsaved, and neither storage holds a draft.
import { describe, it } from 'node:test';
import { startAndStop } from '../support/hooks.js';
import assert from 'node:assert/strict';

import { openBoardFromHome, signInFromCard, signedInApp } from './support/app-session.js';
import { STEP_MS } from './support/chromium.js';

const BOARD = 'Website relaunch';
const DRAFT_PREFIX = 'evrinpellam.draft.';

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

describe('unsaved notes and the account that typed them', { timeout: 300000 }, () => {
  let app;
  let page;
  let serverUrl;
  // The task every person opens, by its title, and its notes as the server has them.
  let title = '';
  let savedNotes = '';

  const draftKeys = () => page.evaluate((prefix) => {
    const keys = (storage) => Array.from({ length: storage.length }, (_, index) => storage.key(index));
    return [...keys(sessionStorage), ...keys(localStorage)].filter((key) => key.startsWith(prefix));
  }, DRAFT_PREFIX);

  const openTheTask = async () => {
    await openBoardFromHome(page, BOARD);
    const card = page.locator('.wcard a.wc-title').filter({ hasText: exactly(title) });
    await card.click();
    await page.locator('#inspector #insp-notes').waitFor();
  };

  // Types into the notes as a person does, without saving, and checks that the page kept it.
  const typeUnsavedNotes = async (who) => {
    await openTheTask();
    const notes = page.locator('#insp-notes');
    assert.equal(await notes.inputValue(), savedNotes, `${who} starts from the saved notes`);
    await notes.click();
    await page.keyboard.press('End');
    await page.keyboard.type(` ${who}'s private note`);
    await page.locator('#insp-dirty').waitFor({ state: 'visible' });
    assert.equal((await draftKeys()).length, 1, 'the page keeps the typed notes as a draft');
  };

  const leaveBy = {
    async menu() {
      // The open task covers the header's account button: the person closes it first, which
      // keeps the draft.
      await page.locator('#inspector [data-action="close-task"]').first().click();
      await page.locator('#inspector').waitFor({ state: 'detached' });
      assert.equal((await draftKeys()).length, 1);
      await page.getByRole('button', { name: 'Account menu' }).click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await page.getByRole('link', { name: 'Sign in with EvrinOffice' }).waitFor({ timeout: STEP_MS });
    },
    async accountSite() {
      await page.goto(`${serverUrl}/account/`);
      await Promise.all([
        page.waitForURL(`${serverUrl}/pellam/`),
        page.getByRole('button', { name: 'Sign out' }).click(),
      ]);
      await page.getByRole('link', { name: 'Sign in with EvrinOffice' }).waitFor({ timeout: STEP_MS });
    },
  };

  // Another account signing in over the session, with no sign-out between: the page starts
  // with the first account's kept copy, which names someone else now.
  const signInOver = async (username) => {
    const kept = await page.evaluate(() => localStorage.getItem('evrinpellam.cache'));
    assert.ok(kept, 'the first account has a kept copy for the page to find');
    await page.goto(`${serverUrl}/login/?next=%2Fpellam%2F`);
    await page.selectOption('#username', username);
    await Promise.all([
      page.waitForURL(`${serverUrl}/pellam/`),
      page.click('form[action="/login/"] button[type="submit"]'),
    ]);
    await page.locator('.board-row').first().waitFor({ timeout: STEP_MS });
  };

  const expectNoDraft = async (who) => {
    assert.deepEqual(await draftKeys(), [], `no draft is stored once ${who} is signed in`);
    await openTheTask();
    assert.equal(await page.locator('#insp-notes').inputValue(), savedNotes, `${who} sees the saved notes`);
    assert.equal(await page.locator('#insp-dirty').isVisible(), false, 'the inspector shows no unsaved edit');
    assert.deepEqual(await draftKeys(), []);
  };

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ page } = app);
    serverUrl = app.server.url;
    await openBoardFromHome(page, BOARD);
    title = await page.locator('.wcard a.wc-title').first().innerText();
    await page.locator('.wcard a.wc-title').first().click();
    await page.locator('#inspector #insp-notes').waitFor();
    savedNotes = await page.locator('#insp-notes').inputValue();
    await page.goto(`${serverUrl}/pellam/`);
    await page.locator('.board-row').first().waitFor();
  }, async () => {
    await app?.close();
  });

  const handovers = [
    { from: 'ada', leave: 'the page\'s sign-out', next: 'ben', go: async () => { await leaveBy.menu(); await signInFromCard(page, serverUrl, 'ben'); } },
    { from: 'ben', leave: 'another account signing in over the session', next: 'chloe', go: () => signInOver('chloe') },
    { from: 'chloe', leave: 'the account site\'s sign-out', next: 'ada', go: async () => { await leaveBy.accountSite(); await signInFromCard(page, serverUrl, 'ada'); } },
  ];
  for (const { from, leave, next, go } of handovers) {
    it(`${from}'s unsaved notes are gone after ${leave}, for ${next}`, async () => {
      await typeUnsavedNotes(from);
      await go();
      await expectNoDraft(next);
      assert.deepEqual(await app.browser.trouble(), []);
      // Back to Home, where the next handover starts.
      await page.goto(`${serverUrl}/pellam/`);
      await page.locator('.board-row').first().waitFor();
    });
  }
});
