// The document's keys: Escape's three steps, the arrows and Enter in the search box, "/" and
// Ctrl+K to search, Enter or Space on a Team row, Alt with an arrow to move the focused
// category, and Ctrl+Z to take back the last change while its toast is up.

import { boardRoute } from "../../data/router.js";
import { resultTarget, searchResults } from "../search.js";
import { chosenResult, installSearchCombo } from "./search-combo.js";
import { arrowStep } from "./order.js";
import { run } from "./events.js";

const TYPING = new Set(["INPUT", "TEXTAREA", "SELECT"]);
const ARROWS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]);

function clearSearch(c) {
  c.view.query = "";
  const box = c.doc.getElementById("search");
  if (box) box.value = "";
  c.draw.overlay();
}

function onEscape(c, event) {
  const state = c.store.state;
  if (c.view.query !== "") {
    event.preventDefault();
    clearSearch(c);
    return;
  }
  if (state.ui.menu) {
    event.preventDefault();
    c.store.set("ui", { menu: null });
    return;
  }
  if (c.taskUi.taskRoute() && !state.ui.dialog) {
    event.preventDefault();
    c.taskUi.closeTask();
  }
}

// Enter in the search box opens the option the arrows picked, else the first result.
function openResult(c, combo, event) {
  const chosen = chosenResult(searchResults(c.store.state, c.view.query), combo.active());
  if (!chosen) return;
  event.preventDefault();
  const target = resultTarget(chosen);
  if (target.action === "open-board") {
    c.view.query = "";
    c.router.push(boardRoute(target.board));
  } else {
    run(c, "open-task", { board: target.board, item: target.item });
  }
  c.view.query = "";
  const box = c.doc.getElementById("search");
  if (box) box.value = "";
  c.draw.overlay();
}

function moveFocusedCategory(c, event) {
  const active = c.doc.activeElement;
  if (!active || !c.root.contains(active)) return;
  const chip = active.closest("[data-drag-category]");
  const menu = active.closest(".cat-menu");
  let categoryId = null;
  if (chip) categoryId = chip.getAttribute("data-drag-category");
  else if (menu) {
    const owner = menu.closest("[data-category]") || menu.querySelector("[data-category]");
    categoryId = owner ? owner.getAttribute("data-category") : null;
    if (categoryId === null) {
      const button = menu.querySelector('[data-action="toggle-menu"][data-menu^="cat:"]');
      if (button) categoryId = button.getAttribute("data-menu").slice(4);
    }
  }
  if (categoryId === null) return;
  const step = arrowStep(event.key, c.pageActions.vertical());
  event.preventDefault();
  if (step === 0) return;
  c.pageActions.stepCategory(categoryId, step).catch((error) => c.sync.report(error));
}

function onKey(c, combo, event) {
  const target = event.target;
  const tag = target && target.tagName;
  if (event.key === "Escape") {
    onEscape(c, event);
    return;
  }
  // Enter or an arrow that finishes a composition (an input method's candidate list) belongs to
  // the input method, not to the results.
  if (target && target.id === "search" && !event.isComposing) {
    if (event.key === "Enter") {
      openResult(c, combo, event);
      return;
    }
    if (combo.onKey(event)) return;
  }
  if ((event.key === "Enter" || event.key === " ") && target && target.getAttribute
    && target.getAttribute("data-action") === "select-person") {
    event.preventDefault();
    target.click();
    return;
  }
  const searchKey = (event.key === "/" && !event.ctrlKey && !event.metaKey && !event.altKey)
    || ((event.ctrlKey || event.metaKey) && (event.key === "k" || event.key === "K"));
  if (searchKey && !TYPING.has(tag) && !(target && target.isContentEditable)) {
    event.preventDefault();
    run(c, "focus-search", {});
    return;
  }
  if (event.altKey && !event.ctrlKey && !event.metaKey && ARROWS.has(event.key)) moveFocusedCategory(c, event);
  // Ctrl+Z in a text field is the field's own undo; elsewhere it takes back the change whose
  // toast is up.
  if (undoKey(event) && c.undo && c.undo.active() && !isTextField(target) && !c.store.state.ui.dialog) {
    event.preventDefault();
    run(c, "undo", {});
  }
}

// Boxes and buttons keep nothing that Ctrl+Z could take back; text fields do.
const NOT_TEXT = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);
export function isTextField(target) {
  if (!target) return false;
  if (target.isContentEditable || target.tagName === "TEXTAREA") return true;
  return target.tagName === "INPUT" && !NOT_TEXT.has(String(target.type || "text").toLowerCase());
}

function undoKey(event) {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && (event.key === "z" || event.key === "Z");
}

export function installKeys(c) {
  const combo = installSearchCombo(c);
  c.doc.addEventListener("keydown", (event) => onKey(c, combo, event));
}
