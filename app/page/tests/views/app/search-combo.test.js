import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { chosenResult, optionTarget, sameTarget } from "../../../views/app/search-combo.js";
import { renderSearchResults } from "../../../views/search.js";
import { find } from "../../support/markup.js";

const board = (boardId) => ({ type: "board", board: { boardId, title: `Board ${boardId}` } });
const task = (boardId, itemId) => ({
  type: "task", item: { boardId, itemId, titleMarkdown: `Task ${itemId}`, status: "todo" }, board: { boardId, title: "B" },
});

// An element as the browser gives it: attributes read by name, null when absent.
const element = (attrs) => ({ getAttribute: (name) => (name in attrs ? attrs[name] : null) });

describe("what a result row opens", () => {
  it("reads back from the drawn row as the result's own target", () => {
    const results = [board("b1"), task("b1", "i1"), task("b2", "b1")];
    const html = renderSearchResults(results, { query: "x" });
    const rows = find(html, { cls: "sr-row" }).map((row) => element(Object.fromEntries(row.attrs)));
    rows.forEach((row, at) => {
      assert.equal(chosenResult(results, optionTarget(row)), results[at], `row ${at} opens its own result`);
    });
  });

  const cases = [
    ["the same board", { action: "open-board", board: "b1", item: null }, { action: "open-board", board: "b1", item: null }, true],
    ["a board and a task sharing its id", { action: "open-board", board: "b1", item: null }, { action: "open-task", board: "b1", item: "b1" }, false],
    ["one task on two boards", { action: "open-task", board: "b1", item: "i1" }, { action: "open-task", board: "b2", item: "i1" }, false],
    ["a missing item is no item", { action: "open-board", board: "b1" }, { action: "open-board", board: "b1", item: null }, true],
    ["nothing is never the same", null, null, false],
  ];
  for (const [what, a, b, same] of cases) {
    it(what, () => assert.equal(sameTarget(a, b), same));
  }
});

describe("the result Enter opens", () => {
  const results = [board("b1"), task("b1", "i1"), task("b2", "i2")];
  const cases = [
    ["the first when no option is active", null, results[0]],
    ["the active one", { action: "open-task", board: "b2", item: "i2" }, results[2]],
    ["the first when the active one is no longer listed", { action: "open-task", board: "b9", item: "i9" }, results[0]],
  ];
  for (const [what, active, expected] of cases) {
    it(what, () => assert.equal(chosenResult(results, active), expected));
  }

  it("nothing when nothing was found, whatever was active", () => {
    assert.equal(chosenResult([], { action: "open-board", board: "b1", item: null }), null);
    assert.equal(chosenResult(undefined, null), null);
  });
});
