// The look's rules, checked on every style sheet under the page: colours and font sizes come
// from tokens.css, and every token a sheet reads is defined (an undefined one silently switches
// the rule off).

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import {
  colourLiteral, colourLiterals, declarations, definedProperties, fixedFontSizes, usedProperties,
} from "./support/style-rules.js";

const PAGE = join(dirname(fileURLToPath(import.meta.url)), "..");

function sheetsUnder(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== "tests" && entry.name !== "node_modules") found.push(...sheetsUnder(path));
    } else if (entry.name.endsWith(".css")) {
      found.push(path);
    }
  }
  return found;
}

const SHEETS = sheetsUnder(PAGE).map((path) => ({ path, name: relative(PAGE, path), css: readFileSync(path, "utf8") }));
const TOKENS = SHEETS.find((sheet) => sheet.name === "tokens.css");

test("the reader finds declarations, definitions, uses and colours", () => {
  const css = `/* #fff red */ .a:not(#hdr) { --s: 4px; color: var(--ink); }
    @media (max-width: 10px) { .b { background: var(--nope, var(--bg)); content: "red;#fff"; } }`;
  assert.deepEqual(declarations(css).map((d) => [d.property, d.context]), [
    ["--s", ".a:not(#hdr)"], ["color", ".a:not(#hdr)"],
    ["background", "@media (max-width: 10px) > .b"], ["content", "@media (max-width: 10px) > .b"],
  ]);
  assert.deepEqual([...definedProperties(css)], ["--s"]);
  assert.deepEqual(usedProperties(css), [
    { name: "--ink", fallback: false }, { name: "--nope", fallback: true }, { name: "--bg", fallback: false },
  ]);
  assert.deepEqual(colourLiterals(css), []);
});

test("colour literals are told from tokens and keywords", () => {
  const cases = [
    ["#fff", "#fff"],
    ["1px solid #D9E0EC", "#D9E0EC"],
    ["0 1px 2px rgba(0, 0, 0, 0.4)", "rgba()"],
    ["hsl(210 40% 50%)", "hsl()"],
    ["oklch(0.7 0.1 200)", "oklch()"],
    ["red", "red"],
    ["1px solid White", "White"],
    ["linear-gradient(var(--blue), teal)", "teal"],
    ["var(--st-red)", ""],
    ["var(--blue-wash)", ""],
    ["transparent", ""],
    ["currentColor", ""],
    ["inherit", ""],
    ["none", ""],
    ["tan(45deg)", ""],
    ['url("#white")', ""],
    ["color-mix(in srgb, var(--blue) 20%, transparent)", ""],
    ["2px solid var(--focus)", ""],
  ];
  for (const [value, expected] of cases) assert.equal(colourLiteral(value), expected, value);
});

test("tokens.css defines every colour token in both themes", () => {
  assert.ok(TOKENS, "tokens.css exists");
  const inContext = (context) => declarations(TOKENS.css).filter((d) => d.context === context);
  const light = inContext(":root");
  const dark = inContext(':root[data-theme="dark"]');
  const system = inContext('@media (prefers-color-scheme: dark) > :root:not([data-theme])');
  const pairs = (rows) => rows.map(({ property, value }) => `${property}: ${value}`);
  assert.ok(dark.length > 30 && light.length > dark.length);
  assert.deepEqual(pairs(system), pairs(dark), "the two dark definitions carry the same values");
  const colourTokens = [
    "--bg", "--surface", "--surface-2", "--surface-3", "--line", "--line-soft", "--ink", "--ink-2", "--muted",
    "--blue", "--blue-strong", "--blue-wash", "--on-blue", "--focus", "--track", "--shadow", "--shadow-pop",
    "--scrim", "--on-fill", "--attention-bg", "--attention-line", "--warn", "--mark-overdue", "--mark-stale",
  ];
  for (const tone of ["slate", "blue", "amber", "orange", "green", "red", "violet", "teal", "stone"]) {
    colourTokens.push(`--st-${tone}`, `--st-${tone}-text`, `--st-${tone}-tint`);
  }
  const lightDefined = new Set(light.map((d) => d.property));
  const darkDefined = new Set(dark.map((d) => d.property));
  for (const token of colourTokens) {
    assert.ok(lightDefined.has(token), `${token} light`);
    assert.ok(darkDefined.has(token), `${token} dark`);
  }
  // Whatever dark changes, light has too, so no token is left without a light value.
  for (const token of darkDefined) assert.ok(lightDefined.has(token), `${token} has no light value`);
  assert.ok(pairs(light).includes("color-scheme: light"));
  assert.ok(pairs(dark).includes("color-scheme: dark"));
  for (const [token, size] of [["--fs-caption", "12px"], ["--fs-body", "14px"], ["--fs-lead", "16px"], ["--fs-heading", "18px"], ["--fs-title", "24px"]]) {
    assert.ok(pairs(light).includes(`${token}: ${size}`), token);
  }
});

test("every custom property a sheet reads is defined by the tokens or by the sheet itself", () => {
  const tokens = definedProperties(TOKENS.css);
  const problems = [];
  for (const sheet of SHEETS) {
    const local = definedProperties(sheet.css);
    for (const { name } of usedProperties(sheet.css)) {
      if (!tokens.has(name) && !local.has(name)) problems.push(`${sheet.name}: ${name}`);
    }
  }
  assert.deepEqual(problems, []);
});

test("no sheet but tokens.css writes a colour out", () => {
  assert.ok(SHEETS.length >= 8, "the page's sheets are found");
  const problems = [];
  for (const sheet of SHEETS) {
    if (sheet === TOKENS) continue;
    for (const { property, colour } of colourLiterals(sheet.css)) problems.push(`${sheet.name}: ${property} uses ${colour}`);
  }
  assert.deepEqual(problems, []);
});

test("every font size comes from a token", () => {
  const problems = [];
  for (const sheet of SHEETS) {
    if (sheet === TOKENS) continue;
    for (const value of fixedFontSizes(sheet.css)) problems.push(`${sheet.name}: font-size ${value}`);
  }
  assert.deepEqual(problems, []);
});

// A rule that asks the root or the body whether it holds something is checked again on every
// write anywhere in the document, and the desktop window's engine restyles all of it each time
// (a search keystroke's frame took twice as long); such a state is a class the controller sets.
test("no rule asks the root or the body with :has()", () => {
  const problems = [];
  for (const sheet of SHEETS) {
    for (const { context } of declarations(sheet.css)) {
      if (/(^|[\s,>(])(html|body|:root)(\.[\w-]+|\[[^\]]*\])*:has\(/.test(context)) problems.push(`${sheet.name}: ${context}`);
    }
  }
  assert.deepEqual([...new Set(problems)], []);
});
