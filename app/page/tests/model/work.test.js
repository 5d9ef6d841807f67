import { test } from "node:test";
import assert from "node:assert/strict";
import { progressOf, buildTrees, workModel, hiddenByFilter, representatives } from "../../model/work.js";

const NOW = new Date("2026-10-28T12:00:00Z");
const item = (itemId, extra = {}) => ({
  itemId, kind: "task", status: "todo", parentId: null, categoryId: "c1", updatedAt: NOW.toISOString(), ...extra,
});
const note = (itemId, extra = {}) => item(itemId, { kind: "note", ...extra });

test("progressOf prefers the server's rolled-up figure, null included", () => {
  const cases = [
    [{ effectiveProgressPercent: null, percentComplete: 100 }, null],
    [{ percentComplete: 62.4 }, 62],
    [{ percentComplete: 62.5 }, 63],
    [{ percentComplete: null }, null],
    [{}, null],
    [{ effectiveProgressPercent: 33.3, percentComplete: 90 }, 33],
    [{ effectiveProgressPercent: 0 }, 0],
    [null, null],
  ];
  for (const [value, expected] of cases) assert.equal(progressOf(value), expected, JSON.stringify(value));
});

// Renders trees as compact text: "id[child,child]".
const shape = (nodes) => nodes.map((node) =>
  node.children.length ? `${node.item.itemId}[${shape(node.children)}]` : node.item.itemId).join(",");

test("buildTrees orders open, paused, finished and groups roots by category", () => {
  const items = [
    item("d", { status: "done" }),
    item("p", { status: "paused" }),
    item("a"),
    item("a-done", { parentId: "a", status: "done" }),
    item("a-open", { parentId: "a" }),
    item("x", { categoryId: "c2" }),
    item("lost", { parentId: "gone" }),
  ];
  const trees = buildTrees(items);
  assert.equal(shape(trees.get("c1")), "a[a-open,a-done],lost,p,d");
  assert.equal(shape(trees.get("c2")), "x");
  assert.equal(trees.get("c1")[0].children[0].depth, 1);
});

test("Hide completed prunes closed branches but keeps context", () => {
  const items = [
    item("done-pair", { status: "done" }),
    item("done-pair-child", { parentId: "done-pair", status: "cancelled" }),
    item("done-open", { status: "done" }),
    item("done-open-a", { parentId: "done-open", status: "skipped" }),
    item("done-open-b", { parentId: "done-open" }),
    item("done-note", { status: "done" }),
    note("done-note-n", { parentId: "done-note" }),
    item("failed", { status: "failed" }),
    item("open"),
    item("open-done", { parentId: "open", status: "abandoned" }),
  ];
  const shown = buildTrees(items, { showCompleted: false });
  assert.equal(shape(shown.get("c1")), "failed,open,done-open[done-open-b],done-note[done-note-n]");
  const cases = [
    ["done-pair", true], ["done-pair-child", true], ["done-open", false], ["done-open-a", true],
    ["done-open-b", false], ["done-note", false], ["failed", false], ["open-done", true], ["unknown", false],
  ];
  for (const [id, hidden] of cases) assert.equal(hiddenByFilter(items, id), hidden, id);
});

test("workModel counts tasks per category with and without Hide completed", () => {
  const categories = [{ categoryId: "c1" }, { categoryId: "notes" }, { categoryId: "void" }];
  const items = [
    item("t1", { status: "done" }),
    item("t1a", { parentId: "t1", status: "done" }),
    item("t2"),
    item("t2a", { parentId: "t2", status: "done" }),
    item("t2b", { parentId: "t2", status: "blocked" }),
    note("n1"),
    note("n2", { categoryId: "notes" }),
    item("orphan-category", { categoryId: "elsewhere" }),
  ];
  const all = workModel(categories, items, { now: NOW });
  assert.deepEqual(all.groups.map((g) => [g.taskCount, g.hiddenCount, g.empty, g.roots.length]),
    [[2, 0, false, 3], [0, 0, false, 1], [0, 0, true, 0]]);
  assert.equal(all.total, 6);
  assert.equal(all.hidden, 0);
  assert.deepEqual(all.attention.map((entry) => entry.item.itemId), ["t2b"]);

  const hiding = workModel(categories, items, { now: NOW, showCompleted: false });
  assert.deepEqual(hiding.groups.map((g) => [g.taskCount, g.hiddenCount, shape(g.roots)]),
    [[1, 3, "t2[t2b],n1"], [0, 0, "n2"], [0, 0, ""]]);
  assert.equal(hiding.hidden, 3);
  assert.equal(hiding.total, 6);
});

test("representatives takes the first of each kind", () => {
  const entries = [{ kind: "stale", n: 1 }, { kind: "blocked", n: 2 }, { kind: "stale", n: 3 }, { kind: "blocked", n: 4 }];
  assert.deepEqual(representatives(entries).map((entry) => entry.n), [2, 1]);
  assert.deepEqual(representatives([]), []);
});

// The server accepts subtasks of any depth; the trees must not be walked by recursion.
test("a 10,000-deep chain of subtasks builds, prunes and counts", () => {
  const depth = 10000;
  const chain = Array.from({ length: depth }, (_, i) =>
    item(`t${i}`, { parentId: i ? `t${i - 1}` : null, status: i === depth - 1 ? "todo" : "done" }));
  for (const showCompleted of [true, false]) {
    const model = workModel([{ categoryId: "c1" }], chain, { now: NOW, showCompleted });
    let node = model.groups[0].roots[0];
    let levels = 1;
    while (node.children.length) {
      node = node.children[0];
      levels += 1;
    }
    // The open leaf keeps every finished ancestor in view as its context.
    assert.equal(levels, depth, `showCompleted ${showCompleted}`);
    assert.equal(node.item.itemId, `t${depth - 1}`);
    assert.equal(node.depth, depth - 1);
    assert.equal(model.hidden, 0);
    assert.equal(model.total, depth);
  }
  assert.equal(hiddenByFilter(chain, `t${depth - 1}`), false);

  // With the leaf finished too, the whole chain is hidden and counted as hidden.
  const allDone = chain.map((entry) => ({ ...entry, status: "done" }));
  const hiding = workModel([{ categoryId: "c1" }], allDone, { now: NOW, showCompleted: false });
  assert.equal(hiding.groups[0].roots.length, 0);
  assert.equal(hiding.hidden, depth);
  assert.equal(hiddenByFilter(allDone, `t${depth - 1}`), true);
});
