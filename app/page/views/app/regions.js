// Writing a region of the page only when its markup changed, so that a poll that finds nothing
// new leaves the focus, the caret, an open menu and every scroll position alone.

const HTML_KEY = "html";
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

export function forgetMarkup(region) {
  if (region) delete region.dataset[HTML_KEY];
}

// Sets a region's markup. Equal markup does nothing and answers false; otherwise the markup is
// written with the focus, the selection and the inner scroll positions put back, and true.
export function setRegion(region, html, { keepScroll = true } = {}) {
  if (!region) return false;
  const markup = String(html ?? "");
  if (region.dataset[HTML_KEY] === markup) return false;
  const focus = focusedInside(region);
  const scrolls = keepScroll ? keptScrolls(region) : new Map();
  region.dataset[HTML_KEY] = markup;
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
