// The " · " between the parts of a line (a board's progress and last change, who did what and
// when) never stands at the start or the end of a wrapped line, at any width: the real pages of
// the browser build with the demo data, measured in Chromium.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openBoardFromHome, signedInApp } from './support/app-session.js';
import { startAndStop } from '../support/hooks.js';

// Every shown separator whose line has nothing of its own line before it, or nothing after it.
// A line is told by the vertical middle of the boxes; the content is every text fragment and
// every box drawn as one piece (images, icons, inline blocks) in the separator's block.
const STRANDED = () => {
  const inlineLike = (element) => /^inline/.test(getComputedStyle(element).display) && getComputedStyle(element).display !== 'inline-block' && getComputedStyle(element).display !== 'inline-flex';
  // An item of a row (flex or grid) shares its lines with the row's other items.
  const inRow = (element) => {
    const parent = element.parentElement && getComputedStyle(element.parentElement);
    if (!parent) return false;
    if (/grid/.test(parent.display)) return true;
    return /flex/.test(parent.display) && !/column/.test(parent.flexDirection);
  };
  const blockOf = (element) => {
    let at = element.parentElement;
    while (at && (inlineLike(at) || inRow(at))) at = at.parentElement;
    return at;
  };
  const pieces = (block, except) => {
    const rects = [];
    const walk = (node) => {
      if (node === except || (node.classList && node.classList.contains('dot'))) return;
      if (node.nodeType === Node.TEXT_NODE) {
        if (!node.textContent.trim()) return;
        const range = document.createRange();
        range.selectNodeContents(node);
        rects.push(...[...range.getClientRects()].filter((r) => r.width > 0));
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE) return;
      const style = getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden') return;
      if (node !== block && !inlineLike(node) && node.getBoundingClientRect().width > 0
        && (node.children.length === 0 || /^(img|svg)$/i.test(node.tagName))) {
        rects.push(node.getBoundingClientRect());
        return;
      }
      for (const child of node.childNodes) walk(child);
    };
    walk(block);
    return rects;
  };
  const stranded = [];
  for (const dot of document.querySelectorAll('.dot')) {
    const box = dot.getBoundingClientRect();
    if (!box.width || getComputedStyle(dot).visibility === 'hidden') continue;
    const middle = (box.top + box.bottom) / 2;
    const block = blockOf(dot);
    // What a clipping ancestor hides is not on any line a person reads.
    const line = dot.closest('.seps');
    if (line) {
      const cut = line.getBoundingClientRect().left + parseFloat(getComputedStyle(line).getPropertyValue('--sep-w'));
      if (box.right <= cut + 0.5) continue;
    }
    const sameLine = pieces(block, dot).filter((r) => r.top < middle && r.bottom > middle);
    const before = sameLine.some((r) => r.right <= box.left + 1);
    const after = sameLine.some((r) => r.left >= box.right - 1);
    if (!before || !after) {
      stranded.push(`${before ? 'end' : 'start'} of a line in ${block.className || block.tagName}: `
        + `“${(block.textContent || '').trim().slice(0, 80)}”`);
    }
  }
  return stranded;
};

describe('separator dots', { timeout: 300000 }, () => {
  let app;
  let page;

  startAndStop(async () => {
    app = await signedInApp('ada');
    page = app.browser.page;
  }, async () => {
    await app?.close();
  });

  const WIDTHS = [340, 380, 430, 480, 540, 600, 660, 720, 800, 900, 1024, 1280];

  async function strandedAcrossWidths(ready) {
    const found = new Set();
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      await ready();
      for (const line of await page.evaluate(STRANDED)) found.add(`${width} px: ${line}`);
    }
    return [...found];
  }

  it('on Home: attention rows and the boards', async () => {
    await page.locator('.board-row').first().waitFor();
    assert.ok(await page.locator('.board-row .dot').count() > 0, 'the board rows have separators to look at');
    assert.deepEqual(await strandedAcrossWidths(() => page.locator('.board-row').first().waitFor()), []);
  });

  it('on a board: the attention strip, cards, List rows and a task\'s activity', async () => {
    await openBoardFromHome(page, 'Website relaunch');
    await page.locator('.wcard').first().waitFor();
    const columns = await strandedAcrossWidths(() => page.locator('.wcard, .acc').first().waitFor());
    await page.locator('.wcard .wc-title').first().click();
    await page.locator('#inspector, .insp').first().waitFor();
    const task = await strandedAcrossWidths(() => page.locator('.insp').first().waitFor());
    assert.deepEqual([...columns, ...task], []);
  });
});
