// The header's search box as a combobox over the results pop-up. The focus stays in the box so
// typing goes on, the up and down arrows move an active option, and the box tells assistive
// technology whether the list shows and which option is active. The box and the pop-up are
// written by other redraws (typing redraws the overlay, a poll or a route change the header), so
// their state is put back after every rewrite of either region.

import { menuStep } from "../parts/menu-keys.js";
import { SEARCH_POP_ID } from "../frame.js";
import { resultTarget } from "../search.js";

// "Nothing found" is an option that cannot be picked.
const OPTION = '[role="option"]:not([aria-disabled="true"])';

/** What a result row opens, read from its attributes: the same shape as `resultTarget`. */
export function optionTarget(element) {
  return {
    action: element.getAttribute("data-action"),
    board: element.getAttribute("data-board") ?? "",
    item: element.getAttribute("data-item"),
  };
}

export function sameTarget(a, b) {
  return Boolean(a && b) && a.action === b.action && a.board === b.board && (a.item ?? null) === (b.item ?? null);
}

/**
 * The result Enter opens: the active one when the arrows picked one that is still listed, else
 * the first; null when there is none.
 */
export function chosenResult(results, active) {
  const list = results || [];
  return (active && list.find((result) => sameTarget(resultTarget(result), active))) || list[0] || null;
}

function put(element, name, value) {
  if (value === null) {
    if (element.hasAttribute(name)) element.removeAttribute(name);
  } else if (element.getAttribute(name) !== value) {
    element.setAttribute(name, value);
  }
}

/**
 * Listens for the arrows in the search box and follows the rewrites of the header and the
 * overlay. Answers { onKey(event) (true when it used the key), active() }.
 */
export function installSearchCombo(c) {
  const { doc, win } = c;
  // The active option by what it opens, not by its place, so a redraw that keeps the option
  // (a poll with nothing new for it) keeps it active and one that drops it lets it go.
  let active = null;

  const options = () => {
    const pop = doc.getElementById(SEARCH_POP_ID);
    return pop ? [...pop.querySelectorAll(OPTION)] : [];
  };

  function apply({ reveal = false } = {}) {
    const pop = doc.getElementById(SEARCH_POP_ID);
    const rows = options();
    const current = active ? rows.find((row) => sameTarget(optionTarget(row), active)) || null : null;
    if (!current) active = null;
    for (const row of rows) put(row, "aria-selected", row === current ? "true" : "false");
    if (pop) pop.classList.toggle("has-active", Boolean(current));
    const box = doc.getElementById("search");
    if (box) {
      put(box, "aria-expanded", pop ? "true" : "false");
      put(box, "aria-activedescendant", current ? current.id : null);
    }
    if (current && reveal && typeof current.scrollIntoView === "function") current.scrollIntoView({ block: "nearest" });
  }

  if (typeof win.MutationObserver === "function") {
    const watch = new win.MutationObserver(() => apply());
    if (c.regions.hdr) watch.observe(c.regions.hdr, { childList: true });
    // A search key or a poll may rewrite single rows of the pop-up, deep in the overlay.
    if (c.regions.overlay) watch.observe(c.regions.overlay, { childList: true, subtree: true });
  }

  // Typing changes the list, so no option stays active (the first is again what Enter opens).
  doc.addEventListener("input", (event) => {
    if (event.target && event.target.id === "search") {
      active = null;
      apply();
    }
  });

  function onKey(event) {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return false;
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
    const rows = options();
    if (!rows.length) return false;
    const at = active ? rows.findIndex((row) => sameTarget(optionTarget(row), active)) : -1;
    const next = menuStep(rows.length, at, event.key);
    if (next === null) return false;
    event.preventDefault();
    active = optionTarget(rows[next]);
    apply({ reveal: true });
    return true;
  }

  return { onKey, active: () => active };
}
