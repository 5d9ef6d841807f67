// A walk through every page, menu and dialog of the browser build with one board, the way a
// person clicks through them, calling `check(name)` at each stop. The XSS and accessibility
// tests share it, so both look at the same places. Each dialog is opened, checked and cancelled.
export const WIDE = { width: 1280, height: 860 };
export const NARROW = { width: 430, height: 860 };

async function dialogStop(page, check, name, id, open) {
  await open();
  const dialog = page.locator(`dialog#${id}`);
  await dialog.waitFor();
  await check(name);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

async function menuStop(page, check, name, button, menuClass) {
  await button.click();
  await page.locator(`.${menuClass}`).first().waitFor();
  await check(name);
  await page.keyboard.press('Escape');
  await page.locator(`.${menuClass}`).first().waitFor({ state: 'detached' });
}

/**
 * Starts on any page of a signed-in moderator. `boardTitle` names the board to visit and
 * `searchTerm` a text that finds something on it.
 */
export async function tourPages(page, { boardTitle, searchTerm, check }) {
  await page.setViewportSize(WIDE);
  await page.locator('.brand').click();
  await page.locator('.board-row').first().waitFor();
  await check('Home');
  await dialogStop(page, check, 'New board dialog', 'dlg-new-board',
    () => page.locator('[data-action="new-board"]').first().click());

  await page.locator('#search').fill(searchTerm);
  await page.locator('.sr-title').first().waitFor();
  await check('Search');
  await page.locator('#search').fill('');
  await page.locator('.sr-title').first().waitFor({ state: 'detached' });

  await page.locator('.board-row', { hasText: boardTitle }).first().click();
  await page.locator('.work-columns .wcol').first().waitFor();
  await check('Columns');
  await menuStop(page, check, 'Boards menu', page.locator('[data-menu="boards"]'), 'menu-boards');
  await menuStop(page, check, 'Board menu', page.locator('[data-menu="board"]'), 'menu-board');
  for (const [action, id] of [
    ['add-category', 'dlg-new-category'],
    ['rename-board', 'dlg-rename-board'],
    ['archive-board', 'dlg-archive-board'],
  ]) {
    await dialogStop(page, check, `${id} dialog`, id, async () => {
      await page.locator('[data-menu="board"]').click();
      await page.locator(`.menu-board [data-action="${action}"]`).click();
    });
  }
  const categoryMenu = page.locator('.wcol .cat-more').first();
  await menuStop(page, check, 'Category menu', categoryMenu, 'menu-cat');
  for (const [action, id] of [['rename-category', 'dlg-rename-category'], ['delete-category', 'dlg-delete-category']]) {
    await dialogStop(page, check, `${id} dialog`, id, async () => {
      await categoryMenu.click();
      await page.locator(`.menu-cat [data-action="${action}"]`).first().click();
    });
  }
  await dialogStop(page, check, 'Add task dialog', 'dlg-add-task', () => page.locator('.wadd').first().click());

  await page.getByRole('button', { name: 'List', exact: true }).click();
  await page.locator('.work-list .lgroup').first().waitFor();
  await check('List');
  await page.getByRole('button', { name: 'Columns', exact: true }).click();
  await page.locator('.work-columns').waitFor();

  await page.locator('.wcard .wc-title').first().click();
  await page.locator('#inspector #insp-title').waitFor();
  await check('Inspector');
  await menuStop(page, check, 'Status menu', page.locator('#insp-status'), 'menu-status');
  await menuStop(page, check, 'Task menu', page.locator('#insp-more'), 'menu-more');
  for (const [action, id] of [['move-task', 'dlg-move'], ['delete-task', 'dlg-delete']]) {
    await dialogStop(page, check, `${id} dialog`, id, async () => {
      await page.locator('#insp-more').click();
      await page.locator(`.menu-more [data-action="${action}"]`).click();
    });
  }
  await dialogStop(page, check, 'Icon dialog', 'dlg-icon',
    () => page.locator('#inspector [data-action="change-icon"]').first().click());
  const link = page.locator('#inspector [data-action="link-evrin"]');
  if (await link.count()) {
    await dialogStop(page, check, 'Link dialog', 'dlg-link', () => link.click());
  }
  await page.locator('#inspector [data-action="close-task"]').first().click();
  await page.locator('#inspector').waitFor({ state: 'detached' });

  await page.setViewportSize(NARROW);
  await page.locator('#app[data-mode="docked"] .accordions .acc').first().waitFor();
  await check('Accordion');
  // On a narrow page a task opens as a page of its own in place of the board.
  const taskLink = page.locator('.acc.is-open a[href*="/t/"]');
  const heads = page.locator('.acc:not(.is-open) .acc-head');
  // The open section may hold no task: open the others until one shows a task.
  for (let left = await heads.count(); left > 0 && !(await taskLink.count()); left -= 1) {
    await heads.first().click();
  }
  await taskLink.first().click();
  await page.locator('#insp-title').waitFor();
  await check('Task page');
  await page.locator('[data-action="close-task"]').first().click();
  await page.locator('#insp-title').waitFor({ state: 'detached' });
  await page.setViewportSize(WIDE);
  await page.locator('#app[data-mode="wide"] .work-columns').waitFor();

  await page.getByRole('tab', { name: 'Team' }).click();
  await page.locator('.team-heading').waitFor();
  await check('Team');
  await page.getByRole('tab', { name: 'Reports' }).click();
  await page.locator('.rp-progress').waitFor();
  await check('Reports');

  await menuStop(page, check, 'Account menu', page.locator('[data-menu="account"]'), 'menu-account');
  await page.locator('[data-menu="account"]').click();
  await page.locator('[data-action="open-settings"]').click();
  await page.locator('.set-card-head').first().waitFor();
  await check('Settings');
}
