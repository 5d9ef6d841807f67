// Taking a change back in the browser build, as a person does: the toast's Undo button after a
// delete, a drag, a move to another board, a category's delete and an archive, Ctrl+Z after a
// status change, and a delete that is left alone reaching the server when its toast ends or the
// page goes away.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openBoardFromHome, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

const BOARD = 'Website relaunch';

describe('taking a change back in the browser build', { timeout: 300000 }, () => {
  let app;
  let browser;
  let page;
  let ada;
  // Every write the page sends, as method and path.
  const writes = [];

  const boardIdOf = () => decodeURIComponent(new URL(page.url()).pathname.split('/')[3]);
  const boardItems = async (boardId) => {
    const body = await (await ada.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(boardId)}`)).json();
    return Array.isArray(body) ? body : body.items;
  };
  // A top-level task of the board that nothing else in this file touches, with a title shown
  // once, so its card can be found by the title.
  const used = new Set();
  const freshTask = async (boardId, test = () => true) => {
    const items = await boardItems(boardId);
    const titles = items.map((item) => item.titleMarkdown);
    const task = items.find((item) => item.kind === 'task' && !item.parentId && !item.evrinListLinked
      && !used.has(String(item.itemId)) && titles.filter((title) => title === item.titleMarkdown).length === 1 && test(item));
    assert.ok(task, 'the demo board has a task for this');
    used.add(String(task.itemId));
    return task;
  };
  const cardOf = (task) => page.locator('.wcard', { has: page.locator('.wc-title', { hasText: task.titleMarkdown }) });
  const toast = (on) => on.locator('#toast.show');
  const openTask = async (task) => {
    await cardOf(task).locator('.wc-title').click();
    await page.locator('#insp-title').waitFor();
  };
  const deleteOpenTask = async () => {
    await page.locator('#insp-more').click();
    await page.locator('.menu-more [data-action="delete-task"]').click();
    const confirm = page.locator('dialog#dlg-delete');
    await confirm.waitFor();
    await confirm.locator('button[type="submit"]').click();
    await confirm.waitFor({ state: 'detached' });
  };

  startAndStop(async () => {
    app = await signedInApp('ada');
    ({ browser, page, api: ada } = app);
    page.on('request', (request) => {
      if (request.method() !== 'GET') writes.push(`${request.method()} ${new URL(request.url()).pathname}`);
    });
    await openBoardFromHome(page, BOARD);
    await page.locator('.work-columns .wcard').first().waitFor();
  }, async () => {
    await app?.close();
  });

  it('deletes a task, and Undo on its toast keeps it: nothing is sent and the server still has it', async () => {
    const boardId = boardIdOf();
    const task = await freshTask(boardId);
    await openTask(task);
    writes.length = 0;
    await deleteOpenTask();

    const line = toast(page);
    await line.filter({ hasText: 'Task deleted' }).waitFor();
    await cardOf(task).waitFor({ state: 'detached' });
    const undo = line.getByRole('button', { name: 'Undo' });
    await undo.click();
    await line.filter({ hasText: 'Task restored' }).waitFor();
    await cardOf(task).waitFor();
    assert.equal(await line.getByRole('button', { name: 'Undo' }).count(), 0, 'the answer has no Undo of its own');

    assert.deepEqual(writes, [], 'no request was sent for the delete or its Undo');
    assert.ok((await boardItems(boardId)).some((item) => String(item.itemId) === String(task.itemId)),
      'the server still has the task');
    assert.deepEqual(await browser.trouble(), []);
  });

  it('takes back a status change with Ctrl+Z while its toast is up', async () => {
    const boardId = boardIdOf();
    const task = await freshTask(boardId, (item) => item.status === 'todo');
    await openTask(task);
    await page.locator('#insp-status').click();
    await page.locator('.menu-status [data-action="pick-status"][data-status="blocked"]').click();
    await page.locator('#insp-save').click();
    await toast(page).filter({ hasText: 'Saved' }).getByRole('button', { name: 'Undo' }).waitFor();
    const saved = (await boardItems(boardId)).find((item) => String(item.itemId) === String(task.itemId));
    assert.equal(saved.status, 'blocked');

    // In a text field Ctrl+Z is the field's own: the change stays, and so does its Undo.
    await page.locator('#insp-notes').click();
    await page.keyboard.press('Control+z');
    await toast(page).filter({ hasText: 'Saved' }).getByRole('button', { name: 'Undo' }).waitFor();
    assert.equal((await boardItems(boardId)).find((item) => String(item.itemId) === String(task.itemId)).status, 'blocked');

    // On a button it is Undo's.
    await page.locator('#insp-status').focus();
    await page.keyboard.press('Control+z');
    await toast(page).filter({ hasText: 'Status back to To do' }).waitFor();
    const back = (await boardItems(boardId)).find((item) => String(item.itemId) === String(task.itemId));
    assert.equal(back.status, 'todo');
    await page.locator('#insp-status', { hasText: 'To do' }).waitFor();
    await page.locator('#insp-discard').click();
    await page.locator('#inspector [data-action="close-task"]').first().click();
    await page.locator('#inspector').waitFor({ state: 'detached' });
    assert.deepEqual(await browser.trouble(), []);
  });

  it('takes back a drag to another category with the toast\'s Undo', async () => {
    const boardId = boardIdOf();
    const first = page.locator('.wcol').first();
    const second = page.locator('.wcol').nth(1);
    const from = await first.getAttribute('data-category');
    const task = await freshTask(boardId, (item) => String(item.categoryId) === from);
    await cardOf(task).dragTo(second.locator('.wcol-body'));
    const line = toast(page).filter({ hasText: 'Moved to' });
    await line.waitFor();
    await second.locator('.wcard', { hasText: task.titleMarkdown }).waitFor();
    await line.getByRole('button', { name: 'Undo' }).click();
    await toast(page).filter({ hasText: 'Moved back to' }).waitFor();
    await first.locator('.wcard', { hasText: task.titleMarkdown }).waitFor();
    const back = (await boardItems(boardId)).find((item) => String(item.itemId) === String(task.itemId));
    assert.equal(String(back.categoryId), from);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('takes back a move to another board with the toast\'s Undo', async () => {
    const boardId = boardIdOf();
    const task = await freshTask(boardId);
    await openTask(task);
    await page.locator('#insp-more').click();
    await page.locator('.menu-more [data-action="move-task"]').click();
    const dialog = page.locator('dialog#dlg-move');
    await dialog.waitFor();
    const target = await page.locator('#dlg-board').inputValue();
    assert.notEqual(target, String(boardId));
    await dialog.locator('button[type="submit"]').click();
    const line = toast(page).filter({ hasText: 'Moved to' });
    await line.waitFor();
    await cardOf(task).waitFor({ state: 'detached' });
    assert.ok((await boardItems(target)).some((item) => String(item.itemId) === String(task.itemId)));
    await line.getByRole('button', { name: 'Undo' }).click();
    await toast(page).filter({ hasText: `Moved back to ${BOARD}` }).waitFor();
    await cardOf(task).waitFor();
    const back = (await boardItems(boardId)).find((item) => String(item.itemId) === String(task.itemId));
    assert.equal(String(back.categoryId), String(task.categoryId), 'in its old category too');
    assert.deepEqual(await browser.trouble(), []);
  });

  it('puts a deleted category back in its place with its work', async () => {
    const boardId = boardIdOf();
    const categories = async () => {
      const body = await (await ada.fetch('/api/pellam/categories/')).json();
      const all = Array.isArray(body) ? body : body.categories;
      return all.filter((category) => String(category.boardId) === String(boardId))
        .sort((a, b) => a.position - b.position);
    };
    const everything = await (await ada.fetch(`/api/pellam/items/?boardId=${encodeURIComponent(boardId)}&includeArchived=1`)).json();
    const all = Array.isArray(everything) ? everything : everything.items;
    const before = await categories();
    // A category in the middle, so its place has to be given back, holding work but none
    // archived (archived work is not on the page, so its move could not be taken back).
    const victim = before.slice(1, -1).find((category) => {
      const inside = all.filter((item) => String(item.categoryId) === String(category.categoryId));
      return inside.length > 0 && inside.every((item) => !item.archivedAt);
    });
    assert.ok(victim, 'the demo board has such a category');
    const work = all.filter((item) => String(item.categoryId) === String(victim.categoryId))
      .map((item) => String(item.itemId)).sort();

    await page.locator(`#col-${victim.categoryId} .cat-more`).click();
    await page.locator(`.menu-cat [data-action="delete-category"][data-category="${victim.categoryId}"]`).click();
    const dialog = page.locator('dialog#dlg-delete-category');
    await dialog.waitFor();
    await dialog.locator('button[type="submit"]').click();
    const line = toast(page).filter({ hasText: `Deleted \u201c${victim.name}\u201d` });
    await line.waitFor();
    await page.locator(`#col-${victim.categoryId}`).waitFor({ state: 'detached' });
    await line.getByRole('button', { name: 'Undo' }).click();
    await toast(page).filter({ hasText: `\u201c${victim.name}\u201d restored` }).waitFor();

    const after = await categories();
    assert.deepEqual(after.map((category) => category.name), before.map((category) => category.name), 'the same names in the same order');
    const made = after.find((category) => category.name === victim.name);
    const back = (await boardItems(boardId)).filter((item) => String(item.categoryId) === String(made.categoryId))
      .map((item) => String(item.itemId)).sort();
    assert.deepEqual(back, work, 'its work is back in it');
    await page.locator(`#col-${made.categoryId} h2`, { hasText: victim.name }).waitFor();
    assert.deepEqual(await browser.trouble(), []);
  });

  it('takes back an archive with the toast\'s Undo', async () => {
    const boardId = boardIdOf();
    await page.locator('[data-menu="board"]').click();
    await page.locator('.menu-board [data-action="archive-board"]').click();
    const dialog = page.locator('dialog#dlg-archive-board');
    await dialog.waitFor();
    await dialog.locator('button[type="submit"]').click();
    const banner = page.locator('[data-archived]');
    await banner.waitFor();
    await toast(page).filter({ hasText: 'Board archived' }).getByRole('button', { name: 'Undo' }).click();
    await toast(page).filter({ hasText: 'Board restored' }).waitFor();
    await banner.waitFor({ state: 'detached' });
    const body = await (await ada.fetch('/api/pellam/boards/?includeArchived=1')).json();
    const boards = Array.isArray(body) ? body : body.boards;
    assert.equal(boards.find((board) => String(board.boardId) === String(boardId)).archivedAt ?? null, null);
    assert.deepEqual(await browser.trouble(), []);
  });

  it('sends a delete that is left alone when its toast ends', async () => {
    const boardId = boardIdOf();
    const task = await freshTask(boardId);
    await openTask(task);
    const sent = page.waitForResponse((response) => response.request().method() === 'DELETE'
      && new URL(response.url()).pathname.endsWith(`/items/${task.itemId}/`));
    await deleteOpenTask();
    await toast(page).filter({ hasText: 'Task deleted' }).waitFor();
    // The pointer leaves the toast alone, so it ends by itself.
    await page.mouse.move(5, 5);
    assert.equal((await sent).status(), 204);
    await page.locator('#toast.show').waitFor({ state: 'detached' });
    assert.equal((await boardItems(boardId)).some((item) => String(item.itemId) === String(task.itemId)), false);
    await cardOf(task).waitFor({ state: 'detached' });
    assert.deepEqual(await browser.trouble(), []);
  });

  it('sends a waiting delete when the page goes away', async () => {
    const boardId = boardIdOf();
    const task = await freshTask(boardId);
    await openTask(task);
    await deleteOpenTask();
    await toast(page).filter({ hasText: 'Task deleted' }).waitFor();
    const sent = page.waitForRequest((request) => request.method() === 'DELETE'
      && new URL(request.url()).pathname.endsWith(`/items/${task.itemId}/`));
    await page.reload();
    await sent;
    // Sent as the page went, the request may land a moment after the new page asks.
    const gone = async () => !(await boardItems(boardId)).some((item) => String(item.itemId) === String(task.itemId));
    for (let tries = 0; !(await gone()) && tries < 100; tries += 1) await new Promise((done) => setTimeout(done, 100));
    assert.equal(await gone(), true, 'the server no longer has the task');
    // The kept copy from before the delete may show the task until the first read is in.
    await page.locator('.work-columns .wcard').first().waitFor();
    await cardOf(task).waitFor({ state: 'detached' });
    assert.deepEqual(await browser.trouble(), []);
  });

  // Last, since the page keeps the test's clock from here on.
  it('keeps the toast up while the pointer is over it or the focus is in it, and sends the delete once they have left', async () => {
    await page.clock.install();
    await page.reload();
    await page.locator('.work-columns .wcard').first().waitFor();
    const boardId = boardIdOf();
    const task = await freshTask(boardId);
    await openTask(task);
    const deletes = [];
    page.on('request', (request) => {
      if (request.method() === 'DELETE') deletes.push(request.url());
    });
    await deleteOpenTask();
    const line = toast(page).filter({ hasText: 'Task deleted' });
    await line.hover();
    // Time stands still for the page unless the test moves it on.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 100));
    await page.clock.runFor(60000);
    await line.getByRole('button', { name: 'Undo' }).waitFor();
    assert.deepEqual(deletes, [], 'a minute under the pointer, and nothing sent');

    const sent = page.waitForRequest((request) => request.method() === 'DELETE');
    await page.mouse.move(5, 5);
    await page.clock.runFor(3000);
    assert.match((await sent).url(), new RegExp(`/items/${task.itemId}/$`));
    await page.locator('#toast.show').waitFor({ state: 'detached' });

    // The focus on the Undo button holds it up too, and Enter there takes the delete back.
    const other = await freshTask(boardId);
    await page.clock.resume();
    await openTask(other);
    await deleteOpenTask();
    const next = toast(page).filter({ hasText: 'Task deleted' });
    await next.getByRole('button', { name: 'Undo' }).focus();
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 100));
    await page.clock.runFor(60000);
    await page.keyboard.press('Enter');
    await toast(page).filter({ hasText: 'Task restored' }).waitFor();
    await cardOf(other).waitFor();
    assert.deepEqual(deletes.filter((url) => url.endsWith(`/items/${other.itemId}/`)), [], 'nothing sent for it');
    await page.clock.resume();
    assert.deepEqual(await browser.trouble(), []);
  });
});
