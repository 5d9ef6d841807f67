// The modal dialog pattern on top of the browser's own: Tab and Shift+Tab cycle within the open
// dialog instead of leaving for the browser's controls, and when the dialog goes away the focus
// returns to what opened it (the button of the menu whose item opened it, when that item is gone
// with the menu). The page rewrites dialogs from the store, so the dialog's leaving is seen as
// its element leaving the document.

import { ownerOf } from "./menu-keys.js";

const TABBABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), '
  + 'select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Where Tab (forward) or Shift+Tab (back) goes from position `current` of `count` stops inside
 * the dialog: an index to focus, or null to let the browser move within the dialog.
 */
export function trapStep(count, current, back) {
  if (!(count > 0)) return null;
  if (current < 0) return back ? count - 1 : 0;
  if (back && current === 0) return count - 1;
  if (!back && current === count - 1) return 0;
  return null;
}

function stopsIn(dialog) {
  return [...dialog.querySelectorAll(TABBABLE)].filter((element) =>
    !element.closest("[hidden], [inert]") && element.getClientRects().length > 0);
}

const MENU = '[role="menu"], [role="listbox"]';

function isModal(dialog) {
  try {
    return dialog.matches(":modal");
  } catch {
    // An engine without :modal opens every dialog of this page with showModal.
    return true;
  }
}

// A selector that finds the opener again after a redraw replaced its element.
function findAgain(element) {
  if (element.id) return `#${CSS.escape(element.id)}`;
  const menu = element.getAttribute("data-menu");
  const action = element.getAttribute("data-action");
  if (menu) return `[data-action="toggle-menu"][data-menu="${CSS.escape(menu)}"]`;
  if (action) return `[data-action="${CSS.escape(action)}"]`;
  return null;
}

const installed = new WeakSet();
export function installDialogFocus(doc) {
  if (!doc || typeof doc.addEventListener !== "function" || installed.has(doc)) return;
  installed.add(doc);
  let lastOutside = null;
  let watched = null;

  const openDialog = () => doc.querySelector("dialog[open]");

  function opener() {
    if (!lastOutside) return null;
    const menu = lastOutside.closest ? lastOutside.closest(MENU) : null;
    const owner = menu ? ownerOf(menu) : null;
    const element = owner || lastOutside;
    return { element, selector: findAgain(element) };
  }

  function restore(back) {
    const active = doc.activeElement;
    if (openDialog() || (active && active !== doc.body && active.isConnected)) return;
    let target = back.element.isConnected ? back.element : null;
    if (!target && back.selector) target = doc.querySelector(back.selector);
    if (target && typeof target.focus === "function") target.focus();
  }

  function watch(dialog) {
    if (watched && watched.dialog === dialog) return;
    if (watched) watched.observer.disconnect();
    const back = opener();
    const holder = dialog.parentElement;
    if (!back || !holder) {
      watched = null;
      return;
    }
    const observer = new MutationObserver(() => {
      if (dialog.isConnected && dialog.open) return;
      observer.disconnect();
      watched = null;
      // After the redraw that removed it, once the page had its chance to place the focus.
      setTimeout(() => restore(back), 0);
    });
    observer.observe(holder, { childList: true });
    // A dialog closed but left in place (Escape before the store is told) is seen here.
    dialog.addEventListener("close", () => setTimeout(() => {
      if (dialog.open || (watched && watched.dialog !== dialog)) return;
      observer.disconnect();
      watched = null;
      restore(back);
    }, 0), { once: true });
    watched = { dialog, observer };
  }

  doc.addEventListener("focusin", (event) => {
    const target = event.target;
    if (!target || typeof target.closest !== "function") return;
    const dialog = target.closest("dialog");
    if (dialog) watch(dialog);
    else lastOutside = target;
  });

  doc.addEventListener("keydown", (event) => {
    if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
    const dialog = openDialog();
    if (!dialog || !isModal(dialog)) return;
    const stops = stopsIn(dialog);
    const next = trapStep(stops.length, stops.indexOf(doc.activeElement), event.shiftKey);
    if (next === null) return;
    event.preventDefault();
    stops[next].focus();
  });
}
