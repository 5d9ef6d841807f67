import { test, describe } from "node:test";
import assert from "node:assert/strict";

import { createItemActions, conflictFields, REORDER_MISSING, REORDER_CONFLICT } from "../../data/items.js";
import { createFeatures } from "../../data/features.js";
import { createStore, categoriesOf } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";

const HTML_404 = () => new TransportError("That could not be found. It may have been removed.", {
  status: 404, data: { detail: "<!doctype html><title>Not Found</title>" },
});

// A transport that records every request and answers from a table of path-and-method handlers.
function fakeTransport(answers = {}) {
  const calls = [];
  async function request(path, options = {}) {
    const method = (options.method || "GET").toUpperCase();
    calls.push({ path, method, body: options.body });
    const handler = answers[`${method} ${path}`];
    if (handler === undefined) return null;
    if (handler instanceof Error) throw handler;
    return typeof handler === "function" ? handler(options.body) : handler;
  }
  return { calls, request, read: (path) => request(path, { conditional: true }) };
}

function fakeSync(store) {
  const sync = { loads: 0, refreshed: [], ahead: 0 };
  sync.load = async () => { sync.loads += 1; };
  sync.changedAhead = () => { sync.ahead += 1; };
  sync.refreshBoard = async (boardId) => { sync.refreshed.push(boardId); };
  sync.report = () => {};
  return sync;
}

function item(itemId, extra = {}) {
  return {
    itemId, boardId: "b1", categoryId: "c1", kind: "task", titleMarkdown: itemId, status: "todo",
    fieldVersions: { title: 1, state: 4, flag: 1, dueDate: 2 }, ...extra,
  };
}

function setup(answers = {}) {
  const store = createStore();
  store.state.boards = [
    { boardId: "b1", title: "Launch" },
    { boardId: "cur", title: "Current" },
    { boardId: "arch", title: "Old", archivedAt: "2026-01-01T00:00:00Z" },
  ];
  store.state.categories = [
    { categoryId: "c1", boardId: "b1", name: "Doing", position: 0 },
    { categoryId: "c2", boardId: "b1", name: "Done", position: 1 },
    { categoryId: "c3", boardId: "b1", name: "Later", position: 2 },
    { categoryId: "x1", boardId: "b2", name: "Review", position: 0 },
  ];
  store.state.itemsByBoard = new Map([["b1", [item("i1"), item("i2")]], ["b2", [item("j1", { boardId: "b2" })]]]);
  const transport = fakeTransport(answers);
  const sync = fakeSync(store);
  const toasts = [];
  store.subscribe("toast", (state) => toasts.push(state.toast.text));
  const actions = createItemActions({ transport, store, sync, features: createFeatures(store), now: () => 1234 });
  return { store, transport, sync, actions, toasts };
}

const conflict = (groups) => new TransportError("That changed elsewhere. Reload and try again.", {
  status: 409, data: { error: { code: "fieldConflict", detail: "Changed elsewhere.", conflictingGroups: groups } },
});

describe("patchItem", () => {
  test("sends the changes with the item's versions and puts the answer in the store", async () => {
    const { actions, transport, store } = setup({
      "PATCH pellam/items/i2/": { item: { ...item("i2"), titleMarkdown: "Renamed", boardId: undefined } },
    });
    const before = store.state.itemsByBoard;
    const result = await actions.patchItem(item("i2"), { titleMarkdown: "Renamed" });
    assert.deepEqual(transport.calls[0].body, {
      expectedVersions: { title: 1, state: 4, flag: 1, dueDate: 2 },
      changes: { titleMarkdown: "Renamed" },
    });
    assert.equal(result.item.titleMarkdown, "Renamed");
    assert.equal(result.item.boardId, "b1");
    assert.notEqual(store.state.itemsByBoard, before, "a new map, so views see the change");
    assert.deepEqual(store.state.itemsByBoard.get("b1").map((entry) => entry.titleMarkdown), ["i1", "Renamed"]);
  });

  test("given versions win over the item's own", async () => {
    const { actions, transport } = setup({ "PATCH pellam/items/i1/": { item: item("i1") } });
    await actions.patchItem(item("i1"), { flagged: true }, { versions: { flag: 0 } });
    assert.deepEqual(transport.calls[0].body.expectedVersions, { flag: 0 });
  });

  const linked = [
    { name: "a linked task whose status changed", saved: { evrinListLinked: true }, changes: { status: "done" }, expected: true },
    { name: "a linked task whose title changed", saved: { evrinListLinked: true }, changes: { titleMarkdown: "x" }, expected: false },
    { name: "an unlinked task whose status changed", saved: {}, changes: { status: "done" }, expected: false },
  ];
  for (const row of linked) {
    test(`linkedSaved for ${row.name}`, async () => {
      const { actions } = setup({ "PATCH pellam/items/i1/": { item: item("i1", row.saved) } });
      const result = await actions.patchItem(item("i1"), row.changes);
      assert.equal(result.linkedSaved, row.expected);
    });
  }

  test("a conflict re-reads the board and names the stale fields", async () => {
    const { actions, sync } = setup({ "PATCH pellam/items/i1/": conflict(["title"]) });
    const result = await actions.patchItem(item("i1"), { titleMarkdown: "x", flagged: true });
    assert.deepEqual(result, { conflict: { fields: ["Title"], groups: ["title"] } });
    assert.deepEqual(sync.refreshed, ["b1"]);
  });

  test("any other failure rejects with the transport's error", async () => {
    const refused = new TransportError("You do not have permission to do that.", { status: 403 });
    const { actions, sync } = setup({ "PATCH pellam/items/i1/": refused });
    await assert.rejects(actions.patchItem(item("i1"), { flagged: true }), refused);
    assert.deepEqual(sync.refreshed, []);
  });

  test("ticking a done task reopens it; ticking any other finishes it", async () => {
    const { actions, transport } = setup({ "PATCH pellam/items/i1/": { item: item("i1") } });
    await actions.toggleComplete(item("i1", { status: "done", percentComplete: 100 }));
    await actions.toggleComplete(item("i1", { status: "blocked" }));
    assert.deepEqual(transport.calls.map((call) => call.body.changes), [
      { status: "todo", percentComplete: null },
      { status: "done" },
    ]);
  });
});

describe("conflictFields", () => {
  const rows = [
    { changes: { titleMarkdown: "a", flagged: true }, groups: ["title"], fields: ["Title"] },
    { changes: { titleMarkdown: "a", flagged: true }, groups: ["dueDate"], fields: ["This task"] },
    { changes: { status: "done", percentComplete: 5, flagged: true }, groups: ["flag", "state"], fields: ["Status", "Percent complete", "Flag"] },
    // Both icon fields carry one label, named once.
    { changes: { iconId: "a", iconName: null }, groups: ["icon"], fields: ["Icon"] },
    { changes: { dueAt: null }, groups: [], fields: ["This task"] },
  ];
  for (const row of rows) {
    test(`${Object.keys(row.changes).join("+")} against ${row.groups.join("+") || "no groups"}`, () => {
      assert.deepEqual(conflictFields(row.changes, row.groups), row.fields);
    });
  }
});

describe("tasks", () => {
  test("a task from the list application sends an empty title and the id as a number", async () => {
    const { actions, transport, sync } = setup({ "POST pellam/items/": { itemId: "n1" } });
    const answer = await actions.createItem({ boardId: "b1", categoryId: "c1", parentId: "", title: "ignored", evrinListTodoId: "42" });
    assert.deepEqual(transport.calls[0].body, {
      boardId: "b1", categoryId: "c1", parentId: null, titleMarkdown: "", evrinListTodoId: 42,
    });
    assert.deepEqual(answer, { itemId: "n1" });
    assert.deepEqual(sync.refreshed, ["b1"]);
  });

  test("a plain task sends its trimmed title and the icon only when one was chosen", async () => {
    const { actions, transport } = setup();
    await actions.createItem({ boardId: "b1", categoryId: "c1", parentId: "p1", title: "  Ship it ", iconName: "rocket" });
    assert.deepEqual(transport.calls[0].body, {
      boardId: "b1", categoryId: "c1", parentId: "p1", titleMarkdown: "Ship it", iconName: "rocket",
    });
  });

  test("moving within the board refreshes it once; to another board, both", async () => {
    const { actions, sync, transport } = setup();
    await actions.moveItem(item("i1"), { boardId: "b1", categoryId: "c2" });
    assert.deepEqual(sync.refreshed, ["b1"]);
    await actions.moveItem(item("i1"), { boardId: "b2", categoryId: "x1" });
    assert.deepEqual(sync.refreshed, ["b1", "b1", "b2"]);
    assert.deepEqual(transport.calls.at(-1), { path: "pellam/items/i1/move/", method: "POST", body: { boardId: "b2", categoryId: "x1" } });
  });

  test("dropping on the task's own category sends nothing", async () => {
    const { actions, transport } = setup();
    assert.equal(await actions.dropOnCategory(item("i1"), "c1"), false);
    assert.equal(transport.calls.length, 0);
    assert.equal(await actions.dropOnCategory(item("i1"), "c3"), true);
    assert.deepEqual(transport.calls[0].body, { boardId: "b1", categoryId: "c3" });
  });

  test("removing, linking and unlinking refresh the task's board", async () => {
    const { actions, transport, sync } = setup();
    await actions.removeItem(item("i1"));
    await actions.linkEvrinList(item("i1"), "7");
    await actions.unlinkEvrinList(item("i1"));
    assert.deepEqual(transport.calls.map((call) => `${call.method} ${call.path}`), [
      "DELETE pellam/items/i1/",
      "POST pellam/items/i1/link-evrin-list/",
      "POST pellam/items/i1/unlink-evrin-list/",
    ]);
    assert.deepEqual(transport.calls[1].body, { todoId: 7 });
    assert.deepEqual(sync.refreshed, ["b1", "b1", "b1"]);
  });

  test("a task's activity is its events, or null on a server without the route", async () => {
    const { actions, store } = setup({ "GET pellam/items/i1/activity/": { events: [{ action: "created" }] } });
    assert.deepEqual(await actions.itemActivity("i1"), [{ action: "created" }]);
    assert.deepEqual(await actions.itemActivity("i2"), []);
    const older = setup({ "GET pellam/items/i1/activity/": HTML_404() });
    assert.equal(await older.actions.itemActivity("i1"), null);
    assert.ok(older.store.state.missing.has("activity"));
    assert.ok(!store.state.missing.has("activity"));
  });

  test("the export reads archived items too, and anything but a list is empty", async () => {
    const { actions, transport } = setup({ "GET pellam/items/?boardId=b%201&includeArchived=1": { detail: "odd" } });
    assert.deepEqual(await actions.boardExportItems("b 1"), []);
    assert.equal(transport.calls[0].path, "pellam/items/?boardId=b%201&includeArchived=1");
  });
});

describe("categories", () => {
  const names = [
    { name: "renaming a category to itself in another case is allowed", action: "rename", id: "c1", to: " DOING ", refused: false },
    { name: "renaming to another category's name in any case is refused", action: "rename", id: "c1", to: "done", refused: "Done" },
    { name: "a new category with an existing name is refused", action: "create", to: "  later", refused: "Later" },
    { name: "a name used on another board is fine", action: "create", to: "Review", refused: false },
  ];
  for (const row of names) {
    test(row.name, async () => {
      const { actions, transport, sync } = setup({ "PATCH pellam/categories/c1/": {} });
      const run = row.action === "rename"
        ? () => actions.renameCategory({ categoryId: row.id, name: row.to })
        : () => actions.createCategory({ boardId: "b1", name: row.to });
      if (row.refused) {
        await assert.rejects(run(), (error) => {
          assert.equal(error.status, 400);
          assert.equal(error.message, `This board already has a category named \u201c${row.refused}\u201d.`);
          return true;
        });
        assert.equal(transport.calls.length, 0);
        assert.equal(sync.loads, 0);
      } else {
        await run();
        assert.equal(transport.calls[0].body.name, row.to.trim());
        assert.equal(sync.loads, 1);
      }
    });
  }

  test("a rename shows the server's name at once, its place untouched", async () => {
    const { actions, store } = setup({ "PATCH pellam/categories/c2/": { name: "Finished" } });
    let seen = null;
    store.subscribe("data", (state) => { seen = seen || categoriesOf(state, "b1").map((category) => category.name); });
    await actions.renameCategory({ categoryId: "c2", name: "finished " });
    assert.deepEqual(seen, ["Doing", "Finished", "Later"]);
  });

  describe("reorder", () => {
    const order = ["c3", "c1", "c2"];
    const shown = (store) => categoriesOf(store.state, "b1").map((category) => category.categoryId);

    test("the new order shows at once and stays when the server takes it", async () => {
      const { actions, store, sync, transport } = setup();
      let during = null;
      store.subscribe("data", () => { during = during || shown(store); });
      assert.equal(await actions.reorderCategories("b1", order), true);
      assert.deepEqual(during, order);
      assert.deepEqual(transport.calls[0], { path: "pellam/boards/b1/categories/order/", method: "POST", body: { categoryIds: order } });
      assert.deepEqual(shown(store), order);
      assert.equal(sync.loads, 1);
      // Other boards' categories are left as they were.
      assert.equal(store.state.categories.find((category) => category.categoryId === "x1").position, 0);
    });

    const failures = [
      { name: "a server without the route", error: HTML_404(), toast: REORDER_MISSING, loads: 0, missing: true },
      { name: "someone else's change (409)", error: new TransportError("That changed elsewhere. Reload and try again.", { status: 409 }), toast: REORDER_CONFLICT, loads: 1 },
      { name: "another failure", error: new TransportError("You do not have permission to do that.", { status: 403 }), toast: "The order was not changed. You do not have permission to do that.", loads: 0 },
      { name: "a failure without words", error: Object.assign(new Error(""), { status: 500 }), toast: "The order was not changed. Try again.", loads: 0 },
    ];
    for (const row of failures) {
      test(`${row.name} puts the old order back and says so`, async () => {
        const { actions, store, sync, toasts } = setup({ "POST pellam/boards/b1/categories/order/": row.error });
        assert.equal(await actions.reorderCategories("b1", order), false);
        assert.deepEqual(shown(store), ["c1", "c2", "c3"]);
        assert.deepEqual(toasts, [row.toast]);
        assert.equal(store.state.toast.at, 1234);
        assert.equal(sync.loads, row.loads);
        assert.equal(store.state.missing.has("categoryOrder"), Boolean(row.missing));
      });
    }
  });

  test("orders made in quick succession go out one at a time, in the order they were made", async () => {
    const answers = [];
    const { actions, transport, sync } = setup({
      "POST pellam/boards/b1/categories/order/": () => new Promise((resolve) => answers.push(resolve)),
    });
    const first = actions.reorderCategories("b1", ["c2", "c1", "c3"]);
    const second = actions.reorderCategories("b1", ["c2", "c3", "c1"]);
    await new Promise((done) => setImmediate(done));
    assert.equal(transport.calls.length, 1, "the second waits for the first's answer");
    assert.equal(sync.ahead, 2, "each order is marked as shown ahead of the server");
    answers.shift()({});
    await first;
    await new Promise((done) => setImmediate(done));
    assert.deepEqual(transport.calls.map((call) => call.body.categoryIds), [["c2", "c1", "c3"], ["c2", "c3", "c1"]]);
    answers.shift()({});
    assert.equal(await second, true);
  });

  test("a refused order does not stop the next one going out", async () => {
    let calls = 0;
    const { actions, transport } = setup({
      "POST pellam/boards/b1/categories/order/": () => {
        calls += 1;
        return calls === 1 ? Promise.reject(new TransportError("You do not have permission to do that.", { status: 403 })) : {};
      },
    });
    const [first, second] = await Promise.all([
      actions.reorderCategories("b1", ["c2", "c1", "c3"]),
      actions.reorderCategories("b1", ["c3", "c1", "c2"]),
    ]);
    assert.deepEqual([first, second], [false, true]);
    assert.equal(transport.calls.length, 2);
  });

  test("a refused reorder leaves alone what a read brought in while it was out", async () => {
    let refuse;
    const { actions, store, toasts } = setup({
      "POST pellam/boards/b1/categories/order/": () => new Promise((resolve, reject) => { refuse = reject; }),
    });
    const pending = actions.reorderCategories("b1", ["c3", "c1", "c2"]);
    // A poll finishes first: the server's categories, one of them new.
    const fromServer = [
      { categoryId: "c1", boardId: "b1", name: "Doing", position: 0 },
      { categoryId: "c2", boardId: "b1", name: "Done", position: 1 },
      { categoryId: "c3", boardId: "b1", name: "Later", position: 2 },
      { categoryId: "c4", boardId: "b1", name: "Someday", position: 3 },
    ];
    store.set("data", { categories: fromServer });
    await new Promise((done) => setImmediate(done));
    refuse(new TransportError("You do not have permission to do that.", { status: 403 }));
    assert.equal(await pending, false);
    assert.equal(store.state.categories, fromServer);
    assert.deepEqual(toasts, ["The order was not changed. You do not have permission to do that."]);
  });

  test("a delete sends moveTo as a query and resolves to the answer, or an empty record", async () => {
    const { actions, transport, sync } = setup({ "DELETE pellam/categories/c1/?moveTo=c%2F2": { deletedCategoryId: "c1", movedItems: 3 } });
    assert.deepEqual(await actions.deleteCategory({ categoryId: "c1", moveTo: "c/2" }), { deletedCategoryId: "c1", movedItems: 3 });
    assert.deepEqual(await actions.deleteCategory({ categoryId: "c3" }), {});
    assert.equal(transport.calls[1].path, "pellam/categories/c3/");
    assert.equal(sync.loads, 2);
  });

  test("a category that holds work is refused as the server says", async () => {
    const notEmpty = new TransportError("This category still holds work.", {
      status: 409, data: { error: { code: "categoryNotEmpty", taskCount: 2, noteCount: 1 } },
    });
    const { actions, sync } = setup({ "DELETE pellam/categories/c1/": notEmpty });
    await assert.rejects(actions.deleteCategory({ categoryId: "c1" }), notEmpty);
    assert.equal(sync.loads, 0);
  });

  test("a server without the delete route says the feature is not there yet", async () => {
    const { actions, store } = setup({ "DELETE pellam/categories/c1/": HTML_404() });
    await assert.rejects(actions.deleteCategory({ categoryId: "c1" }), (error) => {
      assert.equal(error.message, "Deleting a category is not available on this server yet.");
      assert.equal(error.status, 404);
      assert.equal(error.missing, true);
      return true;
    });
    assert.ok(store.state.missing.has("categoryDelete"));
  });
});

describe("boards", () => {
  const renames = [
    { board: "b1", title: "  ", refused: "Give the board a name" },
    { board: "cur", title: "Home", refused: "The Current board keeps its name. Make another board for other work." },
    { board: "arch", title: "current", refused: "Current is the name of each account's default board, so no other board can take it." },
    { board: "arch", title: "New", refused: "This board is archived. Restore it to rename it." },
    { board: "b1", title: "  Launch 2 ", refused: null },
  ];
  for (const row of renames) {
    test(`renaming ${row.board} to "${row.title}"`, async () => {
      const { actions, transport, sync } = setup({ [`PATCH pellam/boards/${row.board}/`]: { boardId: row.board } });
      if (row.refused) {
        await assert.rejects(actions.renameBoard({ boardId: row.board, title: row.title }), (error) => {
          assert.equal(error.message, row.refused);
          assert.equal(error.status, 400);
          return true;
        });
        assert.equal(transport.calls.length, 0);
      } else {
        assert.deepEqual(await actions.renameBoard({ boardId: row.board, title: row.title }), { boardId: row.board });
        assert.deepEqual(transport.calls[0].body, { title: "Launch 2" });
        assert.equal(sync.loads, 1);
      }
    });
  }

  test("archive, restore, keep active and create each reload and resolve to the board", async () => {
    const { actions, transport, sync } = setup({
      "POST pellam/boards/b1/archive/": { boardId: "b1", archivedAt: "x" },
      "POST pellam/boards/b1/restore/": { boardId: "b1" },
      "PATCH pellam/boards/b1/": { boardId: "b1", keepActive: true },
      "POST pellam/boards/": { boardId: "new" },
    });
    assert.deepEqual(await actions.archiveBoard("b1"), { boardId: "b1", archivedAt: "x" });
    assert.deepEqual(await actions.restoreBoard("b1"), { boardId: "b1" });
    assert.deepEqual(await actions.setKeepActive("b1", 1), { boardId: "b1", keepActive: true });
    assert.deepEqual(await actions.createBoard({ title: " Plans " }), { boardId: "new" });
    assert.deepEqual(transport.calls[2].body, { keepActive: true });
    assert.deepEqual(transport.calls[3].body, { title: "Plans", description: "" });
    assert.equal(sync.loads, 4);
  });
});

test("toast raises the sentence with the time", () => {
  const { actions, store } = setup();
  actions.toast("Moved");
  assert.deepEqual(store.state.toast, { text: "Moved", at: 1234 });
});
