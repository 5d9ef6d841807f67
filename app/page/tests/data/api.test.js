import { test } from "node:test";
import assert from "node:assert/strict";
import { paths, browserApiUrl, withBoardId, accountIdOf, listOf, FEATURE_NAMES } from "../../data/api.js";

test("paths end with a slash before the query and encode ids", () => {
  const cases = [
    [paths.session(), "pellam/session/"],
    [paths.boardList(), "pellam/boards/?includeArchived=1"],
    [paths.board("b1"), "pellam/boards/b1/"],
    [paths.boardArchive("b1"), "pellam/boards/b1/archive/"],
    [paths.boardRestore("b1"), "pellam/boards/b1/restore/"],
    [paths.categoryOrder("b1"), "pellam/boards/b1/categories/order/"],
    [paths.people("b1"), "pellam/boards/b1/people/"],
    [paths.boardActivity("b1"), "pellam/boards/b1/activity/?limit=100"],
    [paths.report("b1", 8), "pellam/boards/b1/report/?weeks=8"],
    [paths.category("c1"), "pellam/categories/c1/"],
    [paths.category("c1", { moveTo: "c 2" }), "pellam/categories/c1/?moveTo=c%202"],
    [paths.items("b&1"), "pellam/items/?boardId=b%261"],
    [paths.items("b1", { includeArchived: true }), "pellam/items/?boardId=b1&includeArchived=1"],
    [paths.item("i1"), "pellam/items/i1/"],
    [paths.itemMove("i1"), "pellam/items/i1/move/"],
    [paths.itemLink("i1"), "pellam/items/i1/link-evrin-list/"],
    [paths.itemUnlink("i1"), "pellam/items/i1/unlink-evrin-list/"],
    [paths.itemActivity("i1"), "pellam/items/i1/activity/"],
    [paths.evrinList(), "pellam/items/evrin-list/"],
    [paths.icon("x1"), "pellam/icons/x1/"],
    [paths.iconData("x1"), "pellam/icons/x1/?encoding=base64"],
    [paths.settings(), "pellam/settings/"],
    // An id can never climb out of its route.
    [paths.item("../boards"), "pellam/items/..%2Fboards/"],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
  assert.equal(browserApiUrl(paths.session()), "/api/pellam/session/");
  assert.equal(FEATURE_NAMES.length, 7);
});

test("withBoardId adds the asked board but keeps the server's value", () => {
  const items = withBoardId([{ itemId: "a" }, { itemId: "b", boardId: "other" }], "b1");
  assert.deepEqual(items.map((item) => item.boardId), ["b1", "other"]);
  assert.deepEqual(withBoardId(null, "b1"), []);
});

test("accountIdOf and listOf", () => {
  assert.equal(accountIdOf({ accountId: "a1", id: "x" }), "a1");
  assert.equal(accountIdOf({ id: 7 }), 7);
  assert.equal(accountIdOf({ accountId: "" }), null);
  assert.equal(accountIdOf(null), null);
  assert.deepEqual(listOf([1], "people"), [1]);
  assert.deepEqual(listOf({ people: [2] }, "people"), [2]);
  assert.deepEqual(listOf({ detail: "x" }, "people"), []);
});

test("withBoardId adds the board in place and gives the same list back for the same answer", () => {
  const answer = [{ itemId: "a" }, { itemId: "b" }];
  const items = withBoardId(answer, "b1");
  assert.notEqual(items, answer);
  assert.equal(items[0], answer[0]);
  assert.equal(answer[1].boardId, "b1");
  assert.equal(withBoardId(answer, "b1"), items);
  // A fresh answer with the same items is a new list.
  assert.notEqual(withBoardId(structuredClone(answer), "b1"), items);
});

test("withBoardId copies only the items that cannot take the member", () => {
  const frozen = Object.freeze({ itemId: "f" });
  const sealed = Object.seal({ itemId: "s" });
  const open = { itemId: "o" };
  const items = withBoardId([frozen, sealed, open, null, "odd"], "b2");
  assert.deepEqual(items.slice(0, 3).map((item) => item.boardId), ["b2", "b2", "b2"]);
  assert.equal(frozen.boardId, undefined);
  assert.equal(sealed.boardId, undefined);
  assert.notEqual(items[0], frozen);
  assert.equal(items[2], open);
  assert.deepEqual(items.slice(3), [null, "odd"]);
});
