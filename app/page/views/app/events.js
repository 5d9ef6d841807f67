// Clicks, typing, changes, form submissions and folds inside the page, each turned into an
// action or handed to the task controller.

import { boardRoute } from "../../data/router.js";
import { DEFAULT_WEEKS } from "../../model/report.js";

// A control's data attributes as the handler's arguments (data-board as board, and so on).
export function argumentsOf(element) {
  const args = {};
  for (const [name, value] of Object.entries(element.dataset || {})) {
    if (name !== "action") args[name] = value;
  }
  return args;
}

// A link clicked with a modifier or another button opens as the browser would.
export function leftToBrowser(element, event) {
  if (!element || element.tagName !== "A") return false;
  return Boolean(event.metaKey || event.ctrlKey || event.shiftKey) || (event.button !== undefined && event.button !== 0);
}

export function run(c, name, args) {
  const handler = c.handlers[name];
  if (typeof handler !== "function") return;
  try {
    Promise.resolve(handler(args)).catch((error) => c.sync.report(error));
  } catch (error) {
    c.sync.report(error);
  }
}

function onClick(c, event) {
  const target = event.target instanceof c.win.Element ? event.target : null;
  if (!target) return;
  if (target.closest(".due-field")) c.taskUi.showPicker(event);
  const state = c.store.state;
  if (state.ui.menu && !target.closest(".menu") && !target.closest('[data-action="toggle-menu"]')) {
    c.store.set("ui", { menu: null });
  }
  const element = target.closest("[data-action]");
  if (!element || !c.root.contains(element)) return;
  const name = element.getAttribute("data-action");
  if (typeof c.handlers[name] !== "function") return;
  if (element.closest(".menu-board") && c.store.state.ui.menu) c.store.set("ui", { menu: null });
  if (leftToBrowser(element, event)) return;
  event.preventDefault();
  run(c, name, argumentsOf(element));
}

function onInput(c, event) {
  const target = event.target;
  if (!target || !target.getAttribute) return;
  if (target.hasAttribute("data-field")) {
    c.taskUi.onField(event);
  } else if (target.hasAttribute("data-dlg")) {
    c.taskUi.onDialogField(event);
  } else if (target.id === "people-search") {
    c.view.team.query = target.value;
    c.draw.page();
  } else if (target.id === "search") {
    c.view.query = target.value;
    c.draw.overlay();
  }
}

function onChange(c, event) {
  const target = event.target;
  if (!target || !target.getAttribute) return;
  if (target.hasAttribute("data-setting")) {
    c.settings.set(target.getAttribute("data-setting"), target.value)
      .then(() => c.draw.page(), (error) => c.sync.report(error));
  } else if (target.hasAttribute("data-setting-export")) {
    c.view.exporting.boardId = target.value;
    c.view.exporting.message = "";
    c.view.exporting.error = false;
  } else if (target.id === "report-weeks") {
    const weeks = Number(target.value);
    c.view.report.weeks = Number.isFinite(weeks) && target.value !== "" ? weeks : DEFAULT_WEEKS;
    c.draw.page();
  } else if (target.hasAttribute("data-icon-file")) {
    const file = target.files && target.files[0];
    if (file) Promise.resolve(c.taskUi.uploadFile(file)).catch((error) => c.sync.report(error));
    target.value = "";
  } else if (target.hasAttribute("data-field")) {
    c.taskUi.onField(event);
  } else if (target.hasAttribute("data-dlg")) {
    c.taskUi.onDialogField(event);
  }
}

export async function newBoard(c, form) {
  const data = new c.win.FormData(form);
  const title = data.get("title") || "";
  const description = data.get("description") || "";
  try {
    const answer = await c.actions.createBoard({ title, description });
    c.store.set("ui", { dialog: null });
    const board = answer && (answer.board || answer);
    if (board && board.boardId != null) c.router.push(boardRoute(board.boardId));
    c.toast("Board created");
  } catch (error) {
    // The dialog is drawn again with the failure's sentence; what was typed goes back into it.
    c.store.set("ui", {
      dialog: { kind: "new-board", title, description, error: (error && error.message) || "Something went wrong. Try again." },
    });
  }
}

function onSubmit(c, event) {
  const form = event.target && event.target.closest ? event.target.closest("form[data-form]") : null;
  if (!form) return;
  event.preventDefault();
  const name = form.getAttribute("data-form");
  let work;
  if (name === "insp") work = c.taskUi.save();
  else if (name === "dlg-new-board") work = newBoard(c, form);
  else if (name.startsWith("dlg-")) work = c.taskUi.submitDialog(form);
  Promise.resolve(work).catch((error) => c.sync.report(error));
}

function onToggle(c, event) {
  const target = event.target;
  if (target && target.getAttribute && target.getAttribute("data-fold") === "archive") {
    c.view.archiveOpen = Boolean(target.open);
  }
}

export function installEvents(c) {
  const { root } = c;
  root.addEventListener("click", (event) => onClick(c, event));
  root.addEventListener("input", (event) => onInput(c, event));
  root.addEventListener("change", (event) => onChange(c, event));
  root.addEventListener("submit", (event) => onSubmit(c, event));
  // The toggle event does not bubble.
  root.addEventListener("toggle", (event) => onToggle(c, event), true);
}
