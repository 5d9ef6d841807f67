// The desktop page's context menu in Debian's Chromium, driven as a person drives it: a
// right-click on a task, a board or a group header opens its menu, the arrow keys move, Enter
// runs, Escape and Tab close, a right-click elsewhere opens nothing, and a text field gets Cut,
// Copy, Paste and Select All that really reach the clipboard.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, openBrowser, waitInPage } from './support/chromium.js';
import { startShellPages } from './support/shell-pages.js';
import { ARTIFACTS } from './support/gallery.js';
import { startAndStop } from '../support/hooks.js';

const SHOTS = join(ARTIFACTS, '..', 'shell');

describe('the context menu', { timeout: 180000 }, () => {
  let pages;
  let browser;
  let page;
  let problems;

  startAndStop(async () => {
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    pages = await startShellPages();
    browser = await openBrowser();
    page = browser.page;
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(pages.url('x')).origin });
    problems = [];
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.setViewportSize({ width: 900, height: 700 });
  }, async () => {
    await browser?.close();
    await pages?.close();
  });

  beforeEach(async () => {
    await page.goto(pages.url('context-menu.html'));
    await page.waitForSelector('html[data-ready="true"]');
  });

  const menu = () => page.locator('.context-menu[data-depth="0"]');
  const entries = () => page.$$eval('.context-menu[data-depth="0"] > *', (nodes) => nodes.map((node) => (
    node.getAttribute('role') === 'separator' ? '|' : node.querySelector('.context-menu-label').textContent)));
  const focused = () => page.evaluate(() => document.activeElement?.querySelector?.('.context-menu-label')?.textContent ?? document.activeElement?.id ?? null);

  it('installs itself on the page', async () => {
    assert.equal(await page.evaluate(() => window.installed), true);
    assert.equal(await page.locator('#context-menu-live').count(), 0, 'the live region waits for its first use');
  });

  it('opens on a task, moves with the arrow keys and runs the chosen item with Enter', async () => {
    await page.click('.wc .wc-status', { button: 'right' });
    await menu().waitFor();
    assert.deepEqual(await entries(), ['Open task', '|', 'Copy link', 'Copy title']);
    assert.equal(await menu().getAttribute('aria-label'), 'Pellam');
    assert.equal(await focused(), 'Open task');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Copy link', 'the separator is passed over');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Copy title');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Open task', 'moving wraps around');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Copy title');
    await page.keyboard.press('Home');
    assert.equal(await focused(), 'Open task');
    await page.keyboard.press('Enter');
    assert.equal(await menu().count(), 0);
    assert.deepEqual(await page.evaluate(() => window.actions), ['open-task:t1']);
    assert.equal(await page.evaluate(() => window.lastContextMenu.prevented), true, "the engine's menu is not shown");
  });

  it('draws each item with its role, icon and shortcut', async () => {
    await page.click('.br', { button: 'right' });
    await menu().waitFor();
    const items = await page.$$eval('.context-menu-item', (nodes) => nodes.map((node) => ({
      role: node.getAttribute('role'),
      tab: node.tabIndex,
      icon: node.querySelectorAll('.context-menu-icon svg').length,
    })));
    assert.deepEqual(items, Array(3).fill({ role: 'menuitem', tab: -1, icon: 1 }));
    assert.deepEqual(await entries(), ['Open board', '|', 'Copy link', 'Copy title']);
  });

  it('closes with Escape and gives the focus back', async () => {
    await page.focus('.br');
    await page.keyboard.press('Shift+F10');
    await menu().waitFor();
    assert.equal(await focused(), 'Open board');
    await page.keyboard.press('Escape');
    assert.equal(await menu().count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('br')), true);
    assert.deepEqual(await page.evaluate(() => window.actions), []);
  });

  it('closes with Tab and with Shift+Tab, a press outside, or a resize', async () => {
    for (const close of [
      () => page.keyboard.press('Tab'),
      () => page.keyboard.press('Shift+Tab'),
      () => page.mouse.click(700, 650),
      () => page.setViewportSize({ width: 880, height: 700 }),
    ]) {
      await page.click('.wc .wc-status', { button: 'right' });
      await menu().waitFor();
      await close();
      await menu().waitFor({ state: 'detached' });
    }
    await page.setViewportSize({ width: 900, height: 700 });
    assert.deepEqual(await page.evaluate(() => window.actions), []);
  });

  it('moves to an item by its first letter', async () => {
    await page.click('.wc .wc-status', { button: 'right' });
    await menu().waitFor();
    await page.keyboard.press('c');
    assert.equal(await focused(), 'Copy link');
    await page.keyboard.press('c');
    assert.equal(await focused(), 'Copy title', 'the same letter again goes on to the next item it starts');
    await page.keyboard.press('o');
    assert.equal(await focused(), 'Open task');
    await page.keyboard.press('Escape');
  });

  it('offers to unfold a folded group and unfolds it', async () => {
    await page.click('.lgroup-head', { button: 'right', position: { x: 300, y: 5 } });
    await menu().waitFor();
    assert.deepEqual(await entries(), ['Unfold this group']);
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('.lg-toggle', 'aria-expanded'), 'true');
    await page.click('.lg-toggle', { button: 'right' });
    await menu().waitFor();
    assert.deepEqual(await entries(), ['Fold this group']);
    await page.keyboard.press('Escape');
  });

  it('copies a task title to the clipboard and says so', async () => {
    await page.click('.wc .wc-status', { button: 'right' });
    await menu().waitFor();
    await page.click('.context-menu-item:has-text("Copy title")');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Copied.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Ship the autumn release');
    assert.deepEqual(await page.evaluate(() => window.actions), [], 'copying opens nothing');
  });

  it('opens nothing on a blank part of the page, and the engine menu is held back too', async () => {
    await page.click('#blank', { button: 'right' });
    await page.waitForFunction(() => window.lastContextMenu !== null);
    assert.equal(await page.locator('.context-menu').count(), 0);
    assert.equal(await page.evaluate(() => window.lastContextMenu.prevented), true);
  });

  it('stays inside the window near its bottom right corner', async () => {
    await page.click('.corner', { button: 'right', position: { x: 110, y: 10 } });
    await menu().waitFor();
    const box = await menu().boundingBox();
    assert.ok(box.x >= 4 && box.y >= 4, JSON.stringify(box));
    assert.ok(box.x + box.width <= 900 - 4 && box.y + box.height <= 700 - 4, JSON.stringify(box));
    await page.keyboard.press('Escape');
  });

  it('gives a search box with nothing selected the text menu with its reasons, focus on Paste', async () => {
    await page.click('#search', { button: 'right' });
    await menu().waitFor();
    assert.deepEqual(await entries(), ['Cut', 'Copy', 'Paste', '|', 'Select All']);
    const states = await page.$$eval('.context-menu-item', (nodes) => nodes.map((node) => [
      node.querySelector('.context-menu-label').textContent, node.getAttribute('aria-disabled'), node.title,
      node.querySelector('.context-menu-side').textContent, node.getAttribute('aria-keyshortcuts')]));
    assert.deepEqual(states, [
      ['Cut', 'true', 'Select some text to cut it.', 'Ctrl+X', 'Control+X'],
      ['Copy', 'true', 'Select some text to copy it.', 'Ctrl+C', 'Control+C'],
      ['Paste', null, '', 'Ctrl+V', 'Control+V'],
      ['Select All', null, '', 'Ctrl+A', 'Control+A'],
    ]);
    assert.equal(await focused(), 'Paste');
    // A disabled item does nothing when chosen.
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Copy');
    await page.keyboard.press('Enter');
    assert.equal(await menu().count(), 1);
    await page.keyboard.press('Escape');
  });

  it('keeps a password in its field', async () => {
    await page.click('#password');
    await page.keyboard.press('Control+A');
    await page.click('#password', { button: 'right' });
    await menu().waitFor();
    const reasons = await page.$$eval('.context-menu-item', (nodes) => nodes.slice(0, 2).map((node) => node.title));
    assert.deepEqual(reasons, ['A password is not copied out of its field.', 'A password is not copied out of its field.']);
    await page.keyboard.press('Escape');
  });

  it('copies the selected text of a field and pastes it into another', async () => {
    await page.evaluate(() => navigator.clipboard.writeText('nothing yet'));
    await page.click('#title');
    await page.evaluate(() => document.getElementById('title').setSelectionRange(0, 9));
    // On the selected words, as a person does, so the press keeps the selection.
    await page.click('#title', { button: 'right', position: { x: 12, y: 8 } });
    await menu().waitFor();
    assert.equal(await focused(), 'Cut');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitInPage(page, async () => (await navigator.clipboard.readText()) === 'Quarterly', null, { what: 'the clipboard to hold the copied word' });
    assert.equal(await page.inputValue('#title'), 'Quarterly plan', 'copying leaves the field as it was');

    await page.click('#notes');
    await page.evaluate(() => document.getElementById('notes').setSelectionRange(6, 10));
    await page.evaluate(() => {
      window.inputs = [];
      document.getElementById('notes').addEventListener('input', (event) => window.inputs.push(event.inputType));
    });
    await page.click('#notes', { button: 'right' });
    await menu().waitFor();
    await page.click('.context-menu-item:has-text("Paste")');
    await page.waitForFunction(() => document.getElementById('notes').value === 'First Quarterly');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'notes');
    assert.deepEqual(await page.evaluate(() => {
      const notes = document.getElementById('notes');
      return [notes.selectionStart, notes.selectionEnd];
    }), [15, 15], 'the caret is after the pasted text');
    assert.ok((await page.evaluate(() => window.inputs)).length >= 1, 'the field hears the change');
  });

  it('cuts from a field, and Select All takes its whole text', async () => {
    await page.click('#title');
    await page.evaluate(() => document.getElementById('title').setSelectionRange(9, 14));
    await page.click('#title', { button: 'right', position: { x: 75, y: 8 } });
    await menu().waitFor();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('title').value === 'Quarterly');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), ' plan');

    await page.click('#notes', { button: 'right' });
    await menu().waitFor();
    await page.keyboard.press('End');
    assert.equal(await focused(), 'Select All');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => {
      const notes = document.getElementById('notes');
      return [document.activeElement.id, notes.selectionStart, notes.selectionEnd];
    }), ['notes', 0, 'First line'.length]);
  });

  it('offers Paste but not Cut in a read-only field', async () => {
    await page.click('#frozen');
    await page.evaluate(() => document.getElementById('frozen').setSelectionRange(0, 5));
    await page.click('#frozen', { button: 'right', position: { x: 12, y: 8 } });
    await menu().waitFor();
    const states = await page.$$eval('.context-menu-item', (nodes) => nodes.map((node) => node.title));
    assert.deepEqual(states, ['This field cannot be edited.', '', 'This field cannot be edited.', '']);
    assert.equal(await focused(), 'Copy');
    await page.keyboard.press('Escape');
  });

  it('pastes into an editable area', async () => {
    await page.evaluate(() => navigator.clipboard.writeText(' and more'));
    await page.click('#rich');
    await page.keyboard.press('End');
    await page.click('#rich', { button: 'right', position: { x: 2, y: 2 } });
    await menu().waitFor();
    await page.click('.context-menu-item:has-text("Paste")');
    await page.waitForFunction(() => document.getElementById('rich').textContent.includes('and more'));
  });

  it('drives a submenu by keys and pointer, and draws check and swatch items', async () => {
    await page.focus('#title');
    await page.evaluate(() => {
      window.chosen = [];
      const pick = (name) => () => window.chosen.push(name);
      window.ContextMenu.open([
        { label: 'Bold', icon: 'bold', checked: true, action: pick('bold') },
        { label: 'Colour', icon: 'colour', submenu: [
          { label: 'Red', swatch: 'rgb(220, 38, 38)', checked: true, action: pick('red') },
          { label: 'Blue', swatch: 'rgb(21, 101, 230)', checked: false, action: pick('blue') },
        ] },
        { label: 'Locked', icon: 'lockAspect', disabled: 'Unlock the board first.', submenu: [{ label: 'Never', action: pick('never') }] },
        { separator: true },
        { label: 'Delete', icon: 'trash', danger: true, shortcut: 'Delete', action: pick('delete') },
      ], { x: 40, y: 40, label: 'Format' });
    });
    await menu().waitFor();
    const first = await page.$eval('.context-menu-item', (node) => [node.getAttribute('role'), node.getAttribute('aria-checked'), node.querySelector('svg path').getAttribute('d')]);
    assert.deepEqual(first, ['menuitemcheckbox', 'true', 'M5 12l5 5 9-10'], 'a checked item draws the check');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Colour');
    await page.keyboard.press('ArrowRight');
    const sub = page.locator('.context-menu[data-depth="1"]');
    await sub.waitFor();
    assert.equal(await sub.getAttribute('aria-label'), 'Colour');
    assert.equal(await focused(), 'Red');
    assert.equal(await page.getAttribute('.context-menu[data-depth="0"] .context-menu-item:nth-of-type(2)', 'aria-expanded'), 'true');
    const swatches = await sub.locator('.context-menu-item').evaluateAll((nodes) => nodes.map((node) => [
      node.getAttribute('role'), node.querySelector('.context-menu-swatch').style.background, node.querySelector('.context-menu-side').textContent]));
    assert.deepEqual(swatches, [['menuitemcheckbox', 'rgb(220, 38, 38)', '✓'], ['menuitemcheckbox', 'rgb(21, 101, 230)', '']]);
    const subBox = await sub.boundingBox();
    const rootBox = await menu().boundingBox();
    assert.ok(subBox.x > rootBox.x + rootBox.width - 10, 'the submenu opens to the right');
    await page.keyboard.press('ArrowLeft');
    await sub.waitFor({ state: 'detached' });
    assert.equal(await focused(), 'Colour', 'Left gives the focus back to the parent item');
    // The disabled submenu item neither opens nor runs.
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Locked');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.context-menu[data-depth="1"]').count(), 0);
    // The pointer opens a submenu without taking the focus into it; choosing there runs the item.
    await page.hover('.context-menu-item:has-text("Colour")');
    await sub.waitFor();
    assert.equal(await focused(), 'Colour');
    await page.click('.context-menu[data-depth="1"] .context-menu-item:has-text("Blue")');
    await menu().waitFor({ state: 'detached' });
    assert.deepEqual(await page.evaluate(() => window.chosen), ['blue']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'title', 'the focus goes back');
    assert.equal(await page.evaluate(() => window.ContextMenu.isOpen()), false);
  });

  it('opens nothing for a list with nothing to show, and keeps one menu at a time', async () => {
    assert.equal(await page.evaluate(() => window.ContextMenu.open([{ separator: true }], { x: 10, y: 10 })), null);
    await page.evaluate(() => {
      window.ContextMenu.open([{ label: 'One' }], { x: 10, y: 10 });
      window.ContextMenu.open([{ label: 'Two' }], { x: 20, y: 20 });
    });
    assert.deepEqual(await entries(), ['Two']);
    assert.equal(await page.locator('.context-menu').count(), 1);
    await page.evaluate(() => window.ContextMenu.close(false));
    assert.equal(await page.locator('.context-menu').count(), 0);
  });

  it('looks right in light and dark', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const theme of ['light', 'dark']) {
      await page.evaluate((value) => document.documentElement.setAttribute('data-theme', value), theme);
      await page.click('#search', { button: 'right' });
      await menu().waitFor();
      await page.screenshot({ path: join(SHOTS, `context-menu-text-${theme}.png`) });
      await page.keyboard.press('Escape');
      await page.click('.wc .wc-status', { button: 'right' });
      await menu().waitFor();
      await page.keyboard.press('ArrowDown');
      await page.screenshot({ path: join(SHOTS, `context-menu-task-${theme}.png`) });
      const colours = await page.evaluate(() => {
        const box = getComputedStyle(document.querySelector('.context-menu'));
        return [box.backgroundColor, box.color];
      });
      assert.notEqual(colours[0], colours[1]);
      await page.keyboard.press('Escape');
    }
  });

  it('ran without errors', () => {
    assert.deepEqual(problems, []);
  });
});
