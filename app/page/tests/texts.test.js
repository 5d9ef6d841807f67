// Words a person reads, across every page file and the local suite server's own pages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const PAGE = fileURLToPath(new URL("../", import.meta.url));
const SERVER = fileURLToPath(new URL("../../../server/src/", import.meta.url));

// The sign-in helper's two steps are the suite's own words and are shown as they are given.
const GIVEN = new Set(["Waiting for your browser...", "Finishing..."]);

function files(folder, pattern, skip = () => false) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (skip(path)) continue;
    if (statSync(path).isDirectory()) found.push(...files(path, pattern, skip));
    else if (pattern.test(name)) found.push(path);
  }
  return found;
}

// Quoted texts holding three full stops; a spread or rest (`...name`) is code, not words.
function threeDots(source) {
  const quoted = /"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`/g;
  return (source.match(quoted) || [])
    .map((text) => text.slice(1, -1))
    .filter((text) => /\.\.\.(?![A-Za-z_$[{(])/.test(text));
}

test("texts use the ellipsis character, not three full stops", () => {
  const sources = [
    ...files(PAGE, /\.(js|html)$/, (path) => path.startsWith(join(PAGE, "tests"))),
    ...files(SERVER, /\.(cpp|h)$/),
  ];
  assert.ok(sources.length > 50, `only ${sources.length} files were read`);
  const found = [];
  for (const path of sources) {
    for (const text of threeDots(readFileSync(path, "utf8"))) {
      if (!GIVEN.has(text)) found.push(`${relative(PAGE, path)}: ${text}`);
    }
  }
  assert.deepEqual(found, []);
});

test("the scan sees three full stops in a text and passes over a spread", () => {
  assert.deepEqual(threeDots('const a = "Saving..."; f(...rest); g(`${x}...`); h([...list]);'), ["Saving...", "${x}..."]);
});
