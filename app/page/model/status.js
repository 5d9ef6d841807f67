// The nine statuses with their labels, colour families and symbols, defined once so every
// view agrees.

import { statusLabels } from "../core.js";

const glyph = (base, mark, markTone) => Object.freeze({ base, mark, markTone });

const record = (key, tone, symbol) => Object.freeze({ key, label: statusLabels[key], tone, glyph: symbol });

export const STATUS = Object.freeze({
  todo: record("todo", "slate", glyph("outline", "none", "none")),
  inprogress: record("inprogress", "blue", glyph("half", "none", "none")),
  paused: record("paused", "amber", glyph("filled", "bars", "white")),
  blocked: record("blocked", "orange", glyph("outline", "slash", "status")),
  done: record("done", "green", glyph("filled", "tick", "white")),
  failed: record("failed", "red", glyph("outline", "cross", "status")),
  cancelled: record("cancelled", "violet", glyph("filled", "minus", "white")),
  skipped: record("skipped", "teal", glyph("filled", "skip", "white")),
  abandoned: record("abandoned", "stone", glyph("dashed", "fall", "status")),
});

export const STATUS_ORDER = Object.freeze(Object.keys(STATUS));

export function statusInfo(status) {
  return Object.hasOwn(STATUS, status) ? STATUS[status] : STATUS.todo;
}

export function statusLabel(status) {
  return statusInfo(status).label;
}
