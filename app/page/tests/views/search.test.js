import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { renderSearchResults, resultTarget, searchResults } from "../../views/search.js";
import { changedParts, splitKeyed } from "../../views/app/keyed.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

const item = (boardId, itemId, title, extra = {}) => ({
  itemId, boardId, kind: "task", parentId: null, categoryId: "c", titleMarkdown: title, status: "todo", ...extra,
});

// Boards listed in one order and loaded in another, so the two orders can be told apart.
function state() {
  return {
    boards: [
      { boardId: "b1", title: "Garden" },
      { boardId: "b2", title: "Roof repairs" },
      { boardId: "b3", title: "Old roof", archivedAt: "2026-01-01T00:00:00Z" },
    ],
    loadedBoards: new Set(["b2", "b1"]),
    itemsByBoard: new Map([
      ["b1", [
        item("b1", "i1", "Fix the ROOF gutter"),
        item("b1", "n1", "Roof notes", { kind: "note" }),
        item("b1", "i2", "Plant trees", { descriptionMarkdown: "Ask about the roof first" }),
      ]],
      ["b2", [item("b2", "i3", "Order roof tiles", { icon: { kind: "builtin", name: "box" } })]],
      // Not loaded yet, so not searched.
      ["b3", [item("b3", "i4", "Roof survey")]],
    ]),
  };
}

const keys = (results) => results.map((r) => (r.type === "board" ? `board:${r.board.boardId}` : `task:${r.item.itemId}`));

describe("searching", () => {
  const cases = [
    { name: "an empty query finds nothing", query: "", expect: [] },
    { name: "blanks find nothing", query: "   ", expect: [] },
    { name: "boards in the store's order, archived included, then tasks by load order", query: "  Roof ", expect: ["board:b2", "board:b3", "task:i3", "task:i1", "task:i2"] },
    { name: "the notes of a task match, a note never does", query: "notes", expect: [] },
    { name: "title and notes are read as one text", query: "trees ask", expect: ["task:i2"] },
    { name: "a board's name alone", query: "garden", expect: ["board:b1"] },
  ];
  for (const c of cases) {
    it(c.name, () => assert.deepEqual(keys(searchResults(state(), c.query)), c.expect));
  }

  it("keeps the first eight: ten matching boards give eight boards and no task", () => {
    const many = state();
    many.boards = Array.from({ length: 10 }, (_, at) => ({ boardId: `r${at}`, title: `Roof ${at}` }));
    const results = searchResults(many, "roof");
    assert.equal(results.length, 8);
    assert.ok(results.every((r) => r.type === "board"));
    assert.deepEqual(keys(searchResults(many, "roof", { limit: 3 })), ["board:r0", "board:r1", "board:r2"]);
  });

  it("reads a task changed in place afresh, not as it was first searched", () => {
    const s = state();
    const task = s.itemsByBoard.get("b1")[0];
    assert.deepEqual(keys(searchResults(s, "gutter")), ["task:i1"]);
    // The same object, renamed and given notes: the next key searches what it says now.
    task.titleMarkdown = "Sweep the path";
    assert.deepEqual(keys(searchResults(s, "gutter")), []);
    assert.deepEqual(keys(searchResults(s, "SWEEP")), ["task:i1"]);
    task.descriptionMarkdown = "Mind the Gutter";
    assert.deepEqual(keys(searchResults(s, "gutter")), ["task:i1"]);
  });

  it("copes with a state that has loaded nothing", () => {
    assert.deepEqual(searchResults({ boards: [], loadedBoards: new Set(), itemsByBoard: new Map() }, "x"), []);
    assert.deepEqual(searchResults(undefined, "x"), []);
  });
});

describe("the results pop-up", () => {
  const rect = { top: 20, bottom: 56.4, left: 100.6, width: 260 };

  it("is nothing for a blank query", () => {
    assert.equal(renderSearchResults([], { query: " ", rect }), "");
  });

  it("sits under the box, at least 320 pixels wide", () => {
    const html = renderSearchResults([], { query: "x", rect });
    const [pop] = find(html, { cls: "search-pop" });
    assert.equal(pop.attrs.get("role"), "listbox");
    assert.equal(pop.attrs.get("style"), "top:62px;left:101px;width:320px");
    const wider = find(renderSearchResults([], { query: "x", rect: { ...rect, width: 480.2 } }), { cls: "search-pop" })[0];
    assert.match(wider.attrs.get("style"), /width:480px/);
    assert.equal(text(html), "Nothing found");
    // The list still holds an option, as a listbox must, and not one the arrows can pick.
    assert.ok(has(html, { cls: "sr-none", attrs: { role: "option", "aria-disabled": "true" } }));
    assert.ok(!has(html, { cls: "sr-row" }));
  });

  it("draws boards and tasks, the first ready for Enter", () => {
    const results = searchResults(state(), "roof");
    const html = renderSearchResults(results, { query: "roof", rect, iconSrc: (url) => url });
    const rows = find(html, { cls: "sr-row" });
    assert.equal(rows.length, 5);
    assert.deepEqual(rows.map((row) => row.classes.includes("is-first")), [true, false, false, false, false]);
    assert.deepEqual(rows.map((row) => row.attrs.get("data-action")), ["open-board", "open-board", "open-task", "open-task", "open-task"]);
    assert.equal(rows[2].attrs.get("data-board"), "b2");
    assert.equal(rows[2].attrs.get("data-item"), "i3");
    assert.match(text(html), /^Roof repairs Board Old roof Board Order roof tiles Roof repairs Fix the ROOF gutter Garden/);
    assert.ok(has(html, { attrs: { "data-icon": "folder" } }));
    assert.ok(has(html, { cls: "ticon-line" }), "a task with an icon shows it");
    assert.ok(has(html, { cls: "sym", attrs: { "data-status": "todo" } }), "a task without one shows its status");
  });

  it("is a listbox of options with ids the search box can point at, out of the Tab order", () => {
    const results = searchResults(state(), "roof");
    const html = renderSearchResults(results, { query: "roof", rect });
    const [pop] = find(html, { cls: "search-pop" });
    assert.equal(pop.attrs.get("id"), "search-pop");
    const rows = find(html, { cls: "sr-row" });
    assert.deepEqual(rows.map((row) => row.attrs.get("id")), ["sr-0", "sr-1", "sr-2", "sr-3", "sr-4"]);
    for (const row of rows) {
      assert.equal(row.attrs.get("role"), "option");
      assert.equal(row.attrs.get("aria-selected"), "false", "no option is picked until the arrows pick one");
      assert.equal(row.attrs.get("tabindex"), "-1");
    }
    assert.equal(count(renderSearchResults(results, { query: "roof", rect }), { attrs: { id: "sr-0" } }), 1);
  });

  it("names on each row what the result opens, as Enter opens it", () => {
    const results = searchResults(state(), "roof");
    const rows = find(renderSearchResults(results, { query: "roof", rect }), { cls: "sr-row" });
    const fromRows = rows.map((row) => ({
      action: row.attrs.get("data-action"), board: row.attrs.get("data-board"), item: row.attrs.get("data-item") ?? null,
    }));
    assert.deepEqual(fromRows, results.map(resultTarget));
    assert.deepEqual(fromRows[0], { action: "open-board", board: "b2", item: null });
    assert.deepEqual(fromRows[4], { action: "open-task", board: "b1", item: "i2" });
  });

  it("keys its rows by place, so a key that changes some results rewrites only those rows", () => {
    const pop = (query) => splitKeyed(renderSearchResults(searchResults(state(), query), { query, rect }));
    const cases = [
      // "roof" and "roo" find the same five: nothing to write.
      { from: "roof", to: "roo", changed: [] },
      // The same number of results in another order: each row whose result moved.
      { from: "roof tiles", to: "gutter", changed: [0] },
      // Five results against one: the pop-up is written whole.
      { from: "roof", to: "gutter", changed: null },
      { from: "roof", to: "nothing like it", changed: null },
    ];
    for (const c of cases) assert.deepEqual(changedParts(pop(c.from), pop(c.to)), c.changed, `${c.from} -> ${c.to}`);
    assert.deepEqual(pop("roof").keys, ["sr:0", "sr:1", "sr:2", "sr:3", "sr:4"]);
    assert.deepEqual(pop("nothing like it").keys, ["sr:none"]);
  });

  it("a task whose record lacks its board id takes the board it was found on", () => {
    const found = { type: "task", item: { itemId: 7, titleMarkdown: "x" }, board: { boardId: 3, title: "B" } };
    assert.deepEqual(resultTarget(found), { action: "open-task", board: "3", item: "7" });
  });

  for (const nasty of NASTY) {
    it(`escapes ${nasty}`, () => {
      const nastyState = {
        boards: [{ boardId: nasty, title: `x ${nasty}` }],
        loadedBoards: new Set([nasty]),
        itemsByBoard: new Map([[nasty, [item(nasty, nasty, `x ${nasty}`, { icon: { kind: "image", url: nasty } })]]]),
      };
      const html = renderSearchResults(searchResults(nastyState, "x"), { query: nasty, rect });
      assertInert(html, [`x ${nasty}`]);
    });
  }
});
