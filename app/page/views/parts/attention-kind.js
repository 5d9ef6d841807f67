// How an attention kind looks wherever attention is listed: Home, the board's strip and rows.

import { lineIcon, taskIcon } from "./icon.js";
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

// A task's icon square, or a plain square with the file drawing, so attention rows line up.
export function iconOrBlank(item, size, iconSrc) {
  const icon = item && item.icon ? taskIcon(item.icon, size, iconSrc) : "";
  if (icon) return icon;
  return `<span class="ticon ticon-plain" style="--s:${Number(size) || 24}px" aria-hidden="true">${lineIcon("file", 18)}</span>`;
}
