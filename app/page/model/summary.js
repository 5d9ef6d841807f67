// Each board's summary for Home and the All boards menu, and Home's rows.

import { isInactive, overallCompletion, statusCounts, tasksOnly, timeOf, isNote, nowMs } from "../core.js";
import { itemsOf } from "../data/store.js";
import { toActor } from "./identity.js";
import { attentionKind, attentionList, interleaveByKind, recencyMap } from "./attention.js";

const hasTime = (value) => Number.isFinite(timeOf(value));
const timeOr0 = (value) => (hasTime(value) ? timeOf(value) : 0);

export const URGENT_ORDER = Object.freeze(["failed", "blocked", "overdue", "paused", "stale"]);

// `recency` may be passed by a caller that has the items' recency map already.
export function latestChange(items, recency = recencyMap(items)) {
  let latest = null;
  for (const entry of recency.values()) {
    if (!hasTime(entry.at)) continue;
    if (!latest || timeOf(entry.at) > timeOf(latest.at)) latest = entry;
  }
  return latest ? { at: latest.at, by: toActor(latest.by) } : null;
}

export function boardUpdatedAt(board, items, recency) {
  if (board && board.lastChangeAt) return board.lastChangeAt;
  const latest = latestChange(items, recency);
  if (latest) return latest.at;
  if (board && board.updatedAt) return board.updatedAt;
  if (board && board.createdAt) return board.createdAt;
  return null;
}

export function urgentItems(items, { now, limit = 2, recency = recencyMap(items) } = {}) {
  const ms = nowMs(now);
  const rows = [];
  for (const item of items || []) {
    if (!item || isNote(item)) continue;
    const kind = attentionKind(item, recency, ms) ?? (item.status === "paused" ? "paused" : null);
    if (!kind) continue;
    const entry = recency.get(item.itemId) || { at: null, by: null };
    rows.push({ kind, item, at: entry.at, by: toActor(entry.by) });
  }
  rows.sort((a, b) =>
    URGENT_ORDER.indexOf(a.kind) - URGENT_ORDER.indexOf(b.kind) || timeOr0(b.at) - timeOr0(a.at));
  return rows.slice(0, Math.max(0, limit));
}

export function inArchiveFold(board) {
  return isInactive(board);
}

export function boardSummary(board, items, { now } = {}) {
  const list = Array.isArray(items) ? items : [];
  const tasks = tasksOnly(list);
  // Worked out once: the last change, the urgent rows and the attention list all read it.
  const recency = recencyMap(list);
  return {
    board,
    items: list,
    total: tasks.length,
    progress: overallCompletion(tasks),
    counts: statusCounts(tasks),
    updatedAt: boardUpdatedAt(board, list, recency),
    urgent: urgentItems(list, { now, recency }),
    attention: attentionList(list, { now, boardOf: () => board, recency }),
  };
}

export function archivedRows(boards) {
  return (boards || [])
    .filter(inArchiveFold)
    .sort((a, b) => (hasTime(b.archivedAt) ? timeOf(b.archivedAt) : -Infinity)
      - (hasTime(a.archivedAt) ? timeOf(a.archivedAt) : -Infinity) || 0);
}

export function homeModel(boards, itemsByBoard, { now } = {}) {
  const all = (boards || []).filter(Boolean);
  const active = all.filter((board) => !inArchiveFold(board));
  const listed = active.map((board) => [board, itemsOf({ itemsByBoard }, board.boardId)]);
  const summaries = listed
    .map(([board, list]) => boardSummary(board, list, { now }))
    .sort((a, b) => timeOr0(b.updatedAt) - timeOr0(a.updatedAt));
  const byId = new Map(active.map((board) => [String(board.boardId), board]));
  const items = [];
  const listedUnder = new Map();
  for (const [board, list] of listed) {
    for (const item of list) {
      items.push(item);
      listedUnder.set(item, board);
    }
  }
  const boardOf = (item) =>
    (item.boardId !== undefined && item.boardId !== null ? byId.get(String(item.boardId)) : null)
    ?? listedUnder.get(item) ?? null;
  return {
    summaries,
    attention: interleaveByKind(attentionList(items, { now, boardOf })),
    archived: archivedRows(all),
  };
}
