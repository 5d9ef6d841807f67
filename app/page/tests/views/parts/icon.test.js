import { test } from "node:test";
import assert from "node:assert/strict";
import { BUILTIN_NAMES, LINE_ICONS, lineIcon, taskIcon } from "../../../views/parts/icon.js";

const EXPECTED_SET = (
  "file folder link people gear chart fx database calendar chat pin flag resize refresh user table box " +
  "sheet clock check chevron chevronDown printer image bell lock key cloud code bug bolt globe home mail " +
  "book clipboard tag wrench rocket shield star arrowLeft chevronLeft search plus close upload trash move " +
  "more external undock settings archive eyeOff edit restore"
).split(" ");
const EXPECTED_BUILTIN = (
  "file folder link people gear chart fx database calendar chat pin flag resize refresh user table box " +
  "sheet clock printer image bell lock key cloud code bug bolt globe home mail book clipboard tag wrench " +
  "rocket shield star"
).split(" ");

const inner = (svg) => svg.replace(/^<svg[^>]*>/, "").replace(/<\/svg>$/, "");

test("the line icon set and the built-in names, in order", () => {
  assert.deepEqual([...LINE_ICONS], EXPECTED_SET);
  assert.deepEqual([...BUILTIN_NAMES], EXPECTED_BUILTIN);
  assert.ok(Object.isFrozen(LINE_ICONS) && Object.isFrozen(BUILTIN_NAMES));
});

test("every line icon is its own outline drawing inside the 24-unit square", () => {
  const seen = new Map();
  for (const name of LINE_ICONS) {
    const svg = lineIcon(name);
    assert.match(svg, new RegExp(`^<svg class="li" data-icon="${name}" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"`));
    const body = inner(svg);
    assert.ok(body.length > 20, name);
    assert.doesNotMatch(body, /fill=/, `${name} is never filled`);
    assert.ok(!seen.has(body), `${name} draws the same as ${seen.get(body)}`);
    seen.set(body, name);
    // Every coordinate an element names stays on the square.
    for (const [, attr, value] of body.matchAll(/\b(cx|cy|x|y|r|rx|width|height)="([^"]+)"/g)) {
      assert.ok(Number(value) >= 0 && Number(value) <= 24, `${name} ${attr}=${value}`);
    }
    for (const d of body.matchAll(/d="M([\d.]+)[ ,]([\d.]+)/g)) {
      assert.ok(Number(d[1]) <= 24 && Number(d[2]) <= 24, `${name} starts off the square`);
    }
  }
});

test("an unknown name draws the file icon; size and extra class are applied", () => {
  for (const name of ["nope", "", undefined, "toString", '"><svg onload=alert(1)>']) {
    const svg = lineIcon(name);
    assert.equal(inner(svg), inner(lineIcon("file")), String(name));
    assert.match(svg, /data-icon="file"/);
  }
  assert.match(lineIcon("plus", 14, "ic-add"), /^<svg class="li ic-add"[^>]*width="14" height="14"/);
  assert.match(lineIcon("plus", { size: 12, className: "x" }), /class="li x"[^>]*width="12"/);
  assert.doesNotMatch(lineIcon("plus", 14, '"><img src=x onerror=alert(1)>'), /<img/);
});

test("task icons: none, built-in, an image, an image not fetched yet", () => {
  const cases = [
    ["no icon", null, {}, ""],
    ["another kind", { kind: "emoji", name: "star" }, {}, ""],
    ["image without address", { kind: "image", iconId: "i1" }, {}, ""],
    [
      "builtin at 24",
      { kind: "builtin", name: "rocket" },
      {},
      `<span class="ticon ticon-line" style="--s:24px">${lineIcon("rocket", 19)}</span>`,
    ],
    [
      "builtin at 40",
      { kind: "builtin", name: "bug" },
      { size: 40 },
      `<span class="ticon ticon-line" style="--s:40px">${lineIcon("bug", 31)}</span>`,
    ],
    [
      "image, browser address as it is",
      { kind: "image", iconId: "i1", url: "/api/pellam/icons/i1/" },
      { size: 28 },
      `<span class="ticon" style="--s:28px"><img src="/api/pellam/icons/i1/" alt="" width="28" height="28" loading="lazy" draggable="false"></span>`,
    ],
    [
      "image still being fetched on the desktop",
      { kind: "image", iconId: "i1", url: "/api/pellam/icons/i1/" },
      { src: () => null },
      `<span class="ticon" style="--s:24px"></span>`,
    ],
    [
      "image once the bytes have arrived",
      { kind: "image", iconId: "i1", url: "/api/pellam/icons/i1/" },
      { src: (url) => (url === "/api/pellam/icons/i1/" ? "data:image/svg+xml;base64,PHN2Zz4=" : null) },
      `<span class="ticon" style="--s:24px"><img src="data:image/svg+xml;base64,PHN2Zz4=" alt="" width="24" height="24" loading="lazy" draggable="false"></span>`,
    ],
  ];
  for (const [label, icon, { size, src }, expected] of cases) {
    assert.equal(taskIcon(icon, size, src), expected, label);
  }
  assert.equal(taskIcon({ kind: "builtin", name: "star" }, { size: 24 }), taskIcon({ kind: "builtin", name: "star" }));
});

test("an image address is escaped and never becomes markup", () => {
  const url = '"><svg onload=alert(1)><img src=x onerror=alert(1)>';
  const html = taskIcon({ kind: "image", iconId: "x", url });
  assert.equal((html.match(/<img /g) || []).length, 1);
  assert.doesNotMatch(html, /<svg|onerror=alert\(1\)>/);
  assert.match(html, /src="&quot;&gt;&lt;svg onload=alert\(1\)&gt;/);
});
