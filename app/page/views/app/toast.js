// The toast line: one sentence at a time and, after a change that can be taken back, its Undo
// button. A plain toast goes by itself; one with Undo lasts as long as the undo module keeps
// the offer up, which the pointer over it or the focus in it holds.

import { escapeHtml } from "../../core.js";

export const UNDO_LABEL = "Undo";

export function renderToast(toast) {
  if (!toast) return "";
  const text = escapeHtml(toast.text || "");
  if (!toast.undo) return text;
  return `<span class="toast-text">${text}</span>`
    + `<button type="button" class="toast-undo" data-action="undo" aria-keyshortcuts="Control+Z">${UNDO_LABEL}</button>`;
}

/**
 * `undo` is the undo module (or nothing); answers `show()`, which draws the store's toast.
 */
export function installToast({ element, store, undo, win, page, plainMs }) {
  let timer = null;
  const holding = () => Boolean(undo && element.classList.contains("has-undo"));

  // Hidden, the line keeps its text for the fade but not its button, so nothing unseen stays
  // in the tab order; a focus that was on the button goes to the page rather than nowhere.
  function hide() {
    const hadFocus = element.contains(win.document.activeElement);
    if (element.classList.contains("has-undo")) {
      element.textContent = element.querySelector(".toast-text")?.textContent || "";
    }
    element.classList.remove("show", "has-undo");
    if (hadFocus && page) page.focus({ preventScroll: true });
  }

  function show() {
    const toast = store.state.toast;
    if (timer !== null) win.clearTimeout(timer);
    timer = null;
    if (!toast) {
      hide();
      return;
    }
    const hadFocus = element.contains(win.document.activeElement);
    const markup = renderToast(toast);
    if (toast.undo) element.innerHTML = markup;
    else element.textContent = toast.text || "";
    element.classList.toggle("has-undo", Boolean(toast.undo));
    element.classList.add("show");
    if (hadFocus && !toast.undo && page) page.focus({ preventScroll: true });
    // An offer's toast ends when the undo module ends the offer; a new one that appears under
    // the pointer is held at once, since no pointer will enter it.
    if (toast.undo) {
      if (undo && element.matches(":hover")) undo.hold();
      return;
    }
    timer = win.setTimeout(() => {
      timer = null;
      hide();
    }, plainMs);
  }

  if (undo) {
    element.addEventListener("pointerenter", () => { if (holding()) undo.hold(); });
    element.addEventListener("pointerleave", () => {
      if (!element.contains(win.document.activeElement)) undo.release();
    });
    element.addEventListener("focusin", () => { if (holding()) undo.hold(); });
    element.addEventListener("focusout", (event) => {
      if (!element.contains(event.relatedTarget) && !element.matches(":hover")) undo.release();
    });
  }

  return { show };
}
