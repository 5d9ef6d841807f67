// Each board's summary for Home and the All boards menu, and Home's rows.

import { isInactive, overallCompletion, statusCounts, tasksOnly, timeOf, isNote, nowMs } from "../core.js";
import { itemsOf } from "../data/store.js";
import { toActor } from "./identity.js";
import { attentionKind, attentionList, interleaveByKind, recencyMap, sortByKey } from "./attention.js";

const timeOr0 = (value) => {
  const time = timeOf(value);
  return Number.isFinite(time) ? time : 0;
};

export const URGENT_ORDER = Object.freeze(["failed", "blocked", "overdue", "paused", "stale"]);

// `recency` may be passed by a caller that has the items' recency map already.
export function latestChange(items, recency = recencyMap(items)) {
  let latest = null;
  let latestTime = -Infinity;
  for (const entry of recency.values()) {
    const time = timeOf(entry.at);
    if (!Number.isFinite(time)) continue;
    if (!latest || time > latestTime) {
      latest = entry;
      latestTime = time;
    }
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
  const sorted = sortByKey(rows, (row) => ({ rank: URGENT_ORDER.indexOf(row.kind), time: timeOr0(row.at) }),
    (a, b) => a.rank - b.rank || b.time - a.time);
  return sorted.slice(0, Math.max(0, limit));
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
  // Boards without a readable time last; two such boards keep their order.
  return sortByKey((boards || []).filter(inArchiveFold),
    (board) => {
      const time = timeOf(board.archivedAt);
      return Number.isFinite(time) ? time : -Infinity;
    },
    (a, b) => b - a || 0);
}

export function homeModel(boards, itemsByBoard, { now } = {}) {
  const all = (boards || []).filter(Boolean);
  const active = all.filter((board) => !inArchiveFold(board));
  const listed = active.map((board) => [board, itemsOf({ itemsByBoard }, board.boardId)]);
  const summaries = sortByKey(listed.map(([board, list]) => boardSummary(board, list, { now })),
    (summary) => timeOr0(summary.updatedAt), (a, b) => b - a);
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
