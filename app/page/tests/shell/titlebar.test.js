// The caption's pure rules: the desktop's button layout as the caption's two groups, the
// window's corner radius, which theme icons are safe to paint, and the built-in glyphs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClassicScript } from "../support/classic-script.js";

const { EvrinTitlebar } = loadClassicScript("shell/titlebar.js");
const plain = (value) => JSON.parse(JSON.stringify(value));

test("the script does not start itself without a document", () => {
  assert.equal(EvrinTitlebar.mode(), null);
});

test("the button layout becomes the leading and trailing groups", () => {
  const cases = [
    [":minimize,maximize,close", [], ["minimize", "maximize", "close"]],
    ["close:minimize,maximize", ["close"], ["minimize", "maximize"]],
    [":close", [], ["close"]],
    // Each button once: the first place it is named wins.
    ["close:close,minimize", ["close"], ["minimize"]],
    ["close:minimize,maximize,close", ["close"], ["minimize", "maximize"]],
    // Names the caption has no button for are dropped.
    ["appmenu:close", [], ["close"]],
    ["icon,menu:minimize,spacer,maximize,close", [], ["minimize", "maximize", "close"]],
    // Without a colon every button is leading; only the first colon splits.
    ["close,minimize", ["close", "minimize"], []],
    ["minimize:maximize:close", ["minimize"], []],
    [" close : minimize , maximize ", ["close"], ["minimize", "maximize"]],
    ["", [], []],
    [":", [], []],
    [undefined, [], []],
    [42, [], []],
  ];
  for (const [layout, leading, trailing] of cases) {
    assert.deepEqual(plain(EvrinTitlebar.arrange(layout)), { leading, trailing }, JSON.stringify(layout));
  }
});

test("the corner radius is the desktop's, held to 0 to 16 pixels", () => {
  const cases = [
    [{ style: "adwaita", cornerRadius: 12 }, 12],
    [{ style: "breeze", cornerRadius: 8 }, 8],
    [{ style: "adwaita", cornerRadius: 20 }, 16],
    [{ style: "adwaita", cornerRadius: -3 }, 0],
    [{ style: "adwaita", cornerRadius: 0 }, 0],
    [{ style: "breeze" }, 8],
    [{ style: "adwaita" }, 12],
    [{ style: "adwaita", cornerRadius: "12" }, 12],
    [{ style: "breeze", cornerRadius: Number.NaN }, 8],
    [{}, 8],
    [null, 8],
  ];
  for (const [appearance, expected] of cases) assert.equal(EvrinTitlebar.windowRadius(appearance), expected, JSON.stringify(appearance));
});

test("only a PNG data address of Base64 text is painted as a theme icon", () => {
  const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const cases = [
    [png, png],
    ["http://example.test/close.png", null],
    ["data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=", null],
    ["data:image/png;base64,", null],
    ['data:image/png;base64,AAAA")); background: url("x', null],
    ["data:image/png;base64,AA AA", null],
    [42, null],
    [undefined, null],
  ];
  for (const [address, expected] of cases) {
    assert.equal(EvrinTitlebar.themeIcon({ icons: { close: address } }, "close"), expected, String(address));
  }
  assert.equal(EvrinTitlebar.themeIcon({}, "close"), null);
  assert.equal(EvrinTitlebar.themeIcon(null, "close"), null);
});

test("the built-in glyphs follow the caption's style", () => {
  const breeze = [
    ["minimise", "M2 4l6 6 6-6"],
    ["maximise", "M2 10l6-6 6 6"],
    ["restore", "M2.5 5.5h8v8h-8zM5.5 5.5v-3h8v8h-3"],
    ["close", "M3 3l10 10M13 3L3 13"],
  ];
  for (const [icon, d] of breeze) {
    const svg = EvrinTitlebar.glyph("breeze", icon);
    assert.match(svg, /viewBox="0 0 16 16"/);
    assert.match(svg, /fill="none"/);
    assert.match(svg, /stroke="currentColor" stroke-width="1.5"/);
    assert.ok(svg.includes(`d="${d}"`), icon);
  }
  const plainGlyphs = [
    ["minimise", '<path d="M0 5h10"/>'],
    ["maximise", '<rect x="0.5" y="0.5" width="9" height="9"/>'],
    ["restore", '<rect x="0.5" y="2.5" width="7" height="7"/><path d="M2.5 2.5V0.5h7v7h-2"/>'],
    ["close", '<path d="M0 0l10 10M10 0L0 10"/>'],
  ];
  for (const style of ["adwaita", "system", undefined]) {
    for (const [icon, body] of plainGlyphs) {
      const svg = EvrinTitlebar.glyph(style, icon);
      assert.match(svg, /viewBox="0 0 10 10"/);
      assert.match(svg, /stroke="currentColor"/);
      assert.ok(svg.includes(body), `${style} ${icon}`);
    }
  }
});
