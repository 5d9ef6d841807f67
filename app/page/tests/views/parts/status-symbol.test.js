import { test } from "node:test";
import assert from "node:assert/strict";
import { statusPill, statusSymbol } from "../../../views/parts/status-symbol.js";
import { STATUS_KEYS } from "../../../core.js";

// What each base and mark must put in the drawing.
const BASE_SIGNS = {
  outline: [/<circle cx="12" cy="12" r="9.6" fill="none"[^>]*stroke-width="2.2"/],
  half: [/r="9.6" fill="none"/, /<path d="M12 2.4A9.6 9.6 0 0 0 12 21.6Z" fill="currentColor"/],
  filled: [/<circle cx="12" cy="12" r="10.9" fill="currentColor"/],
  dashed: [/r="9.6"[^>]*stroke-dasharray="3.7 3.1" stroke-linecap="round"/],
};
const MARK_SIGNS = {
  none: [],
  bars: [/<rect class="sym-on"[^>]*>[^]*<rect class="sym-on"/],
  tick: [/class="sym-on-line"[^>]*stroke-width="2.4"/],
  minus: [/class="sym-on-line" d="M[\d.]+ 12h[\d.]+"/],
  skip: [/class="sym-on" d="M[^"]*zM[^"]*z"/],
  slash: [/d="M5.2 5.2l13.6 13.6"[^>]*stroke="currentColor" stroke-width="2.2"/],
  fall: [/stroke="currentColor" stroke-width="2"/],
  cross: [/d="M8.5 8.5l7 7M15.5 8.5l-7 7"/],
};

const CASES = [
  ["todo", "slate", "outline", "none"],
  ["inprogress", "blue", "half", "none"],
  ["paused", "amber", "filled", "bars"],
  ["blocked", "orange", "outline", "slash"],
  ["done", "green", "filled", "tick"],
  ["failed", "red", "outline", "cross"],
  ["cancelled", "violet", "filled", "minus"],
  ["skipped", "teal", "filled", "skip"],
  ["abandoned", "stone", "dashed", "fall"],
];

test("each status draws its base and mark in its tone", () => {
  assert.deepEqual(CASES.map(([key]) => key), [...STATUS_KEYS]);
  const drawings = new Set();
  for (const [key, tone, base, mark] of CASES) {
    const svg = statusSymbol(key);
    assert.match(svg, new RegExp(`^<svg class="sym tone-${tone}" data-status="${key}" viewBox="0 0 24 24" width="20" height="20"`), key);
    for (const sign of [...BASE_SIGNS[base], ...MARK_SIGNS[mark]]) assert.match(svg, sign, `${key}: ${sign}`);
    // Marks on a filled disc are painted in the on-fill colour, the others in the status colour.
    assert.equal(/sym-on/.test(svg), base === "filled", key);
    drawings.add(svg.replace(/^<svg[^>]*>/, ""));
  }
  assert.equal(drawings.size, CASES.length, "no two statuses share a drawing");
});

test("a symbol is hidden from assistive technology unless it is labelled", () => {
  const rows = [
    [statusSymbol("blocked"), false],
    [statusSymbol("blocked", 28, true), true],
    [statusSymbol("blocked", { size: 28, label: true }), true],
  ];
  for (const [svg, labelled] of rows) {
    assert.equal(svg.includes('aria-hidden="true"'), !labelled);
    assert.equal(svg.includes('role="img" aria-label="Blocked"'), labelled);
  }
  assert.match(statusSymbol("blocked", 28, true), /width="28" height="28"/);
  assert.match(statusSymbol("blocked", { size: 28 }), /width="28" height="28"/);
});

test("an unknown or hostile status draws To do", () => {
  for (const key of [undefined, "", "weird", '"><svg onload=alert(1)>', "__proto__"]) {
    const svg = statusSymbol(key);
    assert.match(svg, /class="sym tone-slate" data-status="todo"/, String(key));
    assert.doesNotMatch(svg, /onload/);
  }
});

test("a pill is the symbol and the label on the tone's tint", () => {
  for (const [key, tone] of CASES) {
    const pill = statusPill(key);
    assert.match(pill, new RegExp(`^<span class="pill tint-${tone}" data-status="${key}"><svg class="sym tone-${tone}"[^>]*width="16"`));
    assert.ok(pill.endsWith(`<span class="pill-label">${statusPill(key).match(/pill-label">([^<]*)/)[1]}</span></span>`));
  }
  assert.match(statusPill("inprogress", 12), /width="12"[^]*>In progress</);
});
