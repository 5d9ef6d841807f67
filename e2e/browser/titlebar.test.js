// The window caption drawn by the page, in Debian's Chromium over a stand-in for the desktop
// bridge: the buttons in the desktop's order and look, what each button and a press on the
// caption asks of the window, the modes and the fall-backs when the host cannot help.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, openBrowser } from './support/chromium.js';
import { startShellPages } from './support/shell-pages.js';
import { ARTIFACTS } from './support/gallery.js';
import { startAndStop } from '../support/hooks.js';

const SHOTS = join(ARTIFACTS, '..', 'shell');

describe('the page title bar', { timeout: 180000 }, () => {
  let pages;
  let browser;
  let page;
  let problems;

  startAndStop(async () => {
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    pages = await startShellPages();
    browser = await openBrowser();
    page = browser.page;
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.setViewportSize({ width: 1000, height: 600 });
  }, async () => {
    await browser?.close();
    await pages?.close();
  });

  // Opens the test page with the stand-in's answers and waits until the title bar has settled.
  async function load(query = '') {
    problems = [];
    await page.goto(`${pages.url('titlebar.html')}${query ? `?${query}` : ''}`);
    await page.waitForFunction(() => {
      const root = document.documentElement;
      const mode = root.getAttribute('data-titlebar');
      if (mode === 'system') return window.desktopCalls.length > 0 && window.EvrinTitlebar?.mode() === 'system';
      return mode === 'integrated' && window.desktopCalls.includes('titlebar_install') && root.hasAttribute('data-window-maximized');
    });
  }

  const calls = () => page.evaluate(() => window.desktopCalls.slice());
  const clearCalls = () => page.evaluate(() => { window.desktopCalls.length = 0; });
  const rootAttr = (name) => page.evaluate((key) => document.documentElement.getAttribute(key), name);
  // The caption's children as class names, each button group with its buttons' labels.
  const row = (selector = '[data-kv-caption-host], .kv-titlebar') => page.$eval(selector, (caption) => [...caption.children].map((child) => (
    child.classList.contains('kv-caption-buttons')
      ? `${child.className}[${[...child.children].map((button) => button.getAttribute('aria-label')).join(',')}]`
      : child.className || child.tagName.toLowerCase())));

  it('draws the buttons at the end of the header caption in the desktop order', async () => {
    await load();
    assert.deepEqual(await row(), ['caption-mark', 'caption-title', 'input', 'kv-caption-buttons[Minimise,Maximise,Close]']);
    assert.deepEqual(await calls(), ['get_setting', 'titlebar_default', 'titlebar_appearance', 'titlebar_install']);
    const state = await page.evaluate(() => {
      const root = document.documentElement;
      const style = root.style;
      return {
        mode: root.getAttribute('data-titlebar'),
        mount: root.getAttribute('data-titlebar-mount'),
        platform: root.getAttribute('data-caption-platform'),
        style: root.getAttribute('data-caption-style'),
        maximised: root.getAttribute('data-window-maximized'),
        suppressed: root.getAttribute('data-caption-suppressed'),
        radius: style.getPropertyValue('--kv-window-radius'),
        inset: style.getPropertyValue('--kv-caption-inset'),
        height: Number.parseFloat(style.getPropertyValue('--kv-caption-height')) > 0,
        edges: [...document.querySelectorAll('body > .kv-resize-edge')].map((edge) => edge.className.replace('kv-resize-edge ', '')),
        buttons: [...document.querySelectorAll('.kv-caption-btn')].map((button) => [button.type, button.tabIndex, button.querySelectorAll('svg').length]),
        api: window.EvrinTitlebar.mode(),
      };
    });
    assert.deepEqual(state, {
      mode: 'integrated', mount: 'host', platform: 'linux', style: 'adwaita', maximised: 'false', suppressed: 'false',
      radius: '12px', inset: '0px', height: true,
      edges: ['kv-resize-n', 'kv-resize-nw', 'kv-resize-ne', 'kv-resize-s', 'kv-resize-w', 'kv-resize-e', 'kv-resize-sw', 'kv-resize-se'],
      buttons: [['button', 0, 1], ['button', 0, 1], ['button', 0, 1]],
      api: 'integrated',
    });
    assert.deepEqual(problems, []);
  });

  it('minimises, maximises, restores and closes the window', async () => {
    await load();
    await clearCalls();
    await page.click('.kv-caption-min');
    await page.click('.kv-caption-max');
    assert.deepEqual(await calls(), ['minimize', 'toggleMaximize']);
    await page.evaluate(() => { window.fakeMaximized = true; window.fireWindowEvent('resized', { width: 1000, height: 600 }); });
    await page.waitForFunction(() => document.querySelector('.kv-caption-max').getAttribute('aria-label') === 'Restore');
    assert.equal(await rootAttr('data-window-maximized'), 'true');
    assert.equal(await page.locator('.kv-resize-n').isVisible(), false, 'no resize bands on a maximised window');
    await page.evaluate(() => { window.fakeMaximized = false; window.fireWindowEvent('resized', { width: 1000, height: 600 }); });
    await page.waitForFunction(() => document.querySelector('.kv-caption-max').getAttribute('aria-label') === 'Maximise');
    await page.click('.kv-caption-close');
    assert.deepEqual((await calls()).slice(-1), ['close']);
  });

  it('moves the window from the caption and maximises it on a double-click, once', async () => {
    await load();
    await clearCalls();
    await page.click('.caption-title');
    assert.deepEqual(await calls(), ['startDragging']);
    await clearCalls();
    await page.dblclick('.caption-title');
    assert.deepEqual(await calls(), ['startDragging', 'toggleMaximize']);
    await clearCalls();
    await page.click('#side-top');
    assert.deepEqual(await calls(), ['startDragging'], 'a marked place outside the row drags too');
    await clearCalls();
    await page.click('#plain');
    await page.click('#caption-input');
    await page.keyboard.type('!');
    await page.click('.caption', { button: 'right' });
    await page.click('.kv-resize-n');
    assert.deepEqual(await calls(), [], 'page content, a field in the caption, other buttons and the bands do not move the window');
    assert.equal(await page.inputValue('#caption-input'), 'Editable!');
  });

  it('places the buttons by the layout', async () => {
    const cases = [
      ['close:minimize,maximize', ['kv-caption-buttons kv-caption-leading[Close]', 'caption-mark', 'caption-title', 'input', 'kv-caption-buttons[Minimise,Maximise]']],
      [':close', ['caption-mark', 'caption-title', 'input', 'kv-caption-buttons[Close]']],
      ['close:close,minimize', ['kv-caption-buttons kv-caption-leading[Close]', 'caption-mark', 'caption-title', 'input', 'kv-caption-buttons[Minimise]']],
      ['appmenu:close', ['caption-mark', 'caption-title', 'input', 'kv-caption-buttons[Close]']],
      ['', ['caption-mark', 'caption-title', 'input', 'kv-caption-buttons[]']],
    ];
    for (const [layout, expected] of cases) {
      await load(`layout=${encodeURIComponent(layout)}`);
      assert.deepEqual(await row(), expected, layout);
    }
    await load(`layout=${encodeURIComponent('close:minimize,maximize')}`);
    const leading = await page.$eval('.kv-caption-leading', (group) => group.getBoundingClientRect().left);
    assert.ok(leading < 20, 'the leading group sits at the start of the row');
  });

  it('takes the corner radius and the look from the appearance', async () => {
    const cases = [
      ['radius=20', '16px', 'adwaita'],
      ['style=breeze', '8px', 'breeze'],
      ['style=breeze&radius=12', '12px', 'breeze'],
    ];
    for (const [query, radius, style] of cases) {
      await load(query);
      assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--kv-window-radius')), radius, query);
      assert.equal(await rootAttr('data-caption-style'), style);
    }
    const breezeGlyph = await page.$eval('.kv-caption-close svg', (svg) => [svg.getAttribute('viewBox'), svg.querySelector('path').getAttribute('d')]);
    assert.deepEqual(breezeGlyph, ['0 0 16 16', 'M3 3l10 10M13 3L3 13']);
    const size = await page.$eval('.kv-caption-close', (button) => [button.offsetWidth, button.offsetHeight]);
    assert.deepEqual(size, [18, 18]);
  });

  it('paints the theme icons that are PNG data addresses and draws glyphs otherwise', async () => {
    await load('icons=png');
    const painted = await page.evaluate(() => [...document.querySelectorAll('.kv-caption-btn')].map((button) => {
      const icon = button.querySelector('.kv-caption-theme-icon');
      return icon ? `png ${getComputedStyle(icon).maskImage.startsWith('url("data:image/png;base64,')}` : `svg ${button.querySelector('svg') !== null}`;
    }));
    assert.deepEqual(painted, ['png true', 'svg true', 'png true']);
    await load('icons=svg');
    assert.equal(await page.locator('.kv-caption-theme-icon').count(), 0);
    assert.equal(await page.locator('.kv-caption-close svg').count(), 1);
  });

  it('keeps the native caption when the host says so or cannot help', async () => {
    const cases = [
      ['stored=system', ['get_setting'], false],
      ['default=0', ['get_setting', 'titlebar_default'], false],
      ['default=fail', ['get_setting', 'titlebar_default'], true],
      ['stored=fail&default=0', ['get_setting', 'titlebar_default'], true],
      ['install=fail', ['get_setting', 'titlebar_default', 'titlebar_appearance', 'titlebar_install'], true],
    ];
    for (const [query, expectedCalls, logged] of cases) {
      await load(query);
      assert.equal(await rootAttr('data-titlebar'), 'system', query);
      assert.equal(await page.locator('.kv-caption-buttons').count(), 0, `${query}: no buttons`);
      assert.deepEqual(await calls(), expectedCalls, query);
      assert.equal(problems.length > 0, logged, `${query}: ${problems.join(' / ')}`);
    }
    assert.ok(problems.some((text) => text.startsWith('Could not install integrated window controls')), problems.join(' / '));
    await load('stored=integrated&default=0');
    assert.equal(await rootAttr('data-titlebar'), 'integrated', 'a stored mode wins over the platform default');
  });

  it('builds its own bar when the page has no caption row', async () => {
    await load('mount=standalone');
    assert.equal(await rootAttr('data-titlebar-mount'), 'standalone');
    assert.deepEqual(await row('.kv-titlebar'), ['kv-titlebar-title', 'kv-titlebar-drag', 'kv-caption-buttons[Minimise,Maximise,Close]']);
    assert.equal(await page.$eval('body', (body) => body.firstElementChild.className), 'kv-titlebar');
    assert.equal(await page.textContent('.kv-titlebar-title'), 'Title bar test page');
    await page.evaluate(() => window.EvrinTitlebar.setTitle('Road works'));
    assert.equal(await page.textContent('.kv-titlebar-title'), 'Road works');
    const bar = await page.$eval('.kv-titlebar', (element) => element.getBoundingClientRect().height);
    assert.equal(bar, 32);
    await clearCalls();
    await page.click('.kv-titlebar-drag');
    assert.deepEqual(await calls(), ['startDragging']);
  });

  it('follows focus, hides the caption for a full-window mode and stores the next mode', async () => {
    await load('mount=standalone');
    await page.evaluate(() => window.fireWindowEvent('focusChanged', false));
    assert.equal(await rootAttr('data-window-active'), 'false');
    const opacity = await page.$eval('.kv-caption-btn', (button) => getComputedStyle(button).opacity);
    assert.equal(opacity, '0.65');
    await page.evaluate(() => window.fireWindowEvent('focusChanged', true));
    assert.equal(await rootAttr('data-window-active'), 'true');

    const resized = await page.evaluate(() => new Promise((done) => {
      window.addEventListener('resize', () => done(true), { once: true });
      window.EvrinTitlebar.suppress(true);
    }));
    assert.equal(resized, true);
    assert.equal(await rootAttr('data-caption-suppressed'), 'true');
    assert.equal(await page.locator('.kv-titlebar').isVisible(), false);
    await page.evaluate(() => window.EvrinTitlebar.suppress(false));
    assert.equal(await page.locator('.kv-titlebar').isVisible(), true);

    await clearCalls();
    await page.evaluate(() => { window.EvrinTitlebar.setMode('sideways'); window.EvrinTitlebar.setMode('system'); });
    assert.deepEqual(await calls(), ['set_setting({"key":"titlebar","value":"system"})']);
    assert.equal(await page.evaluate(() => window.EvrinTitlebar.mode()), 'system');
    assert.equal(await page.evaluate(() => window.EvrinTitlebar.available()), true);
  });

  it('looks right in light and dark', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const theme of ['light', 'dark']) {
      for (const style of ['adwaita', 'breeze']) {
        await load(`theme=${theme}&style=${style}`);
        await page.hover('.kv-caption-close');
        await page.screenshot({ path: join(SHOTS, `titlebar-${style}-${theme}.png`), clip: { x: 0, y: 0, width: 1000, height: 120 } });
        const paint = (selector) => page.$eval(selector, (button) => {
          const look = getComputedStyle(button);
          return `${look.backgroundColor} / ${look.color}`;
        });
        const RED = 'rgb(196, 43, 28) / rgb(255, 255, 255)';
        // Under the pointer the close button turns red with a white cross in both styles.
        assert.equal(await paint('.kv-caption-close'), RED, `${theme} ${style}: the close button under the pointer`);
        // Every button at rest, under the pointer and pressed: a fill that differs from the
        // state before it, and a glyph that is not the close button's white on grey.
        const rest = theme === 'dark' ? 'rgba(255, 255, 255, 0.1)' : 'rgba(0, 0, 0, 0.07)';
        const press = theme === 'dark' ? 'rgba(255, 255, 255, 0.16)' : 'rgba(0, 0, 0, 0.12)';
        for (const button of ['.kv-caption-btn:not(.kv-caption-close)', '.kv-caption-close']) {
          await page.mouse.move(0, 200);
          const atRest = (await paint(button)).split(' / ')[0];
          assert.equal(atRest, style === 'adwaita' ? rest : 'rgba(0, 0, 0, 0)', `${theme} ${style}: ${button} at rest`);
          await page.hover(button);
          const hovered = await paint(button);
          const box = await page.locator(button).first().boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await page.mouse.down();
          const pressed = await paint(button);
          await page.mouse.up();
          await page.mouse.move(0, 200);
          if (button === '.kv-caption-close') {
            assert.equal(pressed.split(' / ')[1], 'rgb(255, 255, 255)', `${theme} ${style}: close pressed`);
            assert.notEqual(pressed.split(' / ')[0], rest, `${theme} ${style}: close pressed is not grey`);
          } else {
            assert.notEqual(hovered.split(' / ')[0], atRest, `${theme} ${style}: a button under the pointer changes`);
            assert.equal(pressed.split(' / ')[0], press, `${theme} ${style}: a pressed button`);
          }
        }
      }
      await load(`theme=${theme}&mount=standalone&layout=${encodeURIComponent('close:minimize,maximize')}`);
      await page.screenshot({ path: join(SHOTS, `titlebar-standalone-${theme}.png`), clip: { x: 0, y: 0, width: 1000, height: 80 } });
      const border = await page.evaluate(() => getComputedStyle(document.body, '::after').borderTopColor);
      assert.notEqual(border, 'rgba(0, 0, 0, 0)', 'the window outline is drawn');
    }
  });
});
