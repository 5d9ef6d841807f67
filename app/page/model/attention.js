// When each task last really changed, and which tasks need attention and in what order.
// Every function is pure and takes the current time as `now`.

import { isOverdue, isNote, nowMs, shortMonth, timeOf } from "../core.js";
import { toActor } from "./identity.js";

export const DAY_MS = 86400000;
export const STALE_DAYS = 3;
export const STALE_STATUSES = Object.freeze(["todo", "inprogress", "paused", "blocked"]);
export const ATTENTION_KINDS = Object.freeze(["blocked", "failed", "overdue", "stale"]);
export const NO_REASON = "No reason recorded";
export const REASON_STATUSES = Object.freeze(["blocked", "failed", "paused", "cancelled", "skipped", "abandoned"]);

const hasTime = (value) => Number.isFinite(timeOf(value));
const parentKey = (item) => (item.parentId === undefined || item.parentId === null ? null : String(item.parentId));

// "Updated" on a task is the latest change to it or anything beneath it: the server's own
// `updatedAt` on a parent does not move when a child is edited.
export function recencyMap(items) {
  const list = (items || []).filter(Boolean);
  const children = new Map();
  for (const item of list) {
    const parent = parentKey(item);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(item);
  }
  const map = new Map();
  const visiting = new Set();
  const own = (item) => ({
    at: hasTime(item.updatedAt) ? item.updatedAt : hasTime(item.createdAt) ? item.createdAt : null,
    by: item.updatedBy ?? null,
  });
  const climb = (frame, entry) => {
    if (entry.at !== null && (frame.at === null || timeOf(entry.at) > timeOf(frame.at))) {
      frame.at = entry.at;
      frame.by = entry.by;
    }
  };
  // Depth first with an explicit stack: the server accepts subtask chains of any depth, and
  // recursion would overflow the call stack a few thousand levels down.
  const visit = (start) => {
    if (map.has(start.itemId)) return;
    const enter = (item) => {
      const id = String(item.itemId);
      visiting.add(id);
      return { item, id, ...own(item), kids: children.get(id) || [], next: 0 };
    };
    const stack = [enter(start)];
    while (stack.length) {
      const frame = stack[stack.length - 1];
      if (frame.next < frame.kids.length) {
        const child = frame.kids[frame.next];
        frame.next += 1;
        // A parent cycle in a malformed answer would otherwise be walked without end.
        if (visiting.has(String(child.itemId))) continue;
        if (map.has(child.itemId)) climb(frame, map.get(child.itemId));
        else stack.push(enter(child));
        continue;
      }
      stack.pop();
      visiting.delete(frame.id);
      const entry = { at: frame.at, by: frame.by };
      map.set(frame.item.itemId, entry);
      if (stack.length) climb(stack[stack.length - 1], entry);
    }
  };
  for (const item of list) if (parentKey(item) === null) visit(item);
  for (const item of list) if (!map.has(item.itemId)) visit(item);
  return map;
}

// Accepts the whole recency map or one item's entry.
function recencyOf(item, recency) {
  if (recency instanceof Map) return recency.get(item.itemId) || null;
  return recency || null;
}

function recencyTime(item, recency) {
  const entry = recencyOf(item, recency);
  if (entry && hasTime(entry.at)) return timeOf(entry.at);
  return hasTime(item.updatedAt) ? timeOf(item.updatedAt) : NaN;
}

export function isStale(item, recency, now) {
  if (!item || isNote(item) || !STALE_STATUSES.includes(item.status)) return false;
  const at = recencyTime(item, recency);
  if (!Number.isFinite(at)) return false;
  return nowMs(now) - at >= STALE_DAYS * DAY_MS;
}

export function reasonOf(item) {
  const reason = item && typeof item.statusReason === "string" ? item.statusReason.trim() : "";
  return reason || NO_REASON;
}

export function attentionKind(item, recency, now) {
  if (!item || isNote(item)) return null;
  if (item.status === "blocked") return "blocked";
  if (item.status === "failed") return "failed";
  if (isOverdue(item, nowMs(now))) return "overdue";
  if (isStale(item, recency, now)) return "stale";
  return null;
}

const timeOr0 = (value) => {
  const time = timeOf(value);
  return Number.isFinite(time) ? time : 0;
};
const kindRank = (kind) => ATTENTION_KINDS.indexOf(kind);

// Sorts by keys worked out once per value: a comparator that parses dates would parse each
// one again on every comparison, about forty times per entry for a large board. Stable, as
// Array.prototype.sort is, so equal keys keep the values' order.
export function sortByKey(values, keyOf, compare) {
  const keyed = values.map((value) => ({ value, key: keyOf(value) }));
  keyed.sort((a, b) => compare(a.key, b.key));
  return keyed.map(({ value }) => value);
}

function entryKey(entry) {
  return {
    rank: kindRank(entry.kind),
    // Overdue and stale go oldest first; blocked and failed newest first.
    time: entry.kind === "overdue" ? timeOr0(entry.item.dueAt) : timeOr0(entry.at),
    ascending: entry.kind === "overdue" || entry.kind === "stale",
  };
}

function compareKeys(a, b) {
  const byKind = a.rank - b.rank;
  if (byKind) return byKind;
  return a.ascending ? a.time - b.time : b.time - a.time;
}

export function attentionList(items, { now, boardOf = () => null, recency = recencyMap(items) } = {}) {
  const ms = nowMs(now);
  const entries = [];
  for (const item of items || []) {
    if (!item) continue;
    const kind = attentionKind(item, recency, ms);
    if (!kind) continue;
    const entry = recency.get(item.itemId) || { at: null, by: null };
    entries.push({
      kind,
      item,
      board: boardOf(item) ?? null,
      at: entry.at,
      by: toActor(entry.by),
      reason: kind === "blocked" || kind === "failed" ? reasonOf(item) : "",
      overdue: kind !== "overdue" && isOverdue(item, ms),
      stale: kind !== "stale" && isStale(item, recency, ms),
    });
  }
  return sortByKey(entries, entryKey, compareKeys);
}

export function interleaveByKind(entries) {
  const queues = ATTENTION_KINDS.map((kind) => (entries || []).filter((entry) => entry.kind === kind));
  const result = [];
  const positions = queues.map(() => 0);
  let left = queues.reduce((sum, queue) => sum + queue.length, 0);
  while (left > 0) {
    queues.forEach((queue, at) => {
      if (positions[at] < queue.length) {
        result.push(queue[positions[at]]);
        positions[at] += 1;
        left -= 1;
      }
    });
  }
  return result;
}

function localMidnight(ms) {
  const date = new Date(ms);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

export function dueWords(value, now) {
  const due = timeOf(value);
  if (!Number.isFinite(due)) return "";
  // Rounding absorbs the hour that a daylight-saving change adds to or takes from a day.
  const days = Math.round((localMidnight(due) - localMidnight(nowMs(now))) / DAY_MS);
  if (days === 0) return "today";
  if (days === -1) return "yesterday";
  if (days < 0) return `${-days} days ago`;
  const date = new Date(due);
  return `${date.getDate()} ${shortMonth(date)}`;
}

export function attentionDetail(entry, now) {
  if (!entry) return "";
  const item = entry.item || {};
  switch (entry.kind) {
    case "blocked":
    case "failed":
      return entry.reason || reasonOf(item);
    case "overdue":
      return hasTime(item.dueAt) ? `Due ${dueWords(item.dueAt, now)}` : "Overdue";
    case "stale": {
      const at = hasTime(entry.at) ? timeOf(entry.at) : timeOf(item.updatedAt);
      const days = Number.isFinite(at) ? Math.floor((nowMs(now) - at) / DAY_MS) : STALE_DAYS;
      return `No update for ${Math.max(STALE_DAYS, days)} days`;
    }
    default:
      return "";
  }
}
