// Small pure helpers shared by the data layer, the work model and the views.
// Nothing here keeps state or touches the document; the current time is passed in.

export const STATUS_KEYS = Object.freeze([
  "todo", "inprogress", "paused", "blocked", "done", "failed", "cancelled", "skipped", "abandoned",
]);

export const statusLabels = Object.freeze({
  todo: "To do",
  inprogress: "In progress",
  paused: "Paused",
  blocked: "Blocked",
  done: "Done",
  failed: "Failed",
  cancelled: "Cancelled",
  skipped: "Skipped",
  abandoned: "Abandoned",
});

export const FINISHED_STATUSES = Object.freeze(new Set(["done", "cancelled", "skipped", "abandoned"]));
export const TERMINAL_STATUSES = Object.freeze(new Set([...FINISHED_STATUSES, "failed"]));

export const CURRENT_BOARD = "Current";
export const BOARD_TITLE_MAX = 120;

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const ENTITY = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#039;" };
const SPECIAL = /[&<>"']/;
const SPECIALS = /[&<>"']/g;

// One pass, and none at all for the usual text with nothing to escape: a board's redraw escapes
// every title, name and attribute of every task, and five replacements a value were a large
// share of it in the desktop window's engine.
export function escapeHtml(value) {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return SPECIAL.test(text) ? text.replace(SPECIALS, (ch) => ENTITY[ch]) : text;
}

// A JSON object, as opposed to an array, null or a plain value.
export function isPlainObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// The raw value of one cookie in a document's cookie text, or null when it is not set.
export function cookieValue(cookieText, name) {
  const prefix = name + "=";
  const entry = String(cookieText || "")
    .split(";")
    .map((part) => part.trim())
    .find((part) => part.startsWith(prefix));
  return entry === undefined ? null : entry.slice(prefix.length);
}

// A value that is not valid percent-encoding is kept as it was sent.
export function decodeCookieValue(value) {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

export function isFinished(item) {
  return Boolean(item) && FINISHED_STATUSES.has(item.status);
}

export function isTerminal(item) {
  return Boolean(item) && TERMINAL_STATUSES.has(item.status);
}

export function isNote(item) {
  return Boolean(item) && item.kind === "note";
}

export function workRank(item) {
  if (isFinished(item)) return 2;
  if (item && item.status === "paused") return 1;
  return 0;
}

export function byWorkState(rows) {
  const ranks = [[], [], []];
  for (const row of rows || []) ranks[workRank(row)].push(row);
  return [...ranks[0], ...ranks[1], ...ranks[2]];
}

export function completionChange(item) {
  if (item && item.status === "done") return { status: "todo", percentComplete: null };
  return { status: "done" };
}

export function subtreeIds(items, itemId) {
  const children = new Map();
  for (const item of items || []) {
    const parent = item.parentId ?? null;
    if (parent === null) continue;
    const key = String(parent);
    if (!children.has(key)) children.set(key, []);
    children.get(key).push(item.itemId);
  }
  const ids = [itemId];
  // A visited set keeps a malformed answer with a parent cycle from looping forever.
  const seen = new Set([String(itemId)]);
  for (let i = 0; i < ids.length; i += 1) {
    for (const child of children.get(String(ids[i])) || []) {
      if (seen.has(String(child))) continue;
      seen.add(String(child));
      ids.push(child);
    }
  }
  return ids;
}

export function isInactive(board) {
  return Boolean(board && board.archivedAt);
}

export function isCurrentBoard(board) {
  if (!board) return false;
  return String(board.title ?? "").trim().toLowerCase() === CURRENT_BOARD.toLowerCase();
}

export function boardRenameRefusal(board, title) {
  const wanted = String(title ?? "").trim();
  if (!wanted) return "Give the board a name";
  if ([...wanted].length > BOARD_TITLE_MAX) {
    return `A board name can be at most ${BOARD_TITLE_MAX} characters.`;
  }
  if (isCurrentBoard(board)) {
    return "The Current board keeps its name. Make another board for other work.";
  }
  if (wanted.toLowerCase() === CURRENT_BOARD.toLowerCase()) {
    return "Current is the name of each account's default board, so no other board can take it.";
  }
  if (isInactive(board)) return "This board is archived. Restore it to rename it.";
  return "";
}

// The instant of a date value in milliseconds, or NaN. Null and the empty text are not dates
// (new Date(null) would otherwise read as 1970).
export function timeOf(value) {
  if (value === null || value === undefined || value === "") return NaN;
  if (value instanceof Date) return value.getTime();
  if (typeof value === "number") return value;
  if (typeof value !== "string") return NaN;
  return Date.parse(value);
}

// The given moment in milliseconds; none, or one that is not a date, means now.
export function nowMs(now) {
  if (now === undefined || now === null) return Date.now();
  const ms = timeOf(now);
  return Number.isFinite(ms) ? ms : Date.now();
}

export function isOverdue(item, now) {
  if (!item || !item.dueAt || isTerminal(item)) return false;
  const due = timeOf(item.dueAt);
  if (!Number.isFinite(due)) return false;
  return due < nowMs(now);
}

export function overdueItems(items, now) {
  return (items || []).filter((item) => !isNote(item) && isOverdue(item, now));
}

export function overallCompletion(items) {
  let sum = 0;
  let count = 0;
  for (const item of items || []) {
    const value = item ? item.effectiveProgressPercent : null;
    if (value === null || value === undefined || value === "") continue;
    const number = Number(value);
    if (!Number.isFinite(number)) continue;
    sum += number;
    count += 1;
  }
  return count ? Math.round(sum / count) : 0;
}

export function tasksOnly(items) {
  return (items || []).filter((item) => !isNote(item));
}

export function isActive(item) {
  return !isNote(item) && !isFinished(item);
}

export function statusCounts(items) {
  const counts = Object.fromEntries(STATUS_KEYS.map((key) => [key, 0]));
  for (const item of tasksOnly(items)) {
    if (Object.hasOwn(counts, item.status)) counts[item.status] += 1;
  }
  return counts;
}

export function percentIsSet(value) {
  if (value === null || value === undefined || value === "") return false;
  if (typeof value === "string" && !value.trim()) return false;
  return Number.isFinite(Number(value));
}

function dueInstant(formValue) {
  if (formValue === null || formValue === undefined || formValue === "") return null;
  const ms = timeOf(formValue);
  return Number.isFinite(ms) ? new Date(ms).toISOString() : undefined;
}

export function changedFields(item, values) {
  const saved = item || {};
  const form = values || {};
  const changes = {};
  if (form.titleMarkdown !== undefined) {
    const title = String(form.titleMarkdown).trim();
    if (title !== saved.titleMarkdown) changes.titleMarkdown = title;
  }
  for (const field of ["descriptionMarkdown", "status", "statusReason"]) {
    if (form[field] !== undefined && form[field] !== saved[field]) changes[field] = form[field];
  }
  if (form.percentComplete !== undefined) {
    const percent = percentIsSet(form.percentComplete) ? Number(form.percentComplete) : null;
    const before = percentIsSet(saved.percentComplete) ? Number(saved.percentComplete) : null;
    if (percent !== before) changes.percentComplete = percent;
  }
  if (form.priority !== undefined && form.priority !== null && form.priority !== "") {
    const priority = Number(form.priority);
    if (Number.isFinite(priority) && priority !== saved.priority) changes.priority = priority;
  }
  if (form.dueAt !== undefined) {
    const due = dueInstant(form.dueAt);
    // A form value that is not a date is left out rather than sent as a clear.
    if (due !== undefined) {
      const before = saved.dueAt === undefined || saved.dueAt === "" ? null : saved.dueAt;
      if (due === null || before === null) {
        if (due !== before) changes.dueAt = due;
      } else if (timeOf(due) !== timeOf(before)) {
        changes.dueAt = due;
      }
    }
  }
  if (form.flagged !== undefined && Boolean(form.flagged) !== Boolean(saved.flagged)) {
    changes.flagged = Boolean(form.flagged);
  }
  return changes;
}

function pad(number) {
  return String(number).padStart(2, "0");
}

export function shortMonth(date) {
  return MONTHS[date.getMonth()];
}

// Written by hand rather than through Intl so the order and the clock stay British
// whatever the browser's locale.
export function formatDueDate(value) {
  const ms = timeOf(value);
  if (!Number.isFinite(ms)) return "";
  const date = new Date(ms);
  return `${date.getDate()} ${shortMonth(date)} ${date.getFullYear()}, ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function dateTimeInputValue(value) {
  const ms = timeOf(value);
  if (!Number.isFinite(ms)) return "";
  const date = new Date(ms);
  const year = String(date.getFullYear()).padStart(4, "0");
  return `${year}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
