// Writing a region of the page only when its markup changed, so that a poll that finds nothing
// new leaves the focus, the caret, an open menu and every scroll position alone.

import { splitKeyed, changedParts } from "./keyed.js";

// Beyond the menu, tab, layout and category, the status, board, item and target tell apart the
// many buttons of one action in a menu or a list, so a redraw under an open menu keeps the
// focus on the very option it was on rather than the first of its kind.
const FOCUS_ATTRIBUTES = ["data-menu", "data-tab", "data-layout", "data-category", "data-status", "data-board", "data-item", "data-to"];

function cssString(value) {
  return `"${String(value).replace(/["\\]/g, "\\$&")}"`;
}

function cssId(value) {
  const escape = globalThis.CSS && typeof globalThis.CSS.escape === "function"
    ? globalThis.CSS.escape
    : (text) => String(text).replace(/[^a-zA-Z0-9_-]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `#${escape(String(value))}`;
}

// How to find the focused element again in new markup: its id, else its action with the
// attributes that tell two controls of one action apart.
export function focusSelector(element) {
  if (!element || typeof element.getAttribute !== "function") return null;
  const id = element.getAttribute("id");
  if (id) return cssId(id);
  const action = element.getAttribute("data-action");
  if (!action) return null;
  let selector = `[data-action=${cssString(action)}]`;
  for (const name of FOCUS_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (value !== null) selector += `[${name}=${cssString(value)}]`;
  }
  return selector;
}

function focusedInside(region) {
  const doc = region.ownerDocument;
  const active = doc && doc.activeElement;
  if (!active || active === region || !region.contains(active)) return null;
  const note = { selector: focusSelector(active), start: null, end: null };
  try {
    if (typeof active.selectionStart === "number") {
      note.start = active.selectionStart;
      note.end = active.selectionEnd;
    }
  } catch {
    // Inputs such as number fields have no selection to read.
  }
  return note;
}

function refocus(region, note) {
  if (!note || !note.selector) return;
  let target = null;
  try {
    target = region.querySelector(note.selector);
  } catch {
    target = null;
  }
  if (!target || typeof target.focus !== "function") return;
  target.focus({ preventScroll: true });
  if (note.start === null) return;
  try {
    target.setSelectionRange(note.start, note.end);
  } catch {
    // Some field types take no selection; the focus is what matters.
  }
}

export function keptScrolls(region) {
  const kept = new Map();
  for (const element of region.querySelectorAll("[data-keep-scroll]")) {
    kept.set(element.getAttribute("data-keep-scroll"), { x: element.scrollLeft, y: element.scrollTop });
  }
  return kept;
}

export function putScrolls(region, lookup) {
  for (const element of region.querySelectorAll("[data-keep-scroll]")) {
    const position = lookup(element.getAttribute("data-keep-scroll"));
    if (!position) continue;
    element.scrollLeft = position.x;
    element.scrollTop = position.y;
  }
}

// What each region shows, kept beside the document rather than in it: a 2,000-task page's
// markup as an attribute would be a second copy in the document, and rewriting it would be a
// change of the page itself on every patch.
const drawnMarkup = new WeakMap();

export function forgetMarkup(region) {
  if (region) drawnMarkup.delete(region);
}

// Whether the region shows something other than its last markup: a part held back for a drag.
export function heldBack(region) {
  const drawn = region ? drawnMarkup.get(region) : null;
  return Boolean(drawn) && drawn.markup === null;
}

// Classes the drag listeners put on the element under way; a part written afresh keeps them.
const TRANSIENT_CLASSES = ["is-dragging", "is-drop-target", "drop-before", "drop-after", "is-over"];

// The outermost keyed elements of the region, by key; null when a key shows twice, which the
// markup's own split would have refused, so the document is not what was drawn.
function keyedElements(region) {
  const found = new Map();
  for (const element of region.querySelectorAll("[data-region]")) {
    const key = element.getAttribute("data-region");
    const outer = element.parentElement && element.parentElement.closest("[data-region]");
    if (outer && region.contains(outer)) continue;
    if (found.has(key)) return null;
    found.set(key, element);
  }
  return found;
}

// Writes only the changed parts of a keyed region. Answers the parts' markup as now drawn and
// whether anything was written, or null when the document does not match what was drawn and
// the whole region must be written.
function patchParts(region, drawn, next, changed) {
  if (changed.length === 0) return { shown: next.parts, wrote: false };
  const live = keyedElements(region);
  if (!live) return null;
  const olds = changed.map((at) => live.get(next.keys[at]));
  if (olds.some((element) => !element)) return null;
  const shown = next.parts.slice();
  const writes = [];
  changed.forEach((at, index) => {
    // The element being dragged stays as it is until the drag ends: taking it out of the
    // document would end the drag without its drop.
    if (olds[index].classList.contains("is-dragging")) shown[at] = drawn.parts[at];
    else writes.push(index);
  });
  if (writes.length === 0) return { shown, wrote: false };
  // One parse for every changed part, then each element takes its old one's place.
  const template = region.ownerDocument.createElement("template");
  template.innerHTML = writes.map((index) => next.parts[changed[index]]).join("");
  const fresh = [...template.content.children];
  if (fresh.length !== writes.length
    || fresh.some((element, n) => element.getAttribute("data-region") !== next.keys[changed[writes[n]]])) return null;
  fresh.forEach((element, n) => {
    const old = olds[writes[n]];
    const scrolls = keptScrolls(old);
    for (const name of TRANSIENT_CLASSES) if (old.classList.contains(name)) element.classList.add(name);
    old.replaceWith(element);
    putScrolls(element, (scrollName) => scrolls.get(scrollName));
  });
  return { shown, wrote: true };
}

// Sets a region's markup. Equal markup does nothing and answers false; otherwise the markup is
// written with the focus, the selection and the inner scroll positions put back, and true.
// A keyed region (see keyed.js) whose frame is unchanged has only its changed parts written.
export function setRegion(region, html, { keepScroll = true, keyed = false } = {}) {
  if (!region) return false;
  const markup = String(html ?? "");
  const drawn = drawnMarkup.get(region);
  if (drawn && drawn.markup === markup) return false;
  const focus = focusedInside(region);
  const split = keyed ? splitKeyed(markup) : null;
  if (split && drawn && drawn.split) {
    const changed = changedParts(drawn.split, split);
    const patched = changed && patchParts(region, drawn.split, split, changed);
    if (patched) {
      const { shown, wrote } = patched;
      const whole = shown.every((part, at) => part === split.parts[at]);
      // A part held back for a drag leaves the region unlike the markup: no markup is noted,
      // so the next redraw compares part by part and writes it then.
      drawnMarkup.set(region, { markup: whole ? markup : null, split: { ...split, parts: shown } });
      const active = region.ownerDocument && region.ownerDocument.activeElement;
      if (wrote && focus && !(active && region.contains(active))) refocus(region, focus);
      return wrote;
    }
  }
  const scrolls = keepScroll ? keptScrolls(region) : new Map();
  drawnMarkup.set(region, { markup, split });
  region.innerHTML = markup;
  if (keepScroll) putScrolls(region, (name) => scrolls.get(name));
  refocus(region, focus);
  return true;
}

// Runs a writer of some region (the header's own writer, say) with the focus kept as above.
export function withFocusKept(region, write) {
  const focus = region ? focusedInside(region) : null;
  const changed = write();
  if (changed && region) refocus(region, focus);
  return changed;
}
