// The menu component's pure parts: placing a menu inside the window, moving through items,
// the first focus, shortcuts as the keyboard reads them, the text menu for each kind of field,
// and finding the field under a right-click.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClassicScript } from "../support/classic-script.js";

const { ContextMenu } = loadClassicScript("shell/context-menu.js");
// Values made inside the script's context, compared as plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

const VIEW = { width: 1280, height: 800 };
const MENU = { width: 220, height: 300 };

test("a root menu opens at the pointer, flips at the right and bottom edges and stays inside", () => {
  const cases = [
    // pointer, menu, window, expected top-left corner
    [{ x: 100, y: 120 }, MENU, VIEW, { left: 100, top: 120 }],
    [{ x: 1200, y: 100 }, MENU, VIEW, { left: 980, top: 100 }],
    [{ x: 100, y: 700 }, MENU, VIEW, { left: 100, top: 400 }],
    [{ x: 1200, y: 700 }, MENU, VIEW, { left: 980, top: 400 }],
    [{ x: 2, y: 2 }, MENU, VIEW, { left: 4, top: 4 }],
    // Exactly at the edge less the gap still fits.
    [{ x: 1056, y: 496 }, MENU, VIEW, { left: 1056, top: 496 }],
    [{ x: 1057, y: 497 }, MENU, VIEW, { left: 837, top: 197 }],
    // Flipping would leave the window: held at the gap.
    [{ x: 150, y: 250 }, MENU, { width: 300, height: 400 }, { left: 4, top: 4 }],
    // A menu taller than the window is pinned to the top and scrolls inside itself.
    [{ x: 50, y: 50 }, { width: 220, height: 900 }, VIEW, { left: 50, top: 4 }],
    // Fractions are rounded.
    [{ x: 10.4, y: 20.6 }, MENU, VIEW, { left: 10, top: 21 }],
  ];
  for (const [at, size, view, expected] of cases) {
    assert.deepEqual(plain(ContextMenu.place(size, at, view)), expected, JSON.stringify(at));
  }
});

test("a submenu opens beside its item, or to the left without room", () => {
  const size = { width: 200, height: 150 };
  const cases = [
    [{ left: 400, right: 620, top: 200 }, VIEW, { left: 618, top: 196 }],
    [{ left: 1000, right: 1220, top: 200 }, VIEW, { left: 802, top: 196 }],
    // Near the bottom the submenu is held inside the window.
    [{ left: 400, right: 620, top: 700 }, VIEW, { left: 618, top: 646 }],
  ];
  for (const [item, view, expected] of cases) {
    assert.deepEqual(plain(ContextMenu.place(size, { item }, view)), expected, JSON.stringify(item));
  }
});

const A = { label: "Alpha" };
const B = { label: "Beta", disabled: "Not now." };
const C = { label: "Gamma" };
const LINE = { separator: true };

test("moving wraps around and passes over separators", () => {
  const items = [A, LINE, B, C, LINE];
  const cases = [
    [0, 1, 2], [2, 1, 3], [3, 1, 0], [0, -1, 3], [2, -1, 0],
    // From nowhere: down starts at the top, up at the bottom.
    [-1, 1, 0], [-1, -1, 3],
  ];
  for (const [from, direction, expected] of cases) {
    assert.equal(ContextMenu.step(items, from, direction), expected, `${from} ${direction}`);
  }
  assert.equal(ContextMenu.step([LINE, LINE], 0, 1), -1);
  assert.equal(ContextMenu.step([], -1, 1), -1);
});

test("the first focus goes to the first item that can be chosen, else the first readable one", () => {
  const cases = [
    [[A, B, C], 0],
    [[LINE, B, C], 2],
    [[B, LINE, { label: "Delta", disabled: true }], 0],
    [[LINE, B], 1],
    [[LINE], -1],
    [[], -1],
  ];
  for (const [items, expected] of cases) assert.equal(ContextMenu.firstUsable(items), expected);
});

test("stray separators are dropped", () => {
  const cases = [
    [[LINE, A, LINE, LINE, C, LINE], [A, LINE, C]],
    [[LINE, LINE], []],
    [[A, null, C], [A, C]],
  ];
  for (const [items, expected] of cases) assert.deepEqual(plain(ContextMenu.tidy(items)), plain(expected));
});

test("shortcuts read as this keyboard writes them", () => {
  const cases = [
    ["Mod+C", "Linux x86_64", "Ctrl+C", "Control+C"],
    ["Mod+Shift+Delete", "Linux x86_64", "Ctrl+Shift+Delete", "Control+Shift+Delete"],
    ["Mod+C", "MacIntel", "⌘C", "Meta+C"],
    ["Shift+Delete", "macOS", "⇧⌫", "Shift+Delete"],
    ["Mod+Alt+Ctrl+X", "MACINTOSH", "⌘⌥⌃X", "Meta+Alt+Control+X"],
    ["", "Linux", "", ""],
    [undefined, "MacIntel", "", ""],
  ];
  for (const [text, platform, shown, aria] of cases) {
    assert.equal(ContextMenu.shortcut(text, platform), shown, `${text} on ${platform}`);
    assert.equal(ContextMenu.keyShortcuts(text, platform), aria, `${text} on ${platform}`);
  }
});

test("the text menu says why an item cannot be used", () => {
  const EDIT = "This field cannot be edited.";
  const PASSWORD = "A password is not copied out of its field.";
  const cases = [
    // state, [cut, copy, paste, select all] disabled reasons
    [{ editable: true, password: false, selected: false }, ["Select some text to cut it.", "Select some text to copy it.", false, false]],
    [{ editable: true, password: false, selected: true }, [false, false, false, false]],
    [{ editable: false, password: false, selected: true }, [EDIT, false, EDIT, false]],
    [{ editable: false, password: false, selected: false }, [EDIT, "Select some text to copy it.", EDIT, false]],
    [{ editable: true, password: true, selected: true }, [PASSWORD, PASSWORD, false, false]],
    [{ editable: false, password: true, selected: false }, [EDIT, PASSWORD, EDIT, false]],
  ];
  for (const [state, reasons] of cases) {
    const items = plain(ContextMenu.textItems(state));
    assert.deepEqual(items.map((item) => item.label ?? "-"), ["Cut", "Copy", "Paste", "-", "Select All"]);
    assert.deepEqual(items.filter((item) => !item.separator).map((item) => item.disabled), reasons, JSON.stringify(state));
    assert.deepEqual(items.filter((item) => !item.separator).map((item) => item.shortcut), ["Mod+X", "Mod+C", "Mod+V", "Mod+A"]);
    assert.deepEqual(items.filter((item) => !item.separator).map((item) => item.icon), ["cut", "copy", "paste", "selectAll"]);
  }
});

test("with nothing selected in a search box the focus starts on Paste", () => {
  const items = ContextMenu.textItems({ editable: true, password: false, selected: false });
  assert.equal(items[ContextMenu.firstUsable(items)].label, "Paste");
});

test("the text menu's actions are the ones given", () => {
  const calls = [];
  const act = Object.fromEntries(["cut", "copy", "paste", "selectAll"].map((name) => [name, () => calls.push(name)]));
  for (const item of ContextMenu.textItems({ editable: true, password: false, selected: true }, act)) {
    if (item.action) item.action();
  }
  assert.deepEqual(calls, ["cut", "copy", "paste", "selectAll"]);
});

// An element with only what the field checks read.
function element(tag, attributes = {}, { parent = null, editable = false, props = {} } = {}) {
  return {
    nodeType: 1,
    tagName: tag.toUpperCase(),
    parentElement: parent,
    isContentEditable: editable,
    getAttribute: (name) => (name in attributes ? attributes[name] : null),
    hasAttribute: (name) => name in attributes,
    ...props,
  };
}

test("the field under a right-click is found from the target", () => {
  const form = element("form");
  const cases = [
    ["a text input", element("input", { type: "text" }, { parent: form }), true],
    ["an input without a type", element("input", {}, { parent: form }), true],
    ["a search box", element("input", { type: "search" }), true],
    ["a password field", element("input", { type: "password" }), true],
    ["a number field", element("input", { type: "number" }), true],
    ["a text area", element("textarea"), true],
    ["a checkbox", element("input", { type: "checkbox" }), false],
    ["a date field", element("input", { type: "date" }), false],
    ["a button", element("button", {}, { parent: form }), false],
  ];
  for (const [name, target, found] of cases) {
    assert.equal(ContextMenu.editableFrom(target), found ? target : null, name);
  }
  const area = element("div", { contenteditable: "true" }, { editable: true });
  const inner = element("b", {}, { parent: area, editable: true });
  const text = { nodeType: 3, parentElement: inner };
  assert.equal(ContextMenu.editableFrom(text), area, "a text node inside an editable area gives the area");
  assert.equal(ContextMenu.editableFrom(null), null);
});

test("the field's state: read-only, disabled, password and selection", () => {
  const cases = [
    [element("input", { type: "text" }), "ab", { editable: true, password: false, selected: true }],
    [element("input", { type: "text", readonly: "" }, { props: { readOnly: true } }), "", { editable: false, password: false, selected: false }],
    [element("textarea", { disabled: "" }, { props: { disabled: true } }), "x", { editable: false, password: false, selected: true }],
    [element("input", { type: "password" }), "secret", { editable: true, password: true, selected: true }],
    [element("div", { contenteditable: "true" }, { editable: true }), "", { editable: true, password: false, selected: false }],
    [element("div", {}), "x", { editable: false, password: false, selected: true }],
  ];
  for (const [field, selected, expected] of cases) {
    assert.deepEqual(plain(ContextMenu.textState(field, selected)), expected, `${field.tagName} ${JSON.stringify(selected)}`);
  }
});
