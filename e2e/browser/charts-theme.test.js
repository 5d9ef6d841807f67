// The Reports charts and the Team avatars read their colours from the theme tokens, so switching
// the theme recolours what is already drawn; the chart marks answer the keyboard focus. Drawn
// through the real renderers into a page that links the real style sheets.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openGallery } from './support/gallery.js';
import { reportModel } from '../../app/page/model/report.js';
import { teamModel } from '../../app/page/model/people.js';
import { renderReports } from '../../app/page/views/reports.js';
import { avatarTone, renderTeam } from '../../app/page/views/team.js';
import { startAndStop } from '../support/hooks.js';

const NOW = '2026-10-28T12:00:00Z';
const REPORT = {
  from: '2026-10-01',
  to: '2026-10-28',
  samples: [
    { date: '2026-10-01', progressPercent: 10, total: 4, done: 0 },
    { date: '2026-10-03', progressPercent: 30, total: 4, done: 1 },
    { date: '2026-10-20', progressPercent: 60, total: 4, done: 2 },
    { date: '2026-10-22', progressPercent: 70, total: 4, done: 2 },
  ],
  completions: [{ weekStart: '2026-10-12', count: 2 }],
};
const ITEMS = [{ itemId: 't1', boardId: 'b', kind: 'task', status: 'done', categoryId: 'c', titleMarkdown: 'One', effectiveProgressPercent: 100, creator: { accountId: '1', account: 'Zed' } }];
const REPORTS = renderReports(reportModel(REPORT, ITEMS, { now: NOW }), { base: '/pellam/', now: NOW, mode: 'wide', board: { boardId: 'b', title: 'B' }, weeks: 4 });
const TEAM = renderTeam(teamModel([{ accountId: '1', account: 'Zed' }], ITEMS), { board: { title: 'B' }, now: NOW });

const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

// Each mark, the property read and its light and dark token values.
const PAINTS = [
  ['.ch-line', 'stroke', '#1565e6', '#5b9bff'],
  ['path.ch-bar', 'fill', '#1565e6', '#5b9bff'],
  ['.ch-bar-zero', 'fill', '#d9e0ec', '#2b3a5c'],
  ['.ch-gap', 'fill', '#e9eef7', '#212e4d'],
  ['.ch-axis', 'fill', '#58667f', '#93a3c6'],
  ['.ring-arc', 'stroke', '#1565e6', '#5b9bff'],
  ['.ring-track', 'stroke', '#dfe6f2', '#2a3a5f'],
  ['.rp-st[data-status="done"] .fill-green', 'background-color', '#1a9f4b', '#34c26a'],
  [`.avatar.av-${avatarTone('Zed')}`, 'background-color', '#ffe7c7', '#3d2d0c'],
];

describe('chart and avatar colours follow the theme', { timeout: 120000 }, () => {
  let server;
  let browser;
  let problems;

  startAndStop(async () => {
    ({ server, browser, problems } = await openGallery());
    await browser.page.setViewportSize({ width: 1440, height: 900 });
    // Without motion the focus styles apply at once, so they can be read without waiting.
    await browser.page.emulateMedia({ reducedMotion: 'reduce' });
    await browser.page.evaluate((markup) => {
      document.getElementById('page').innerHTML = markup;
      // A mark on every drawn node: a redraw would replace them and lose it.
      for (const node of document.querySelectorAll('#page *')) node.__drawn = true;
    }, REPORTS + TEAM);
  }, async () => {
    await browser?.close();
    await server?.close();
  });

  it('recolours the drawn charts on a theme change, without replacing a node', async () => {
    const read = (theme) => browser.page.evaluate(({ theme, paints }) => {
      document.documentElement.setAttribute('data-theme', theme);
      return paints.map(([selector, property]) => {
        const node = document.querySelector(`#page ${selector}`);
        return node ? `${getComputedStyle(node).getPropertyValue(property)}${node.__drawn ? '' : ' (redrawn)'}` : 'missing';
      });
    }, { theme, paints: PAINTS });
    for (const [theme, column] of [['light', 2], ['dark', 3], ['light', 2]]) {
      const seen = await read(theme);
      assert.deepEqual(seen, PAINTS.map((paint) => rgb(paint[column])), theme);
    }
    assert.deepEqual(problems, []);
  });

  it('shows a point\'s guide line and a larger dot while it has the focus', async () => {
    const state = () => browser.page.evaluate(() => {
      const point = document.querySelectorAll('#page .ch-pt')[1];
      return {
        guide: getComputedStyle(point.querySelector('.ch-hover')).opacity,
        radius: getComputedStyle(point.querySelector('.ch-dot')).r,
      };
    });
    assert.deepEqual(await state(), { guide: '0', radius: '4.5px' });
    await browser.page.evaluate(() => document.querySelectorAll('#page .ch-pt')[1].focus());
    assert.deepEqual(await state(), { guide: '1', radius: '6px' });
    await browser.page.evaluate(() => document.activeElement.blur());
    assert.deepEqual(await state(), { guide: '0', radius: '4.5px' });
  });

  it('a table fold reads "Show as table" while closed and "Hide table" while open', async () => {
    const summary = browser.page.locator('#page .ch-table > summary').first();
    assert.equal((await summary.innerText()).trim(), 'Show as table');
    await summary.click();
    assert.equal((await summary.innerText()).trim(), 'Hide table');
    await summary.press('Enter');
    assert.equal((await summary.innerText()).trim(), 'Show as table');
  });
});
