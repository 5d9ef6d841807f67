// The task controller's decisions that need no document: routes, saves and the dialogs'
// requests, over a real store and drafts with recording fake actions.

import { test } from "node:test";
import assert from "node:assert/strict";

import { createStore } from "../../data/store.js";
import { createDrafts } from "../../data/drafts.js";
import { boardRoute, createRouter } from "../../data/router.js";
import { createTaskUi } from "../../views/tasks.js";
import { BOARD, task } from "./fixtures-tasks.js";

const settle = () => new Promise((resolve) => setImmediate(resolve));

function refusal(status, data, message = "Refused.") {
  return Object.assign(new Error(message), { status, data, offline: false, nothingSaved: false, unconfirmed: false });
}

function setup({ items = [task()], categories = null, boards = [BOARD], route = null, overrides = {} } = {}) {
  const store = createStore();
  const router = createRouter();
  router.subscribe((next) => store.set("route", next));
  store.set("data", {
    boards,
    categories: categories ?? [
      { categoryId: "c1", boardId: "b1", name: "Design", position: 0 },
      { categoryId: "c2", boardId: "b1", name: "Build", position: 1 },
    ],
    itemsByBoard: new Map([["b1", items]]),
    loadedBoards: new Set(["b1"]),
  });
  const calls = [];
  const toasts = [];
  const record = (name, answer) => async (...args) => {
    calls.push([name, ...args]);
    return typeof answer === "function" ? answer(...args) : answer;
  };
  const actions = {
    toast: (text) => toasts.push(text),
    patchItem: record("patchItem", { item: null }),
    createItem: record("createItem", {}),
    moveItem: record("moveItem"),
    removeItem: record("removeItem"),
    linkEvrinList: record("linkEvrinList"),
    unlinkEvrinList: record("unlinkEvrinList"),
    evrinListCandidates: record("evrinListCandidates", [{ todoId: 5, title: "Milk", completed: false }]),
    itemActivity: record("itemActivity", []),
    createCategory: record("createCategory"),
    renameCategory: record("renameCategory"),
    deleteCategory: record("deleteCategory", {}),
    archiveBoard: record("archiveBoard"),
    renameBoard: record("renameBoard"),
    recentIcons: record("recentIcons", []),
    uploadIcon: record("uploadIcon", { iconId: "new", url: "/api/pellam/icons/new/" }),
    deleteIcon: record("deleteIcon"),
    ...overrides,
  };
  const drafts = createDrafts();
  const loads = [];
  const doc = { getElementById: () => null, querySelector: () => null };
  const ui = createTaskUi({
    document: doc, store, router, actions, drafts, sync: { load: async () => loads.push(1) },
    host: null, paint: () => true, afterPaint: (work) => work(),
  });
  if (route) router.push(route);
  return { store, router, ui, calls, toasts, drafts, loads, actions };
}

const form = (name, values = {}) => ({
  dataset: { form: name },
  elements: { namedItem: (key) => (key in values ? { value: values[key] } : null) },
});

test("opening from the page pushes and closing goes back; a run of tasks replaces", () => {
  const items = [task(), task({ itemId: "t2" })];
  const { ui, router, store } = setup({ items, route: boardRoute("b1", { layout: "list", category: "c1" }) });
  ui.handlers["open-task"]({ board: "b1", item: "t1" });
  assert.equal(store.state.route.taskId, "t1");
  assert.equal(store.state.route.layout, "list");
  assert.equal(store.state.route.category, "c1");
  ui.handlers["open-task"]({ board: "b1", item: "t2" });
  assert.equal(store.state.route.taskId, "t2");
  ui.handlers["close-task"]();
  assert.deepEqual(store.state.route, boardRoute("b1", { layout: "list", category: "c1" }));
  router.back();
  assert.equal(store.state.route.level, "home", "closing went Back over the one entry the run of tasks made");
});

test("a task opened from a shared link and closed replaces the route instead of going back", () => {
  const { ui, router, store } = setup();
  router.replace(boardRoute("b1", { taskId: "t1" }));
  ui.routeChanged();
  ui.handlers["close-task"]();
  assert.deepEqual(store.state.route, boardRoute("b1"));
  assert.equal(router.canGoBack(), false);
});

test("saving answers each of its outcomes with the right toast", async () => {
  const linked = task({ evrinListLinked: true });
  const cases = [
    [{}, null, ["No changes to save"]],
    [{ titleMarkdown: "  " }, null, ["Give the task a title"]],
    [{ titleMarkdown: "New" }, { item: { ...linked, titleMarkdown: "New" }, linkedSaved: false }, ["Saved"]],
    [{ status: "done" }, { item: { ...linked, status: "done" }, linkedSaved: true }, ["Saved in Pellam and EvrinList"]],
  ];
  for (const [fields, answer, expected] of cases) {
    const { ui, drafts, toasts } = setup({
      items: [linked],
      route: boardRoute("b1", { taskId: "t1" }),
      overrides: { patchItem: async () => answer },
    });
    for (const [field, value] of Object.entries(fields)) drafts.keep(linked, field, value);
    await ui.save();
    assert.deepEqual(toasts, expected, JSON.stringify(fields));
  }
});

test("a conflict keeps the draft, re-based on the item as it is now", async () => {
  const item = task();
  const { ui, drafts, toasts, store } = setup({
    route: boardRoute("b1", { taskId: "t1" }),
    overrides: {
      patchItem: async () => {
        store.set("data", { itemsByBoard: new Map([["b1", [{ ...item, titleMarkdown: "Theirs", fieldVersions: { ...item.fieldVersions, title: 2 } }]]]) });
        return { conflict: { fields: ["Title"], groups: ["title"] } };
      },
    },
  });
  drafts.keep(item, "titleMarkdown", "Mine");
  await ui.save();
  assert.deepEqual(toasts, []);
  assert.equal(drafts.value(item, "titleMarkdown"), "Mine");
  assert.equal(drafts.state(ui.currentItem()), "draft", "the draft now starts from the current versions");
});

test("adding a task on a board with no category toasts and opens nothing", () => {
  const { ui, store, toasts } = setup({ categories: [], route: boardRoute("b1") });
  ui.handlers["add-task"]({});
  assert.deepEqual(toasts, ["Add a category first"]);
  assert.equal(store.state.ui.dialog, null);
});

test("the add dialog: category choice, parent drops the icon, and the request", async () => {
  const { ui, store, calls, toasts } = setup({ route: boardRoute("b1", { category: "c2" }) });
  ui.handlers["add-task"]({});
  assert.equal(store.state.ui.dialog.categoryId, "c2", "the route's category when the button names none");
  ui.handlers["add-task"]({ category: "c1" });
  const dialog = () => store.state.ui.dialog;
  assert.equal(dialog().categoryId, "c1");
  assert.deepEqual(dialog().parents.map((entry) => entry.itemId), ["t1"]);
  ui.handlers["pick-icon"]({ iconName: "rocket" });
  assert.deepEqual(dialog().icon, { kind: "builtin", name: "rocket" });
  ui.onDialogField({ target: { dataset: { dlg: "parentId" }, value: "t1" } });
  assert.equal(dialog().icon, null, "a subtask has no icon");
  ui.onDialogField({ target: { dataset: { dlg: "parentId" }, value: "" } });
  ui.handlers["pick-icon"]({ iconId: "i9", iconUrl: "/api/pellam/icons/i9/" });
  await ui.submitDialog(form("dlg-add-task", { title: "  " }));
  assert.equal(dialog().error, "Give the task a title");
  assert.equal(calls.filter(([name]) => name === "createItem").length, 0);
  await ui.submitDialog(form("dlg-add-task", { title: " Ship it " }));
  assert.deepEqual(calls.find(([name]) => name === "createItem")[1],
    { boardId: "b1", categoryId: "c1", parentId: null, title: "Ship it", iconId: "i9" });
  assert.equal(store.state.ui.dialog, null);
  assert.deepEqual(toasts, ["Task added"]);
});

test("a failed request leaves the dialog open, not busy, with the failure's sentence", async () => {
  const offline = Object.assign(new Error("Could not reach the server."), { offline: true, nothingSaved: false, unconfirmed: false });
  const { ui, store } = setup({ route: boardRoute("b1"), overrides: { createCategory: async () => { throw offline; } } });
  ui.handlers["add-category"]({});
  await ui.submitDialog(form("dlg-new-category", { name: "Later" }));
  assert.equal(store.state.ui.dialog.busy, false);
  assert.equal(store.state.ui.dialog.error, "Nothing was saved. Could not reach the server.");
});

test("renaming a board: unchanged closes without a request, refusals stay in the dialog", async () => {
  const cases = [
    ["Launch", null, false],
    ["  Launch ", null, false],
    ["current", "Current is the name of each account's default board, so no other board can take it.", false],
    ["", "Give the board a name", false],
    ["Launch 2", null, true],
  ];
  for (const [title, error, sent] of cases) {
    const { ui, store, calls } = setup({ route: boardRoute("b1") });
    ui.handlers["rename-board"]({});
    await ui.submitDialog(form("dlg-rename-board", { title }));
    assert.equal(calls.some(([name]) => name === "renameBoard"), sent, title);
    if (error) assert.equal(store.state.ui.dialog.error, error);
    else assert.equal(store.state.ui.dialog, null, title);
  }
});

test("a 409 categoryNotEmpty turns the empty-category dialog into the filled one", async () => {
  let tries = 0;
  const { ui, store, calls, loads, toasts } = setup({
    items: [],
    categories: [
      { categoryId: "c1", boardId: "b1", name: "Design", position: 0 },
      { categoryId: "c2", boardId: "b1", name: "Build", position: 1 },
      { categoryId: "c3", boardId: "b1", name: "Ship", position: 2 },
    ],
    route: boardRoute("b1", { category: "c2" }),
    overrides: {
      deleteCategory: async (request) => {
        calls.push(["deleteCategory", request]);
        tries += 1;
        if (tries === 1) throw refusal(409, { error: { code: "categoryNotEmpty", taskCount: 2, noteCount: 1 } });
        return {};
      },
    },
  });
  ui.handlers["delete-category"]({ category: "c2" });
  const dialog = () => store.state.ui.dialog;
  assert.equal(dialog().moveTo, "c1", "the category just before it");
  assert.equal(dialog().taskCount + dialog().noteCount, 0);
  dialog().moveTo = "";
  await ui.submitDialog(form("dlg-delete-category"));
  assert.deepEqual(calls[0], ["deleteCategory", { categoryId: "c2", moveTo: null }], "an empty category names no target");
  await settle();
  assert.equal(loads.length, 1, "the data is read again");
  assert.equal(dialog().taskCount, 2);
  assert.equal(dialog().noteCount, 1);
  assert.equal(dialog().moveTo, "c1", "the first other category");
  assert.equal(dialog().error, "Work was added to this category since you opened this. Choose where it goes.");
  await ui.submitDialog(form("dlg-delete-category"));
  assert.deepEqual(calls[1], ["deleteCategory", { categoryId: "c2", moveTo: "c1" }]);
  assert.equal(dialog(), null);
  assert.deepEqual(toasts, ["Deleted \u201cBuild\u201d; 2 tasks moved to \u201cDesign\u201d"]);
  assert.deepEqual(store.state.route, boardRoute("b1"), "the picked category is gone from the route");
});

test("moving a task to another board drops the subtree's drafts and returns to the board it left", async () => {
  const items = [task(), task({ itemId: "t2", parentId: "t1" }), task({ itemId: "t3" })];
  const boards = [BOARD, { boardId: "b2", title: "Ops", lastChangeAt: "" }, { boardId: "b3", title: "Old", archivedAt: "2026-01-01", lastChangeAt: "" }];
  const { ui, store, drafts, toasts, calls } = setup({
    items, boards,
    categories: [{ categoryId: "c1", boardId: "b1", name: "Design" }, { categoryId: "c9", boardId: "b2", name: "Inbox" }],
    route: boardRoute("b1", { layout: "list", taskId: "t1" }),
  });
  for (const item of items) drafts.keep(item, "titleMarkdown", "typed");
  ui.handlers["move-task"]();
  const dialog = store.state.ui.dialog;
  assert.deepEqual(dialog.boards.map((board) => board.boardId), ["b1", "b2"], "archived boards are not offered");
  assert.equal(dialog.boardId, "b2");
  assert.equal(dialog.categoryId, "c9");
  assert.equal(dialog.copy, "Moves “Write the plan” with its 1 subtask.");
  await ui.submitDialog(form("dlg-move"));
  assert.deepEqual(calls.find(([name]) => name === "moveItem").slice(2), [{ boardId: "b2", categoryId: "c9" }]);
  assert.equal(drafts.get("t1"), null);
  assert.equal(drafts.get("t2"), null);
  assert.notEqual(drafts.get("t3"), null, "work outside the subtree keeps its draft");
  assert.deepEqual(store.state.route, boardRoute("b1", { layout: "list" }));
  assert.deepEqual(toasts, ["Moved to Ops"]);
});

test("an answer that arrives after its dialog closed changes nothing", async () => {
  let answer;
  const { ui, store } = setup({
    route: boardRoute("b1", { taskId: "t1" }),
    overrides: { evrinListCandidates: () => new Promise((resolve) => { answer = resolve; }) },
  });
  ui.handlers["link-evrin"]();
  await settle();
  store.set("ui", { dialog: null });
  ui.handlers["rename-board"]({});
  const renaming = store.state.ui.dialog;
  answer([{ todoId: 1, title: "Late" }]);
  await settle();
  assert.equal(store.state.ui.dialog, renaming);
  assert.equal(store.state.ui.dialog.candidates, undefined);
});

test("removing a recent image: gone elsewhere drops it, in use keeps it with the sentence", async () => {
  const cases = [
    [refusal(404, null), ["i2"], ""],
    [refusal(400, { error: { code: "iconInUse" } }), ["i1", "i2"], "A task still uses that image. Change the task's icon first, then remove it."],
    [null, ["i2"], ""],
  ];
  for (const [failure, left, error] of cases) {
    const { ui, store } = setup({
      route: boardRoute("b1", { taskId: "t1" }),
      overrides: {
        recentIcons: async () => [{ iconId: "i1", url: "/a" }, { iconId: "i2", url: "/b" }],
        deleteIcon: async () => { if (failure) throw failure; },
      },
    });
    ui.handlers["change-icon"]();
    await settle();
    await ui.handlers["delete-icon"]({ iconId: "i1" });
    assert.deepEqual(store.state.ui.dialog.recent.map((image) => image.iconId), left);
    assert.equal(store.state.ui.dialog.error, error);
  }
});

test("the icon dialog applies a choice at once, and says so when it changed elsewhere", async () => {
  const cases = [
    [{ iconName: "bug" }, { item: null }, { iconName: "bug" }, "Icon changed"],
    [{ iconId: "i1", iconUrl: "/a" }, { item: null }, { iconId: "i1" }, "Icon changed"],
    [null, { item: null }, { iconId: null, iconName: null }, "Icon removed"],
    [{ iconName: "bug" }, { conflict: { fields: ["Icon"], groups: ["icon"] } }, { iconName: "bug" }, null],
  ];
  for (const [args, answer, patch, toast] of cases) {
    const { ui, store, calls, toasts } = setup({
      route: boardRoute("b1", { taskId: "t1" }),
      overrides: { patchItem: async (...rest) => { calls.push(["patchItem", ...rest]); return answer; } },
    });
    ui.handlers["change-icon"]();
    await (args ? ui.handlers["pick-icon"](args) : ui.handlers["remove-icon"]());
    assert.deepEqual(calls.find(([name]) => name === "patchItem")[2], patch);
    if (toast) {
      assert.equal(store.state.ui.dialog, null);
      assert.deepEqual(toasts, [toast]);
    } else {
      assert.equal(store.state.ui.dialog.error, "The icon changed elsewhere. It has been reloaded; choose again.");
    }
  }
});

test("an upload the browser can judge is refused with its sentence in the picker", async () => {
  const { ui, store } = setup({
    route: boardRoute("b1", { taskId: "t1" }),
    overrides: { uploadIcon: async () => { throw Object.assign(new Error("That SVG is too large. SVG icons can be up to 256 KiB."), { local: true }); } },
  });
  ui.handlers["change-icon"]();
  await ui.uploadFile({ name: "big.svg", size: 300000 });
  assert.equal(store.state.ui.dialog.busy, false);
  assert.equal(store.state.ui.dialog.error, "That SVG is too large. SVG icons can be up to 256 KiB.");
});

// Just enough of the form's elements for the field handler.
function fakeField(attributes = {}) {
  const classes = new Set(attributes.classes || []);
  return {
    value: "", checked: false, disabled: false, focused: false, textContent: "", hidden: true, dataset: {},
    ...attributes,
    classList: {
      add: (name) => classes.add(name),
      remove: (name) => classes.delete(name),
      toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)),
      contains: (name) => classes.has(name),
    },
    focus() { this.focused = true; },
  };
}

function fieldSetup(item) {
  const box = fakeField({ classes: ["insp-suffix", "is-off"] });
  const percent = fakeField({ disabled: true, closest: () => box });
  const dirty = fakeField();
  const label = fakeField();
  const due = fakeField({ classes: ["due-field", "is-empty"], querySelector: () => label });
  const byId = { "insp-percent": percent, "insp-dirty": dirty };
  const store = createStore();
  const router = createRouter();
  router.subscribe((next) => store.set("route", next));
  store.set("data", { boards: [BOARD], itemsByBoard: new Map([["b1", [item]]]), loadedBoards: new Set(["b1"]) });
  const drafts = createDrafts();
  const ui = createTaskUi({
    document: { getElementById: (id) => byId[id] || null, querySelector: () => null },
    store, router, drafts, actions: { itemActivity: async () => [] }, host: null, paint: () => true,
  });
  router.push(boardRoute("b1", { taskId: item.itemId }));
  return { ui, drafts, box, percent, dirty, label, due };
}

test("unticking Not set fills the percent with the task's own, else its rolled-up, else 0", () => {
  const cases = [
    [task({ percentComplete: null, effectiveProgressPercent: 40 }), "40"],
    [task({ percentComplete: 70, effectiveProgressPercent: 40 }), "70"],
    [task({ percentComplete: null, effectiveProgressPercent: null }), "0"],
  ];
  for (const [item, expected] of cases) {
    const { ui, drafts, box, percent, dirty } = fieldSetup(item);
    ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: false } });
    assert.equal(percent.value, expected);
    assert.equal(percent.disabled, false);
    assert.equal(percent.focused, true);
    assert.equal(box.classList.contains("is-off"), false);
    assert.equal(drafts.value(item, "percentComplete"), Number(expected));
    assert.equal(dirty.hidden, String(item.percentComplete ?? "") === expected, "the unsaved line follows the draft");
    ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: true } });
    assert.equal(percent.value, "");
    assert.equal(percent.disabled, true);
    assert.equal(box.classList.contains("is-off"), true);
    assert.equal(drafts.value(item, "percentComplete"), "");
  }
});

test("typing into an edit kept for the connection says it is not sent yet, and other drafts unsaved", () => {
  const item = task({ percentComplete: null, effectiveProgressPercent: 40 });
  const { ui, drafts, dirty } = fieldSetup(item);
  ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: false } });
  assert.deepEqual([dirty.hidden, dirty.textContent], [false, "Unsaved changes"]);
  drafts.queue(item);
  ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: true } });
  ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: false } });
  assert.deepEqual([dirty.hidden, dirty.textContent], [false, "Not sent yet"]);
  drafts.mark(item.itemId, { state: "refused", reason: "The task has been deleted." });
  ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: true } });
  ui.onField({ type: "change", target: { dataset: { field: "percentNotSet" }, checked: false } });
  assert.deepEqual([dirty.hidden, dirty.textContent], [false, "Unsaved changes"]);
});

test("the due field's label follows what is typed, without a redraw", () => {
  const { ui, drafts, due, label } = fieldSetup(task());
  const target = { dataset: { field: "dueAt" }, value: "2026-10-28T17:00", closest: () => due };
  ui.onField({ type: "input", target });
  assert.equal(label.textContent, "28 Oct 2026, 17:00");
  assert.equal(due.classList.contains("is-empty"), false);
  assert.equal(drafts.value(task(), "dueAt"), "2026-10-28T17:00");
  ui.onField({ type: "input", target: { ...target, value: "" } });
  assert.equal(label.textContent, "No due date");
  assert.equal(due.classList.contains("is-empty"), true);
});

test("each field's draft takes the kind of value a save compares", () => {
  const cases = [
    [{ field: "priority", value: "4" }, "priority", 4],
    [{ field: "flagged", checked: true }, "flagged", true],
    [{ field: "statusReason", value: "Waiting" }, "statusReason", "Waiting"],
    [{ field: "percentComplete", value: "33.6", type: "input" }, "percentComplete", 33.6],
    [{ field: "percentComplete", value: "", type: "change" }, "percentComplete", ""],
  ];
  for (const [{ field, type = "change", ...rest }, key, expected] of cases) {
    const { ui, drafts } = fieldSetup(task());
    ui.onField({ type, target: { dataset: { field }, ...rest } });
    assert.deepEqual(drafts.value(task(), key), expected, field);
  }
});
