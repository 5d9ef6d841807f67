// The command icon set: every name drawn, in order, under the drawing rules (24-unit view box at
// 16 pixels, current-colour 2-unit round stroke, no fixed colour but the two colour bars), and
// apply() turning a button into an icon button.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClassicScript } from "../support/classic-script.js";

const EXPECTED_NAMES = `cut copy paste more bold italic underline strike painter clear alignLeft alignCenter
alignRight justify indentMore indentLess bullets numbering lineHeight newSlide duplicate trash image text link
table chart shape elements front back up down chevronDown fileNew fileOpen closeFile folderOpen fileImport
folderExport filePdf filePptx recents playFromStart playFromHere presenterView rehearse narrationAdd
narrationRecord narrationStop narrationTime narrationRemove clearTimings stream streamStop join facilitatorAdd
facilitatorEdit facilitatorRemove styleTitle heading1 heading2 heading3 body quote codeBlock superscript
subscript firstLine altText pageBreak pageSetup margins orientation columns header footer pageNumber footnote
ruler spacing hr find replace wordCount zoomIn zoomOut pan zoomLayer fullExtent mapHome map identify select
clearSelection print theme open newDoc exportPdf toc tocPage citation bibliography footnoteMark endnote present
save undo redo refresh check external restore star markRead markUnread tag folder attach rename colour
deleteForever emptyTrash selectAll pastePlain hideRows fillDown rowAbove rowBelow columnLeft tableAdd
columnRight deleteRow deleteColumn cellMerge cellSplit rowHeader sortAsc sortDesc sum fx filter fillColour
textColour percent currency decimalMore decimalLess freeze headings gridlines formulaBar sheetAdd csvExport
xlsxExport goToEnd commentAdd trackChanges rejectChange acceptAll rejectAll comments average countHash minimum
maximum fnMath fnLogical fnText fnDate recalcSheet recalcBook help borders valignTop valignMiddle valignBottom
wrapText mergeCentre commaStyle sortFilter filterClear filterOptions dropdownList chartTypes layout resetSlide
fontGrow fontShrink shapes arrange pictureAlignLeft pictureAlignCenter pictureAlignRight pictureEarlier
pictureLater pictureDelete tableDelete keepTogether keepWithNext oddEvenPages marginGuides ribbonBottom spelling
language acceptChange commentPrevious commentNext changePrevious changeNext commentDelete showFinal objLeft
objCentre objRight objTop objMiddle objBottom distributeH distributeV groupObjects ungroupObjects bringForward
sendBackward rotateLeft rotateRight flipHorizontal flipVertical lockAspect selectionPane shapeFill shapeOutline
section pageFirst pagePrevious pageNext pageLast locationBack locationForward hand selectAnnotation fitPage
fitWidth actualSize thumbnails bookmark highlighter pen eraser textBox line arrow rectangle ellipse opacity
lineWidth singlePage twoPages pagedScroll continuousScroll readingMode fullScreen dimPage formFields
fieldPrevious fieldNext requiredCheck sign signatures certificate`.split(/\s+/);

const context = loadClassicScript("shell/icons.js");
const { ICONS, NAMES } = context.ShellIcons;

function attributesOf(tag) {
  return Object.fromEntries([...tag.matchAll(/([\w-]+)="([^"]*)"/g)].map((match) => [match[1], match[2]]));
}

// Every element of a drawing with its attributes.
function elementsOf(markup) {
  return [...markup.matchAll(/<(\w+)\b([^>]*)>/g)].map((match) => ({ tag: match[1], attrs: attributesOf(match[2]) }));
}

test("the set publishes one object under both names", () => {
  assert.equal(context.Icons, context.ShellIcons);
});

test("every name is drawn, in the set's order, and nothing else", () => {
  assert.equal(EXPECTED_NAMES.length, 271);
  assert.deepEqual([...NAMES], EXPECTED_NAMES);
  assert.deepEqual(Object.keys(ICONS), EXPECTED_NAMES);
  assert.equal(ICONS.noSuchIcon, undefined);
});

test("the context menu's icons are all in the set", () => {
  for (const name of ["open", "copy", "folderOpen", "section", "check", "cut", "paste", "selectAll"]) {
    assert.match(ICONS[name] ?? "", /^<svg /, name);
  }
});

test("every drawing follows the set's rules", () => {
  const problems = [];
  for (const name of NAMES) {
    const markup = ICONS[name];
    const [svg, ...parts] = elementsOf(markup);
    const expected = {
      viewBox: "0 0 24 24", width: "16", height: "16", fill: "none", stroke: "currentColor",
      "stroke-width": "2", "stroke-linecap": "round", "stroke-linejoin": "round", "aria-hidden": "true",
    };
    for (const [key, value] of Object.entries(expected)) {
      if (svg.attrs[key] !== value) problems.push(`${name}: svg ${key}=${svg.attrs[key]}`);
    }
    if (svg.tag !== "svg" || !markup.endsWith("</svg>")) problems.push(`${name}: not one svg`);
    if (!parts.length) problems.push(`${name}: draws nothing`);
    for (const { tag, attrs } of parts) {
      if (!["path", "circle", "rect", "ellipse", "line", "polyline", "polygon"].includes(tag)) problems.push(`${name}: ${tag}`);
      const bar = attrs["data-colour-bar"] === "true";
      if (bar && !["shapeFill", "shapeOutline"].includes(name)) problems.push(`${name}: colour bar`);
      for (const key of ["fill", "stroke"]) {
        const value = attrs[key];
        if (value !== undefined && !["none", "currentColor"].includes(value) && !bar) problems.push(`${name}: ${key}=${value}`);
      }
      if (attrs["stroke-width"] !== undefined) {
        const width = Number(attrs["stroke-width"]);
        if (!(width >= 1 && width <= 3.5)) problems.push(`${name}: stroke-width ${attrs["stroke-width"]}`);
      }
      if (attrs["fill-opacity"] !== undefined) {
        const opacity = Number(attrs["fill-opacity"]);
        if (!(opacity >= 0.12 && opacity <= 0.35)) problems.push(`${name}: fill-opacity ${attrs["fill-opacity"]}`);
      }
      if (attrs.style || attrs.class || attrs.transform?.includes("scale")) problems.push(`${name}: ${tag} styled`);
    }
    if (/#[0-9a-f]{3,8}\b|rgb|hsl/i.test(markup.replace(/<rect[^>]*data-colour-bar="true"[^>]*\/>/g, ""))) {
      problems.push(`${name}: fixed colour`);
    }
  }
  assert.deepEqual(problems, []);
});

test("only shapeFill and shapeOutline carry a colour bar, one each", () => {
  const withBar = [...NAMES].filter((name) => ICONS[name].includes('data-colour-bar="true"'));
  assert.deepEqual(withBar, ["shapeFill", "shapeOutline"]);
  for (const name of withBar) assert.equal(ICONS[name].match(/data-colour-bar/g).length, 1);
});

test("every name has a drawing of its own", () => {
  const byMarkup = new Map();
  for (const name of NAMES) {
    const other = byMarkup.get(ICONS[name]);
    assert.equal(other, undefined, `${name} draws the same as ${other}`);
    byMarkup.set(ICONS[name], name);
  }
});

// A button with just what apply() reads and writes.
function fakeButton({ text = "", title = null, label = null } = {}) {
  const attributes = new Map();
  if (title !== null) attributes.set("title", title);
  if (label !== null) attributes.set("aria-label", label);
  const classes = new Set();
  const children = [];
  return {
    textContent: text,
    innerHTML: "",
    children,
    getAttribute: (name) => (attributes.has(name) ? attributes.get(name) : null),
    setAttribute: (name, value) => attributes.set(name, String(value)),
    classList: { add: (...names) => names.forEach((name) => classes.add(name)), contains: (name) => classes.has(name) },
    appendChild: (child) => children.push(child),
    attributes,
    classes,
  };
}

function withDocument(buttons) {
  const ctx = loadClassicScript("shell/icons.js", {
    document: {
      getElementById: (id) => buttons[id] ?? null,
      createElement: (tag) => ({ tag, textContent: "" }),
    },
  });
  return ctx.ShellIcons;
}

test("apply keeps the fullest description as the tooltip and the name as the words", () => {
  const cases = [
    // id, button, options, expected title, expected words, classes
    ["both", { text: "Export", title: "Export the board as a CSV file" }, { keepText: true },
      "Export the board as a CSV file", "Export", ["ribbon-icon-btn", "with-label"]],
    ["text-only", { text: "Copy" }, {}, "Copy", null, ["ribbon-icon-btn"]],
    ["label-only", { label: "Paste" }, { keepText: true }, "Paste", "Paste", ["ribbon-icon-btn", "with-label"]],
    ["title-no-words", { title: "Undo the last change" }, { keepText: true }, "Undo the last change", null, ["ribbon-icon-btn"]],
  ];
  const buttons = Object.fromEntries(cases.map(([id, spec]) => [id, fakeButton(spec)]));
  const set = withDocument(buttons);
  for (const [id, , options, title, words, classes] of cases) {
    set.apply(id, "copy", options);
    const button = buttons[id];
    assert.equal(button.getAttribute("title"), title, id);
    assert.equal(button.getAttribute("aria-label"), title, id);
    assert.equal(button.innerHTML, set.ICONS.copy, id);
    assert.deepEqual(button.children.map((child) => child.textContent), words === null ? [] : [words], id);
    assert.deepEqual([...button.classes], classes, id);
  }
});

test("apply leaves a missing button or a missing icon alone", () => {
  const button = fakeButton({ text: "Keep" });
  const set = withDocument({ here: button });
  set.apply("absent", "copy");
  set.apply("here", "noSuchIcon", { keepText: true });
  assert.equal(button.innerHTML, "");
  assert.equal(button.getAttribute("title"), null);
  assert.deepEqual([...button.classes], []);
});
