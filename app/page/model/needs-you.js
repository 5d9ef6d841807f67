// What is new since the last poll that needs the signed-in person: their tasks that another
// hand has just blocked or failed, or that have just passed their due date. Pure; the caller
// keeps the previous read, the clock and the set of notices already sent.

import { isNote, isOverdue, nowMs } from "../core.js";
import { statusLabel } from "./status.js";
import { creatorOf, toActor } from "./identity.js";

// The attention kinds that are worth interrupting someone for, in the attention list's order.
// Stale is left out: it arrives by nobody doing anything, so there is nothing new to tell.
export const NOTICE_KINDS = Object.freeze(["blocked", "failed", "overdue"]);

// A title longer than this is cut in a notice: a desktop bubble shows a line or two.
export const NOTICE_TITLE_CHARS = 120;
// A grouped notice names this many tasks and counts the rest.
export const NOTICE_LISTED = 3;

const KIND_WORDS = Object.freeze({
  blocked: statusLabel("blocked"),
  failed: statusLabel("failed"),
  overdue: "Overdue",
});

export function kindWord(kind) {
  return Object.hasOwn(KIND_WORDS, kind) ? KIND_WORDS[kind] : "";
}

const idText = (value) => (value === undefined || value === null ? "" : String(value).trim());

// The first notice kind that holds for the item at that moment, or null.
export function noticeKind(item, now) {
  if (!item || isNote(item)) return null;
  if (item.status === "blocked") return "blocked";
  if (item.status === "failed") return "failed";
  if (isOverdue(item, nowMs(now))) return "overdue";
  return null;
}

function holds(kind, item, now) {
  if (!item || isNote(item)) return false;
  if (kind === "overdue") return isOverdue(item, nowMs(now));
  return item.status === kind;
}

// Who the signed-in person is, as the records name them: the account id (which creators
// carry) and the account's name (all that `updatedBy` carries).
function personOf(person) {
  if (!person || typeof person !== "object") return null;
  const accountId = idText(person.accountId ?? person.id);
  const name = idText(person.name);
  return accountId || name ? { accountId, name } : null;
}

function isPersonActor(actor, person) {
  if (!actor || typeof actor !== "object") return false;
  const id = idText(actor.accountId);
  if (id && person.accountId) return id === person.accountId;
  const normal = toActor(actor);
  return Boolean(normal && person.name && normal.account === person.name);
}

function createdBy(item, person) {
  const creator = item.creator && typeof item.creator === "object" ? item.creator : null;
  const id = creator ? idText(creator.accountId) : "";
  if (id && person.accountId) return id === person.accountId;
  const normal = creatorOf(item);
  return Boolean(normal && person.name && normal.account === person.name);
}

// A change the person made with their own hands. An agent working under the person's account
// with a display name of its own is someone else's hand: its change is news to them.
function ownChange(item, person) {
  const actor = toActor(item.updatedBy);
  return Boolean(actor && !actor.override && isPersonActor(item.updatedBy, person));
}

function changedBetween(before, after) {
  if (!before) return true;
  return before.updatedAt !== after.updatedAt
    || before.entityRevision !== after.entityRevision
    || before.status !== after.status
    || before.dueAt !== after.dueAt;
}

function entriesOf(itemsByBoard) {
  if (!itemsByBoard) return [];
  if (itemsByBoard instanceof Map) return [...itemsByBoard.entries()];
  return Object.entries(itemsByBoard);
}

function boardMap(itemsByBoard) {
  const map = new Map();
  for (const [boardId, items] of entriesOf(itemsByBoard)) map.set(String(boardId), Array.isArray(items) ? items : []);
  return map;
}

export function noticeKey(entry) {
  return `${idText(entry.item && entry.item.itemId)}\n${entry.kind}`;
}

// previous, current: { itemsByBoard, at } — two reads and the times they were made. previous is
// null on the first read after a start or a sign-in, which says nothing: all of it was already
// so before the page could see it change. person: { accountId, name }. notified: the keys
// (`noticeKey`) of the notices already sent. Gives [{ kind, item, boardId }] in board order.
export function needsYou(previous, current, { person = null, notified = new Set() } = {}) {
  const me = personOf(person);
  if (!previous || !current || !me) return [];
  const before = boardMap(previous.itemsByBoard);
  const found = [];
  for (const [boardId, items] of entriesOf(current.itemsByBoard)) {
    const earlier = before.get(String(boardId));
    // A board the last read did not hold (newly shared, or an archived board just opened)
    // shows what it has always been, not what changed.
    if (!earlier || !Array.isArray(items)) continue;
    const earlierById = new Map(earlier.filter(Boolean).map((item) => [idText(item.itemId), item]));
    for (const item of items) {
      if (!item) continue;
      const kind = noticeKind(item, current.at);
      if (!kind) continue;
      const was = earlierById.get(idText(item.itemId)) || null;
      if (was && holds(kind, was, previous.at)) continue;
      const mine = createdBy(item, me) || Boolean(was && isPersonActor(was.updatedBy, me));
      if (!mine) continue;
      if (changedBetween(was, item) && ownChange(item, me)) continue;
      const entry = { kind, item, boardId };
      if (notified.has(noticeKey(entry))) continue;
      found.push(entry);
    }
  }
  return found;
}

function clip(text, limit = NOTICE_TITLE_CHARS) {
  const flat = String(text ?? "").replace(/\s+/g, " ").trim();
  if (flat.length <= limit) return flat;
  return `${flat.slice(0, limit - 1).trimEnd()}\u2026`;
}

function titleOf(item) {
  return clip(item && item.titleMarkdown) || "Untitled task";
}

function boardTitle(boards, boardId) {
  const board = (boards || []).find((entry) => entry && String(entry.boardId) === String(boardId));
  return board ? clip(board.title) : "";
}

// The one notice a pass sends: one task names itself, its kind and its board and opens it;
// several become one count, and open their board when they share one, else Home.
export function noticeOf(entries, boards = []) {
  const list = (entries || []).filter((entry) => entry && entry.item);
  if (list.length === 0) return null;
  if (list.length === 1) {
    const [entry] = list;
    const board = boardTitle(boards, entry.boardId);
    return {
      title: titleOf(entry.item),
      body: board ? `${kindWord(entry.kind)} \u00b7 ${board}` : kindWord(entry.kind),
      boardId: idText(entry.boardId),
      taskId: idText(entry.item.itemId),
    };
  }
  const lines = list.slice(0, NOTICE_LISTED).map((entry) => `${kindWord(entry.kind)}: ${titleOf(entry.item)}`);
  const rest = list.length - NOTICE_LISTED;
  if (rest > 0) lines.push(`and ${rest} more`);
  const boardIds = new Set(list.map((entry) => idText(entry.boardId)));
  return {
    title: `${list.length} tasks need attention`,
    body: lines.join("\n"),
    boardId: boardIds.size === 1 ? [...boardIds][0] : "",
    taskId: "",
  };
}
