import { test } from "node:test";
import assert from "node:assert/strict";
import {
  canBeParent, hasSubtasks, canLink, subtaskBlock, parentOptions, descendantCount, linkedBelow,
  moveTargets, canManage,
} from "../../model/rules.js";

const task = (itemId, extra = {}) => ({ itemId, kind: "task", status: "todo", parentId: null, categoryId: "c1", ...extra });

test("canBeParent, canLink and subtaskBlock", () => {
  const items = [task("p"), task("s", { parentId: "p" }), { itemId: "n", kind: "note", parentId: "p", categoryId: "c1" }];
  const cases = [
    // item, canBeParent, canLink, subtaskBlock
    [task("a"), true, true, ""],
    [task("a", { evrinListLinked: true }), false, false, "Unlink the EvrinList item to add subtasks."],
    [task("a", { status: "done" }), false, true, "Reopen this task to add a subtask."],
    [task("a", { status: "failed" }), true, true, ""],
    [{ itemId: "n", kind: "note", evrinListLinked: true }, false, false, "Notes cannot have subtasks."],
    [items[0], true, false, ""],
  ];
  for (const [item, parent, link, block] of cases) {
    assert.equal(canBeParent(item), parent, item.itemId);
    assert.equal(canLink(item, items), link, item.itemId);
    assert.equal(subtaskBlock(item), block, item.itemId);
  }
  // A note below a task does not make it a parent of subtasks.
  assert.equal(hasSubtasks(task("q"), [{ itemId: "n", kind: "note", parentId: "q" }]), false);
});

test("parentOptions walks the category's tree", () => {
  const items = [
    task("a", { status: "done" }),
    task("a1", { parentId: "a" }),
    task("a1x", { parentId: "a1", evrinListLinked: true }),
    task("b"),
    task("o", { categoryId: "c2" }),
    task("o1", { parentId: "o" }), // parent in another category: not reached
    task("lost", { parentId: "gone" }),
    { itemId: "n", kind: "note", categoryId: "c1", parentId: null },
  ];
  assert.deepEqual(parentOptions(items, "c1").map(({ item, depth }) => [item.itemId, depth]),
    [["a1", 1], ["b", 0]]);
  assert.deepEqual(parentOptions(items, "c9"), []);
});

test("descendantCount and linkedBelow", () => {
  const items = [task("a"), task("b", { parentId: "a" }), task("c", { parentId: "b", evrinListLinked: true }), task("d")];
  assert.equal(descendantCount(items, "a"), 2);
  assert.equal(descendantCount(items, "d"), 0);
  assert.equal(linkedBelow(items, "a"), true);
  assert.equal(linkedBelow(items, "c"), true);
  assert.equal(linkedBelow(items, "d"), false);
});

test("moveTargets leaves archived boards out", () => {
  const boards = [{ boardId: "a" }, { boardId: "b", archivedAt: "2026-01-01" }, { boardId: "c", archivedAt: null }];
  assert.deepEqual(moveTargets(boards).map((board) => board.boardId), ["a", "c"]);
});

test("canManage", () => {
  const mine = { creator: { accountId: 7 } };
  const cases = [
    [mine, { accountId: "8" }, { memberRole: "moderator" }, true],
    [mine, { accountId: "" }, {}, true],
    [mine, null, null, true],
    [{ creator: null }, { accountId: "8" }, {}, true],
    [{}, { accountId: "8" }, {}, true],
    [mine, { accountId: "8" }, { memberRole: "member" }, false],
    [mine, { accountId: "7" }, {}, true],
    [mine, { id: "7" }, {}, true],
  ];
  for (const [item, account, board, expected] of cases) {
    assert.equal(canManage(item, account, board), expected, JSON.stringify([item, account, board]));
  }
});

test("parentOptions and descendantCount over a 10,000-deep chain", () => {
  const depth = 10000;
  const chain = Array.from({ length: depth }, (_, i) => task(`t${i}`, { parentId: i ? `t${i - 1}` : null }));
  const options = parentOptions(chain, "c1");
  assert.equal(options.length, depth);
  assert.deepEqual([options[0].depth, options[depth - 1].depth], [0, depth - 1]);
  assert.equal(options[depth - 1].item.itemId, `t${depth - 1}`);
  assert.equal(descendantCount(chain, "t0"), depth - 1);
});
