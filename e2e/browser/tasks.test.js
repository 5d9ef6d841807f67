// The task controller in Chromium, over a real store, router and drafts with fake actions:
// typing never rewrites the form, a conflict keeps the draft, Discard shows the saved values,
// a refused category delete becomes the filled dialog, Escape closes a dialog, and an uploaded
// SVG is only ever an image.

import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';

import { CHROMIUM, openBrowser } from './support/chromium.js';
import { startTaskPageServer } from './support/task-page-server.js';
import { startAndStop } from '../support/hooks.js';

describe('the task controller in a browser', { timeout: 180000 }, () => {
  let server;
  let browser;
  let page;
  const problems = [];

  startAndStop(async () => {
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    server = await startTaskPageServer();
    browser = await openBrowser();
    page = browser.page;
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
      });
    });
  }, async () => {
    await browser?.close();
    await server?.close();
  });

  // A fresh page for each test: session storage (the drafts) starts empty.
  beforeEach(async () => {
    problems.length = 0;
    await page.goto(`${server.origin}/test/tasks.html`);
    await page.evaluate(() => window.sessionStorage.clear());
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]');
  });

  async function openTask() {
    await page.click('[data-action="open-task"][data-item="t1"]');
    await page.waitForSelector('#inspector #insp-title');
  }

  const value = (selector) => page.$eval(selector, (element) => element.value);

  it('typing never replaces the form, and a poll that moves the item on keeps the typed text', async () => {
    await openTask();
    // The activity's answer redraws the panel once; typing starts after it.
    await page.waitForSelector('#inspector .insp-activity >> text=No activity recorded yet.');
    await page.evaluate(() => {
      window.__title = document.getElementById('insp-title');
      window.__mutations = [];
      new MutationObserver((records) => {
        for (const record of records) window.__mutations.push(`${record.type} ${record.attributeName ?? ''} ${record.target.id ?? ''}`.trim());
      }).observe(document.getElementById('inspector-host'), { childList: true, subtree: true, attributes: true, characterData: true });
    });
    await page.click('#insp-title');
    await page.keyboard.press('End');
    await page.keyboard.type(' for Friday');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.fill('#insp-notes', 'Typed notes');
    await page.focus('#insp-title');
    await page.evaluate(() => window.__title.setSelectionRange(2, 2));
    const kept = await page.evaluate(() => ({
      same: document.getElementById('insp-title') === window.__title,
      focused: document.activeElement === window.__title,
      caret: window.__title.selectionStart,
      mutations: [...new Set(window.__mutations)],
      dirty: document.getElementById('insp-dirty').hidden,
    }));
    assert.deepEqual(kept, { same: true, focused: true, caret: 2, mutations: ['attributes hidden insp-dirty'], dirty: false },
      'typing changed nothing but the unsaved line');
    assert.equal(await value('#insp-title'), 'Saved title for Friday');

    // A poll draws the form from the draft, so what was typed stays.
    await page.evaluate(() => window.__tasks.store.set('data', {}));
    assert.equal(await value('#insp-title'), 'Saved title for Friday');
    assert.equal(await value('#insp-notes'), 'Typed notes');

    // Someone else changes the status: the draft is now stale and the form shows it.
    await page.evaluate(() => window.__tasks.replaceItem('t1', {
      status: 'blocked', entityRevision: 2, fieldVersions: { ...window.__tasks.item({}).fieldVersions, title: 2 },
    }));
    await page.waitForSelector('#inspector .banner-info');
    assert.equal(await page.textContent('#inspector .banner-info'),
      'This task changed after you started editing. Your edits are kept; saving checks each field.');
    assert.equal(await value('#insp-title'), 'Saved title for Friday');
    assert.equal(await value('#insp-notes'), 'Typed notes');
    assert.deepEqual(problems, []);
  });

  it('a conflict keeps the draft and shows the banner; saving again replaces the other change', async () => {
    await openTask();
    await page.evaluate(() => {
      const tasks = window.__tasks;
      tasks.behave.patchItem = async (target) => {
        tasks.behave.patchItem = null;
        tasks.replaceItem(target.itemId, { titleMarkdown: 'Their title', fieldVersions: { ...target.fieldVersions, title: 2 } });
        return { conflict: { fields: ['Title'], groups: ['title'] } };
      };
    });
    await page.fill('#insp-title', 'My title');
    await page.click('#insp-save');
    await page.waitForSelector('#inspector .banner-warn');
    assert.equal(await page.textContent('#inspector .banner-warn'),
      'Title changed elsewhere. It is now title "Their title". Your edit is still here: save again to replace it, or discard.');
    assert.equal(await value('#insp-title'), 'My title');
    assert.equal(await page.$eval('#inspector .banner-warn', (element) => element.getAttribute('role')), 'alert');
    const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem('evrinpellam.draft.t1')));
    assert.equal(stored.fields.titleMarkdown, 'My title');
    assert.equal(stored.versions.title, 2, 'the draft is re-based on the current item');

    // The second save goes through with the versions the draft now holds.
    await page.evaluate(() => {
      window.__tasks.behave.patchItem = async (target, changes, options) => {
        window.__sentVersions = options.versions;
        window.__tasks.replaceItem(target.itemId, changes);
        return { item: { ...target, ...changes }, linkedSaved: false };
      };
    });
    await page.click('#insp-save');
    await page.waitForFunction(() => window.__tasks.toasts.includes('Saved'));
    assert.equal(await page.evaluate(() => window.__sentVersions.title), 2);
    assert.equal(await page.$('#inspector .banner-warn'), null);
    assert.deepEqual(problems, []);
  });

  it('Discard shows the saved values again although the saved item did not change', async () => {
    await openTask();
    await page.fill('#insp-title', 'Something else');
    await page.fill('#insp-notes', 'Other notes');
    await page.selectOption('#insp-priority', '4');
    await page.click('#insp-notset');
    assert.equal(await value('#insp-percent'), '0');
    assert.equal(await page.$eval('#insp-dirty', (element) => element.hidden), false);
    await page.click('#insp-discard');
    await page.waitForFunction(() => window.__tasks.toasts.includes('Edits discarded'));
    assert.equal(await value('#insp-title'), 'Saved title');
    assert.equal(await value('#insp-notes'), 'Saved notes');
    assert.equal(await value('#insp-priority'), '2');
    assert.equal(await page.$eval('#insp-percent', (element) => element.disabled), true);
    assert.equal(await page.$eval('#insp-dirty', (element) => element.hidden), true);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('evrinpellam.draft.t1')), null);
    assert.deepEqual(problems, []);
  });

  it('the focus moves into the panel when a task opens and back to where it came from when it closes', async () => {
    await openTask();
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'inspector');
    assert.equal(await page.evaluate(() => window.__tasks.store.state.route.taskId), 't1');
    await page.click('#inspector [data-action="close-task"]');
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('[data-action="open-task"][data-item="t1"]'));
    assert.equal(await page.evaluate(() => window.__tasks.store.state.route.taskId), null);
    assert.equal(await page.evaluate(() => window.__tasks.router.canGoBack()), false, 'closing went Back over the entry opening made');
    assert.deepEqual(problems, []);
  });

  it('a percent typed and committed is rounded and held between 0 and 100', async () => {
    await openTask();
    await page.click('#insp-notset');
    for (const [typed, kept] of [['140', '100'], ['-5', '0'], ['33.6', '34']]) {
      await page.fill('#insp-percent', typed);
      await page.dispatchEvent('#insp-percent', 'change');
      assert.equal(await value('#insp-percent'), kept, typed);
      assert.equal(await page.evaluate(() => window.__tasks.drafts.get('t1').fields.percentComplete), Number(kept));
    }
  });

  it('a 409 categoryNotEmpty turns the empty-category dialog into the filled one', async () => {
    await page.evaluate(() => {
      window.__tasks.behave.deleteCategory = async () => {
        window.__tasks.behave.deleteCategory = null;
        throw Object.assign(new Error('That changed elsewhere.'), {
          status: 409, data: { error: { code: 'categoryNotEmpty', taskCount: 2, noteCount: 1 } },
        });
      };
    });
    await page.click('[data-action="delete-category"][data-category="c2"]');
    await page.waitForSelector('dialog#dlg-delete-category[open]');
    assert.equal(await page.textContent('#dlg-delete-category .dlg-text'), 'Delete \u201cBuild\u201d? This cannot be undone.');
    assert.equal(await page.textContent('#dlg-delete-category button[type="submit"]'), 'Delete category');
    await page.click('#dlg-delete-category button[type="submit"]');
    await page.waitForSelector('#dlg-move-to');
    assert.equal(await page.textContent('#dlg-delete-category .dlg-text'),
      '\u201cBuild\u201d has 2 tasks and 1 note. Choose where they go; the category is then deleted.');
    assert.equal(await value('#dlg-move-to'), 'c1');
    assert.equal(await page.textContent('#dlg-delete-category .form-error'),
      'Work was added to this category since you opened this. Choose where it goes.');
    assert.equal(await page.textContent('#dlg-delete-category button[type="submit"]'), 'Move 2 tasks and delete');
    await page.click('#dlg-delete-category button[type="submit"]');
    await page.waitForFunction(() => window.__tasks.store.state.ui.dialog === null);
    const sent = await page.evaluate(() => window.__tasks.calls.filter(([name]) => name === 'deleteCategory').map(([, request]) => request));
    assert.deepEqual(sent, [{ categoryId: 'c2', moveTo: null }, { categoryId: 'c2', moveTo: 'c1' }]);
    assert.ok(await page.evaluate(() => window.__tasks.calls.some(([name]) => name === 'load')), 'the data was read again');
    assert.deepEqual(problems, []);
  });

  it('Escape closes a dialog and clears the store\'s dialog, keeping what was typed out of the store', async () => {
    await page.click('[data-action="rename-board"]');
    await page.waitForSelector('dialog#dlg-rename-board[open]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dlg-board-title');
    await page.keyboard.type(' 2');
    assert.equal(await page.evaluate(() => window.__tasks.store.state.ui.dialog.kind), 'rename-board');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__tasks.store.state.ui.dialog === null);
    assert.equal(await page.$('dialog[open]'), null);
    assert.ok(!(await page.evaluate(() => window.__tasks.calls.some(([name]) => name === 'renameBoard'))));
    assert.deepEqual(problems, []);
  });

  it('an uploaded SVG with a script is shown only through an image element and runs nothing', async () => {
    await page.click('[data-action="add-task"][data-category="c1"]');
    await page.waitForSelector('dialog#dlg-add-task[open]');
    await page.click('[data-action="toggle-icon-picker"]');
    await page.waitForSelector('#dlg-add-task [data-icon-file]');
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" onload="top.__pwned=1">'
      + '<script>top.__pwned=2; document.title="pwned"</script><rect width="10" height="10" fill="red"/></svg>';
    await page.setInputFiles('#dlg-add-task [data-icon-file]', { name: 'evil.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(svg) });
    await page.waitForSelector('#dlg-add-task .dlg-icon-row .ticon img');
    const shown = await page.evaluate(() => {
      const image = document.querySelector('#dlg-add-task .dlg-icon-row .ticon img');
      return {
        src: image.getAttribute('src').slice(0, 26),
        loaded: image.complete && image.naturalWidth > 0,
        inlineSvgWithScript: document.querySelectorAll('svg script, svg[onload]').length,
        pwned: window.__pwned ?? null,
        title: document.title,
      };
    });
    assert.deepEqual(shown, {
      src: 'data:image/svg+xml;base64,', loaded: true, inlineSvgWithScript: 0, pwned: null, title: 'Task controller test page',
    });
    await page.fill('#dlg-title', 'With an icon');
    await page.click('#dlg-add-task button[type="submit"]');
    await page.waitForFunction(() => window.__tasks.toasts.includes('Task added'));
    const request = await page.evaluate(() => window.__tasks.calls.find(([name]) => name === 'createItem')[1]);
    assert.equal(request.iconId, 'up1');
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
    assert.deepEqual(problems, []);
  });
});
