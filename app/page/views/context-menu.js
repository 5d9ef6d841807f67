// Right-clicking in the desktop window: a task, a board or a category group header gets a short
// menu of what can be done to it, a text field gets Cut, Copy, Paste and Select All, and
// anywhere else nothing opens. The suite's menu scripts are loaded when this is installed, so
// a browser (which keeps its own menu) never fetches them.

import { PELLAM_REGISTRY } from "../pellam-commands.js";
import { pellamMenu } from "../pellam-menu.js";
import { boardRoute } from "../data/router.js";

const STYLE_SHEET = "../context-menu.css";
const SCRIPTS = ["../shell/icons.js", "../shell/context-menu.js", "../shell/registry-menu.js"];
const TITLE_SELECTOR = ".wr-title, .wc-title, .att-title, .br-name";
const MENU_LABEL = "Pellam";

export const COPIED = "Copied.";
export const COPY_REFUSED = "The clipboard refused the copy.";
export const NO_LINK = "This has no address to copy.";
export const NO_BOARD = "This is not on a board, so it has no address.";

const installed = new WeakSet();

function elementOf(target) {
  const node = target && target.nodeType === 3 ? target.parentElement : target;
  return node && typeof node.closest === "function" ? node : null;
}

// What was right-clicked: a task, a board or a group header, or null.
export function placeOf(target) {
  const element = elementOf(target);
  if (!element) return null;
  const task = element.closest('[data-action="open-task"]');
  if (task) return { context: "task", element: task };
  const board = element.closest('[data-action="open-board"]');
  if (board) return { context: "board", element: board };
  const head = element.closest(".lgroup-head");
  if (head) {
    const fold = head.querySelector('[data-action="toggle-group"]');
    return {
      context: "group",
      element: fold || head,
      folded: Boolean(fold) && fold.getAttribute("aria-expanded") === "false",
    };
  }
  return null;
}

export function titleOf(place) {
  const element = place && place.element;
  if (!element) return "";
  const named = element.querySelector(TITLE_SELECTOR);
  return String((named || element).textContent || "").replace(/\s+/g, " ").trim();
}

// The board or task a place opens, from the same data the page controller's action reads.
export function routeOf(place) {
  const element = place && place.element;
  if (!element || (place.context !== "task" && place.context !== "board")) return null;
  const boardId = element.getAttribute("data-board");
  if (!boardId) return null;
  const taskId = place.context === "task" ? element.getAttribute("data-item") : null;
  if (place.context === "task" && !taskId) return null;
  return boardRoute(boardId, { taskId });
}

// The address of the board or task a place opens, or "" when there is none to be had.
// `linkFor(route)` gives it, or a promise of it.
export function linkOf(place, linkFor) {
  const route = routeOf(place);
  if (!route || typeof linkFor !== "function") return Promise.resolve("");
  return Promise.resolve()
    .then(() => linkFor(route))
    .then((address) => (typeof address === "string" ? address : ""), () => "");
}

// The clipboard is asked at once, while the choice is still being handled.
function copyAndSay(text, copy, say) {
  let copying;
  try {
    if (typeof copy !== "function") throw new Error("no clipboard");
    copying = Promise.resolve(copy(text));
  } catch (error) {
    copying = Promise.reject(error);
  }
  return copying.then(() => say(COPIED), () => say(COPY_REFUSED));
}

// The menu items for a place. `copy(text)` writes to the clipboard (a promise); `say(text)`
// shows a toast; `link` is the address Copy link copies, made before the menu opens: the
// clipboard takes a copy only while the choice that asked for it is being handled. Every
// command but the copies clicks the place's own element, so the page controller runs the same
// action a click would.
export function itemsFor(place, { copy, say = () => {}, link = "", RegistryMenu } = {}) {
  if (!place || !RegistryMenu) return [];
  const act = {
    blocked: (id) => (id === "copy-link" && !routeOf(place) ? NO_BOARD : false),
    active: () => false,
    run: (id) => {
      if (id === "copy-title") return copyAndSay(titleOf(place), copy, say);
      if (id === "copy-link") return link ? copyAndSay(link, copy, say) : Promise.resolve(say(NO_LINK));
      place.element.click();
      return undefined;
    },
  };
  return RegistryMenu.build({
    registry: PELLAM_REGISTRY,
    context: place.context,
    spec: pellamMenu({ folded: Boolean(place.folded) }),
    act,
  });
}

function addStyleSheet(doc, href) {
  if ([...doc.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  const link = doc.createElement("link");
  link.rel = "stylesheet";
  link.href = href;
  doc.head.appendChild(link);
}

function loadScript(doc, src) {
  return new Promise((done, fail) => {
    const script = doc.createElement("script");
    script.src = src;
    script.onload = () => done();
    script.onerror = () => fail(new Error(`Could not load ${src}`));
    doc.head.appendChild(script);
  });
}

function clipboardWriter(win) {
  return (text) => {
    const clipboard = win.navigator && win.navigator.clipboard;
    if (!clipboard || typeof clipboard.writeText !== "function") return Promise.reject(new Error("no clipboard"));
    return clipboard.writeText(text);
  };
}

// Answers whether the menu is installed; false leaves right-clicking to the engine.
export async function installContextMenu(win, { say = () => {}, linkFor } = {}) {
  if (installed.has(win)) return true;
  const doc = win.document;
  addStyleSheet(doc, new URL(STYLE_SHEET, import.meta.url).href);
  try {
    for (const script of SCRIPTS) await loadScript(doc, new URL(script, import.meta.url).href);
  } catch {
    return false;
  }
  const { ContextMenu, RegistryMenu } = win;
  if (!ContextMenu || !RegistryMenu || typeof ContextMenu.install !== "function") return false;
  const copy = clipboardWriter(win);
  ContextMenu.install({
    doc,
    label: MENU_LABEL,
    provide: (event, target) => {
      const place = placeOf(target);
      return place ? linkOf(place, linkFor).then((link) => itemsFor(place, { copy, say, link, RegistryMenu })) : [];
    },
  });
  installed.add(win);
  return true;
}
