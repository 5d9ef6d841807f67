// Mounts the task controller over a real store, router and drafts, with fake actions the test
// steers through window.__tasks. A small stand-in for the page controller paints the inspector
// and the overlay only when their markup changed and routes events the way the page does.

import { createStore, itemsOf } from "/data/store.js";
import { boardRoute, createRouter } from "/data/router.js";
import { createDrafts } from "/data/drafts.js";
import { createTaskUi } from "/views/tasks.js";
import { renderDialog } from "/views/dialogs.js";
import { capabilities } from "/model/server.js";

const store = createStore();
const router = createRouter();
const drafts = createDrafts(window.sessionStorage);
const calls = [];
const toasts = [];

const BOARD = { boardId: "b1", title: "Autumn release", memberRole: "moderator", lastChangeAt: "2026-10-28T15:00:00Z" };
const versions = () => ({ title: 1, description: 1, state: 1, flag: 1, priority: 1, dueDate: 1, icon: 1, lifecycle: 1 });
const item = (overrides) => ({
  boardId: "b1", categoryId: "c1", parentId: null, kind: "task", descriptionMarkdown: "Saved notes",
  status: "todo", statusReason: "", percentComplete: null, effectiveProgressPercent: null, priority: 2,
  dueAt: null, flagged: false, icon: null, evrinListLinked: false,
  creator: { account: "ann", override: "", accountId: "1" }, updatedAt: "2026-10-28T15:00:00Z",
  entityRevision: 1, fieldVersions: versions(), ...overrides,
});

store.set("data", {
  boards: [BOARD],
  categories: [
    { categoryId: "c1", boardId: "b1", name: "Design", position: 0 },
    { categoryId: "c2", boardId: "b1", name: "Build", position: 1 },
  ],
  itemsByBoard: new Map([["b1", [item({ itemId: "t1", titleMarkdown: "Saved title" })]]]),
  loadedBoards: new Set(["b1"]),
});

function replaceItem(itemId, changes) {
  const items = itemsOf(store.state, "b1").map((entry) => (entry.itemId === itemId ? { ...entry, ...changes } : entry));
  store.set("data", { itemsByBoard: new Map([["b1", items]]) });
}

// What the fake actions answer; a test replaces entries through window.__tasks.behave.
const behave = {
  patchItem: async (target, changes) => {
    replaceItem(target.itemId, { ...changes, entityRevision: target.entityRevision + 1 });
    return { item: itemsOf(store.state, "b1").find((entry) => entry.itemId === target.itemId), linkedSaved: false };
  },
  deleteCategory: async () => ({}),
  uploadIcon: async (file) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let binary = "";
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return { iconId: "up1", url: `data:${file.type || "image/svg+xml"};base64,${btoa(binary)}` };
  },
};

const fake = (name, fallback) => async (...args) => {
  calls.push([name, ...args.map((arg) => (arg && arg.itemId ? arg.itemId : arg))]);
  return behave[name] ? behave[name](...args) : fallback;
};
const actions = {
  toast: (text) => {
    toasts.push(text);
    store.set("toast", { text, at: Date.now() });
  },
  patchItem: fake("patchItem"),
  itemActivity: fake("itemActivity", []),
  unlinkEvrinList: fake("unlinkEvrinList"),
  deleteCategory: fake("deleteCategory"),
  renameBoard: fake("renameBoard"),
  recentIcons: fake("recentIcons", []),
  uploadIcon: fake("uploadIcon"),
  createItem: fake("createItem", {}),
};

const KEY = "html";
function paint(element, markup) {
  const text = String(markup ?? "");
  if (element.dataset[KEY] === text) return false;
  const active = document.activeElement;
  const id = active && element.contains(active) ? active.id : "";
  element.dataset[KEY] = text;
  element.innerHTML = text;
  if (id && document.getElementById(id)) document.getElementById(id).focus();
  return true;
}
const forget = (element) => delete element.dataset[KEY];

const host = document.getElementById("inspector-host");
const overlay = document.getElementById("overlay");
const pageArea = document.getElementById("page");

const toolbar = `<div class="banner">` +
  `<button type="button" class="btn" data-action="delete-category" data-category="c2">Delete Build</button>` +
  `<button type="button" class="btn" data-action="rename-board">Rename board</button>` +
  `<button type="button" class="btn" data-action="add-task" data-category="c1">Add task</button>` +
  `<button type="button" class="btn" data-action="open-task" data-board="b1" data-item="t1">Open task</button></div>`;

function drawOverlay() {
  const caps = capabilities(store.state.boards, store.state.missing);
  const markup = renderDialog(store.state.ui.dialog, { iconSrc: (url) => url, caps });
  if (paint(overlay, markup)) {
    const dialog = overlay.querySelector("dialog");
    if (dialog && !dialog.open) {
      dialog.addEventListener("close", () => {
        if (store.state.ui.dialog) store.set("ui", { dialog: null });
      });
      dialog.showModal();
    }
  }
}

function drawPage() {
  paint(pageArea, taskUi.pageMarkup() || toolbar);
}

const taskUi = createTaskUi({
  document, store, router, actions, drafts, sync: { load: async () => calls.push(["load"]) },
  base: "/pellam/", host, paint, forget, afterPaint: (work) => setTimeout(work, 0),
  drawOverlay, redrawPage: drawPage,
});

function drawAll() {
  drawPage();
  taskUi.draw();
  drawOverlay();
}

router.subscribe((route) => store.set("route", route));
store.subscribe("route", () => {
  drawAll();
  taskUi.routeChanged();
});
for (const topic of ["data", "ui"]) store.subscribe(topic, drawAll);
store.subscribe("toast", () => {
  document.getElementById("toast").textContent = store.state.toast ? store.state.toast.text : "";
});

const root = document.getElementById("root");
root.addEventListener("click", (event) => {
  const target = event.target.closest("[data-action]");
  if (!target) return;
  const action = target.dataset.action;
  if (action === "toggle-menu") {
    store.set("ui", { menu: store.state.ui.menu === target.dataset.menu ? null : target.dataset.menu });
    return;
  }
  if (action === "close-dialog") {
    store.set("ui", { dialog: null });
    return;
  }
  const handler = taskUi.handlers[action];
  if (!handler) return;
  event.preventDefault();
  Promise.resolve(handler({ ...target.dataset })).catch((error) => window.__tasks.errors.push(String(error)));
});
for (const type of ["input", "change"]) {
  root.addEventListener(type, (event) => {
    const target = event.target;
    if (target.dataset.field) taskUi.onField(event);
    else if (target.dataset.dlg) taskUi.onDialogField(event);
    else if (type === "change" && target.matches("[data-icon-file]") && target.files[0]) {
      taskUi.uploadFile(target.files[0]);
      target.value = "";
    }
  });
}
root.addEventListener("submit", (event) => {
  const form = event.target.closest("form[data-form]");
  if (!form) return;
  event.preventDefault();
  const name = form.dataset.form;
  const run = name === "insp" ? taskUi.save() : taskUi.submitDialog(form);
  Promise.resolve(run).catch((error) => window.__tasks.errors.push(String(error)));
});

router.replace(boardRoute("b1"));

window.__tasks = {
  store, router, drafts, calls, toasts, behave, replaceItem, item, taskUi, errors: [],
  open: (itemId) => router.push(boardRoute("b1", { taskId: itemId })),
};
drawAll();
document.body.dataset.ready = "yes";
