import { test, describe } from "node:test";
import assert from "node:assert/strict";

import { createUndo, categorySnapshot, reverseChanges, UNDO_MS, UNDO_LEAVE_MS } from "../../data/undo.js";
import { createItemActions } from "../../data/items.js";
import { createFeatures } from "../../data/features.js";
import { createStore, itemsOf } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";
import { mockTimers } from "../support/runtime.js";

// A transport that records every request and answers from a table of method-and-path handlers.
function fakeTransport(answers = {}) {
  const calls = [];
  async function request(path, options = {}) {
    const method = (options.method || "GET").toUpperCase();
    calls.push({ path, method, body: options.body, keepalive: options.keepalive });
    const handler = answers[`${method} ${path}`];
    if (handler === undefined) return null;
    if (handler instanceof Error) throw handler;
    return typeof handler === "function" ? handler(options.body) : handler;
  }
  return { calls, request, read: (path) => request(path, { conditional: true }) };
}

const writes = (transport) => transport.calls.filter((call) => call.method !== "GET");

function item(itemId, extra = {}) {
  return {
    itemId, boardId: "b1", categoryId: "c1", kind: "task", titleMarkdown: itemId, status: "todo",
    fieldVersions: { title: 1, state: 4 }, ...extra,
  };
}

const settle = () => new Promise((done) => setImmediate(done));

// A store with one board of three categories, and the undo module over real item actions; a
// clock that the test moves on together with the mocked timers.
function setup(t, answers = {}, { items } = {}) {
  mockTimers(t, ["setTimeout"]);
  let time = 1000;
  const store = createStore();
  store.state.boards = [{ boardId: "b1", title: "Launch" }, { boardId: "b2", title: "Venue" }];
  store.state.categories = [
    { categoryId: "c1", boardId: "b1", name: "Doing", position: 0 },
    { categoryId: "c2", boardId: "b1", name: "Done", position: 1 },
    { categoryId: "c3", boardId: "b1", name: "Later", position: 2 },
    { categoryId: "x1", boardId: "b2", name: "Review", position: 0 },
  ];
  store.state.itemsByBoard = new Map([
    ["b1", items || [item("i1"), item("i2"), item("i3", { parentId: "i1" }), item("n1", { kind: "note", categoryId: "c2" })]],
    ["b2", []],
  ]);
  const transport = fakeTransport(answers);
  const sync = { loads: 0, refreshed: [], reported: [] };
  sync.load = async () => { sync.loads += 1; };
  sync.refreshBoard = async (boardId) => { sync.refreshed.push(boardId); };
  sync.report = (error) => sync.reported.push(error);
  const actions = createItemActions({ transport, store, sync, features: createFeatures(store), now: () => time });
  const undo = createUndo({ store, transport, sync, actions, now: () => time });
  const toasts = [];
  store.subscribe("toast", (state) => toasts.push(state.toast));
  const tick = (ms) => {
    time += ms;
    t.mock.timers.tick(ms);
  };
  const ids = (boardId = "b1") => itemsOf(store.state, boardId).map((entry) => entry.itemId);
  return { store, transport, sync, actions, undo, toasts, tick, ids };
}

describe("taking a change back", () => {
  // Each change's reverse: what the person did, then the requests Undo sends.
  const cases = [
    {
      name: "a move to another board goes back to its board and category",
      act: ({ undo }) => undo.moved(item("i2"), { boardId: "b2", categoryId: "x1" }, "Moved to Venue"),
      sent: [{ method: "POST", path: "pellam/items/i2/move/", body: { boardId: "b1", categoryId: "c1" } }],
      after: "Moved back to Launch",
    },
    {
      name: "a drag to another category goes back to the first",
      act: ({ undo }) => undo.moved(item("i2"), { boardId: "b1", categoryId: "c3" }, "Moved to \u201cLater\u201d"),
      sent: [{ method: "POST", path: "pellam/items/i2/move/", body: { boardId: "b1", categoryId: "c1" } }],
      after: "Moved back to \u201cDoing\u201d",
    },
    {
      name: "a status change puts the old status back, checked against the saved versions",
      act: ({ undo }) => undo.saved(
        item("i2", { status: "todo", statusReason: "" }),
        item("i2", { status: "blocked", statusReason: "Waiting", fieldVersions: { title: 1, state: 5 } }),
        { status: "blocked", statusReason: "Waiting" },
        "Saved",
      ),
      sent: [{
        method: "PATCH",
        path: "pellam/items/i2/",
        body: { expectedVersions: { title: 1, state: 5 }, changes: { status: "todo", statusReason: "" } },
      }],
      after: "Status back to To do",
    },
    {
      name: "an archive is restored",
      act: ({ undo }) => undo.archived("b1", "Board archived"),
      sent: [{ method: "POST", path: "pellam/boards/b1/restore/", body: undefined }],
      after: "Board restored",
    },
    {
      name: "a category delete makes the category again in its place and moves its work back",
      // c1 held i1 (with its subtask i3) and i2; they were moved to c2.
      act: ({ undo, store }) => {
        const snapshot = categorySnapshot(store.state, "b1", "c1");
        store.state.categories = store.state.categories.filter((category) => category.categoryId !== "c1");
        undo.categoryDeleted(snapshot, { movedItems: 3 }, "Deleted \u201cDoing\u201d; 2 tasks moved to \u201cDone\u201d");
      },
      answers: {
        "POST pellam/categories/": () => ({ categoryId: "c9", boardId: "b1", name: "Doing" }),
      },
      sent: [
        { method: "POST", path: "pellam/categories/", body: { boardId: "b1", name: "Doing" } },
        { method: "POST", path: "pellam/boards/b1/categories/order/", body: { categoryIds: ["c9", "c2", "c3"] } },
        { method: "POST", path: "pellam/items/i1/move/", body: { boardId: "b1", categoryId: "c9" } },
        { method: "POST", path: "pellam/items/i2/move/", body: { boardId: "b1", categoryId: "c9" } },
      ],
      after: "\u201cDoing\u201d restored",
    },
  ];

  for (const c of cases) {
    test(c.name, async (t) => {
      const parts = setup(t, c.answers);
      const { store, transport, undo, toasts } = parts;
      if (c.name.startsWith("a category")) {
        // The made category shows up in the next read, as the server would give it.
        const load = parts.sync.load;
        parts.sync.load = async () => {
          await load();
          if (!store.state.categories.some((category) => category.categoryId === "c9")) {
            store.state.categories = [...store.state.categories, { categoryId: "c9", boardId: "b1", name: "Doing", position: 3 }];
          }
        };
      }
      await c.act(parts);
      assert.equal(undo.active(), true);
      assert.ok(toasts.at(-1).undo, "the toast carries Undo");
      assert.deepEqual(writes(transport), [], "nothing is sent before Undo");
      assert.equal(await undo.undo(), true);
      assert.deepEqual(writes(transport).map(({ method, path, body }) => ({ method, path, body })), c.sent);
      assert.equal(toasts.at(-1).text, c.after);
      assert.equal(toasts.at(-1).undo, undefined, "the answer to Undo is a plain toast");
      assert.equal(undo.active(), false);
      assert.equal(await undo.undo(), false, "a second Undo has nothing to take back");
      assert.equal(writes(transport).length, c.sent.length);
    });
  }

  test("a status change made elsewhere since is not overwritten", async (t) => {
    const conflict = new TransportError("Someone else changed this task.", {
      status: 409, data: { error: { code: "fieldConflict", conflictingGroups: ["state"] } },
    });
    const { undo, toasts, transport } = setup(t, { "PATCH pellam/items/i2/": conflict });
    undo.saved(item("i2"), item("i2", { status: "done" }), { status: "done" }, "Saved");
    await undo.undo();
    assert.equal(writes(transport).length, 1);
    assert.equal(toasts.at(-1).text, "This task changed elsewhere since, so the change was not undone.");
  });

  test("a failed reverse says so in a sentence", async (t) => {
    const refused = new TransportError("You cannot change this board.", { status: 403 });
    const { undo, toasts } = setup(t, { "POST pellam/boards/b1/restore/": refused });
    undo.archived("b1", "Board archived");
    assert.equal(await undo.undo(), false);
    assert.equal(toasts.at(-1).text, "That could not be undone. You cannot change this board.");
  });

  test("only what can be taken back exactly is offered", async (t) => {
    const cases = [
      ["a subtask's move (it became a top-level task)",
        ({ undo }) => undo.moved(item("i3", { parentId: "i1" }), { boardId: "b2", categoryId: "x1" }, "Moved")],
      ["a save that did not change the status",
        ({ undo }) => undo.saved(item("i2"), item("i2", { titleMarkdown: "New" }), { titleMarkdown: "New" }, "Saved")],
      ["a category delete that moved work the page did not know of (archived work)",
        ({ undo, store }) => undo.categoryDeleted(categorySnapshot(store.state, "b1", "c1"), { movedItems: 5 }, "Deleted")],
      ["a category delete whose answer does not say what moved",
        ({ undo, store }) => undo.categoryDeleted(categorySnapshot(store.state, "b1", "c1"), {}, "Deleted")],
      ["a category delete in the middle on a server that cannot order categories",
        ({ undo, store }) => {
          store.state.missing = new Set(["categoryOrder"]);
          undo.categoryDeleted(categorySnapshot(store.state, "b1", "c2"), { movedItems: 1 }, "Deleted");
        }],
    ];
    for (const [name, act] of cases) {
      await t.test(name, (sub) => {
        const parts = setup(sub);
        act(parts);
        assert.equal(parts.undo.active(), false);
        assert.equal(parts.toasts.at(-1).undo, undefined, "a plain toast");
      });
    }
  });

  test("the last category of an older server can be put back without ordering", (t) => {
    const { undo, store } = setup(t);
    store.state.missing = new Set(["categoryOrder"]);
    undo.categoryDeleted(categorySnapshot(store.state, "b1", "c3"), {}, "Deleted \u201cLater\u201d");
    assert.equal(undo.active(), true);
  });

  test("reverseChanges takes back only what the save changed, as the server takes it", () => {
    const before = { status: "blocked", statusReason: "Waiting", percentComplete: undefined, flagged: undefined, dueAt: "" };
    const after = { status: "done", statusReason: "", percentComplete: 100, flagged: true, dueAt: "2026-01-02T10:00:00Z" };
    assert.deepEqual(
      reverseChanges(before, after, { status: "done", statusReason: "", percentComplete: 100, flagged: true, dueAt: "x", iconId: 4 }),
      { status: "blocked", statusReason: "Waiting", percentComplete: null, flagged: false, dueAt: null },
    );
    // A field sent but left as it was needs nothing back.
    assert.deepEqual(reverseChanges({ status: "done" }, { status: "done" }, { status: "done" }), {});
  });
});

describe("a delete held back until its toast ends", () => {
  test("the task and its subtasks leave the page at once, and Undo before the end sends nothing", async (t) => {
    const { undo, transport, ids, toasts, tick } = setup(t);
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    assert.deepEqual(ids(), ["i2", "n1"], "i1 and its subtask i3 are gone from the page");
    assert.equal(toasts.at(-1).text, "Task deleted");
    tick(UNDO_MS - 1);
    assert.equal(await undo.undo(), true);
    assert.deepEqual(ids(), ["i1", "i2", "i3", "n1"], "back in their places");
    assert.equal(toasts.at(-1).text, "Task restored");
    tick(UNDO_MS * 2);
    await settle();
    assert.deepEqual(transport.calls, [], "not a single request");
  });

  test("a read while the delete waits does not bring the task back", async (t) => {
    const { undo, store, ids } = setup(t);
    await undo.deleteItem(item("i2"), { text: "Task deleted" });
    store.set("data", { itemsByBoard: new Map([["b1", [item("i1"), item("i2")]], ["b2", []]]) });
    assert.deepEqual(ids(), ["i1"]);
  });

  // When the held-back request goes: the toast's end, another delete, the page going away.
  const flushes = [
    ["when the toast ends", ({ tick }) => tick(UNDO_MS)],
    ["when another delete starts", ({ undo }) => undo.deleteItem(item("i2"), { text: "Task deleted" })],
    ["when another toast takes its place", ({ store }) => store.set("toast", { text: "Saved", at: 1 })],
    ["when the page is hidden or closed", ({ undo }) => undo.flush()],
  ];
  for (const [name, trigger] of flushes) {
    test(`is sent ${name}`, async (t) => {
      const parts = setup(t);
      const forgotten = [];
      await parts.undo.deleteItem(item("i1"), { text: "Task deleted", forget: (gone) => forgotten.push(...gone) });
      assert.deepEqual(parts.transport.calls, []);
      await trigger(parts);
      await settle();
      const first = parts.transport.calls[0];
      assert.deepEqual({ method: first.method, path: first.path, keepalive: first.keepalive },
        { method: "DELETE", path: "pellam/items/i1/", keepalive: true });
      assert.deepEqual(forgotten, ["i1", "i3"], "the drafts of the task and its subtask go with it");
      assert.deepEqual(parts.sync.refreshed, ["b1"]);
      assert.equal(parts.ids().includes("i1"), false, "sent, the task stays gone");
    });
  }

  test("the page going away waits for a delete already on its way, and for nothing once it is answered", async (t) => {
    let answer;
    const parts = setup(t, { "DELETE pellam/items/i1/": () => new Promise((done) => { answer = done; }) });
    assert.equal(parts.undo.flush(), null, "nothing held or on its way");
    await parts.undo.deleteItem(item("i1"), { text: "Task deleted" });
    // Its toast ended: the delete left before the page heard it was going.
    parts.tick(UNDO_MS);
    await settle();
    assert.equal(writes(parts.transport).length, 1);
    const leaving = parts.undo.flush();
    assert.ok(leaving, "the delete on its way is waited for");
    let left = false;
    leaving.then(() => { left = true; });
    await settle();
    assert.equal(left, false, "still waiting for the server");
    answer(null);
    await leaving;
    assert.equal(writes(parts.transport).length, 1, "nothing is sent twice");
    assert.equal(parts.undo.flush(), null);
  });

  test("the toast's end clears it; another delete's toast replaces it", async (t) => {
    const { undo, store, tick } = setup(t);
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    await undo.deleteItem(item("i2"), { text: "Task deleted" });
    const second = store.state.toast.undo;
    assert.ok(second);
    tick(UNDO_MS);
    await settle();
    assert.equal(store.state.toast, null);
  });

  test("the pointer over the toast holds it up, and it stays a while after the pointer leaves", async (t) => {
    const { undo, transport, tick } = setup(t);
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    tick(UNDO_MS - 100);
    undo.hold();
    tick(UNDO_MS * 5);
    await settle();
    assert.deepEqual(transport.calls, [], "held while the pointer is over it");
    undo.release();
    tick(UNDO_LEAVE_MS - 1);
    await settle();
    assert.deepEqual(transport.calls, []);
    tick(1);
    await settle();
    assert.equal(writes(transport).length, 1);
  });

  test("a toast held as it is drawn (it appeared under the pointer) stays until released", async (t) => {
    const { undo, store, transport, tick } = setup(t);
    const stop = store.subscribe("toast", (state) => { if (state.toast && state.toast.undo) undo.hold(); });
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    stop();
    tick(UNDO_MS * 3);
    await settle();
    assert.deepEqual(transport.calls, []);
    undo.release();
    tick(UNDO_MS);
    await settle();
    assert.equal(writes(transport).length, 1);
  });

  test("a delete the server refuses comes back with the reason", async (t) => {
    const refused = new TransportError("Only the creator or a moderator can delete this task.", { status: 403 });
    const { undo, ids, toasts, tick } = setup(t, { "DELETE pellam/items/i1/": refused });
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    tick(UNDO_MS);
    await settle();
    assert.deepEqual(ids(), ["i1", "i2", "i3", "n1"]);
    assert.equal(toasts.at(-1).text, "\u201ci1\u201d was not deleted. Only the creator or a moderator can delete this task.");
  });

  test("a task already gone from the server counts as deleted", async (t) => {
    const gone = new TransportError("That could not be found.", { status: 404 });
    const { undo, ids, toasts, tick } = setup(t, { "DELETE pellam/items/i2/": gone });
    await undo.deleteItem(item("i2"), { text: "Task deleted" });
    tick(UNDO_MS);
    await settle();
    assert.deepEqual(ids(), ["i1", "i3", "n1"]);
    assert.equal(toasts.at(-1), null);
  });

  test("offline nothing is held: the delete is sent at once and its failure reaches the caller", async (t) => {
    const offline = new TransportError("Could not reach the server.", { status: 0, offline: true });
    const { undo, store, ids, transport } = setup(t, { "DELETE pellam/items/i2/": offline });
    store.state.offline = true;
    await assert.rejects(undo.deleteItem(item("i2"), { text: "Task deleted" }), (error) => error === offline);
    assert.equal(writes(transport).length, 1);
    assert.deepEqual(ids(), ["i1", "i2", "i3", "n1"]);
    assert.equal(undo.active(), false);
  });

  test("signing out drops a waiting delete: nothing is sent in anyone's name", async (t) => {
    const { undo, store, transport, tick } = setup(t);
    await undo.deleteItem(item("i1"), { text: "Task deleted" });
    store.set("data", { needsSignIn: true, itemsByBoard: new Map() });
    tick(UNDO_MS);
    await settle();
    assert.deepEqual(transport.calls, []);
    assert.equal(undo.active(), false);
  });
});
