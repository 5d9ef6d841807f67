// How an attention kind looks wherever attention is listed: Home, the board's strip and rows.

import { lineIcon } from "./icon.js";
import { statusSymbol } from "./status-symbol.js";

export const KIND_WORDS = Object.freeze({
  blocked: "Blocked",
  failed: "Failed",
  overdue: "Overdue",
  stale: "Stale",
  paused: "Paused",
});

export function kindWord(kind) {
  return Object.hasOwn(KIND_WORDS, kind) ? KIND_WORDS[kind] : "";
}

// Overdue and stale are conditions, not statuses, so they get marks of their own; the other
// kinds are statuses and borrow the status symbol.
export function kindSymbol(kind, size = 22) {
  const px = Number(size) || 22;
  if (kind === "overdue" || kind === "stale") {
    const icon = kind === "overdue" ? "clock" : "refresh";
    return `<span class="mark mark-${kind}" style="--s:${px}px" aria-hidden="true">${lineIcon(icon, px)}</span>`;
  }
  return statusSymbol(kind, px);
}
