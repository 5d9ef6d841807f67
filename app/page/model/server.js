// What the connected server can do. The client ships ahead of some servers: an older one
// lacks routes and sends no entity tags.

import { FEATURES } from "../data/api.js";

export const CURRENT_KEYS = Object.freeze(["lastChangeAt", "archiveSource", "keepActive"]);
export const NOT_YET = "is not available on this server yet.";

const pairs = (list) => Object.freeze(list.map(([value, label]) => Object.freeze({ value, label })));

// A priority's name is its place in this list; an older server knows only the middle three.
export const PRIORITY_NAMES = Object.freeze(["Lowest", "Low", "Normal", "High", "Highest"]);

export const PRIORITY_CHOICES = Object.freeze({
  current: pairs(PRIORITY_NAMES.map((label, value) => [value, label])),
  older: pairs([[1, "Low"], [2, "Normal"], [3, "High"]]),
});

export const OLDER_POLL_FLOOR = 30;

export function serverLevel(boards) {
  if (!Array.isArray(boards) || boards.length === 0) return "unknown";
  const current = boards.some((board) =>
    board && typeof board === "object" && CURRENT_KEYS.some((key) => Object.hasOwn(board, key)));
  return current ? "current" : "older";
}

export function capabilities(boards, missing = new Set()) {
  const level = serverLevel(boards);
  const older = level === "older";
  const gone = missing instanceof Set ? missing : new Set(missing || []);
  const has = (name) => !older && !gone.has(name);
  return {
    level,
    older,
    people: has(FEATURES.people) && !gone.has(FEATURES.activity),
    activity: has(FEATURES.activity),
    report: has(FEATURES.report),
    settings: has(FEATURES.settings),
    icons: has(FEATURES.icons),
    reorder: has(FEATURES.categoryOrder),
    deleteCategory: has(FEATURES.categoryDelete),
    keepActive: !older,
    priorities: older ? PRIORITY_CHOICES.older : PRIORITY_CHOICES.current,
    pollFloor: older ? OLDER_POLL_FLOOR : 0,
  };
}

export function notYet(name) {
  return `${name} ${NOT_YET}`;
}
