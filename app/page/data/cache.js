// The kept copy: one entry holding the last good read of boards, categories
// and items, so that a window opened with no connection shows something at
// once. Where the text is stored is the platform backend's business; this
// module owns what is in it, when it is written and when it may be shown.

import { isPlainObject } from "../core.js";

export const CACHE_FORMAT = 1;
export const TOUCH_EVERY_MS = 60000;
export const MAX_ENTRY_CHARS = 48 * 1024 * 1024;
export const OFFLINE_LIMIT_MS = 30 * 24 * 60 * 60 * 1000;

function readsAsTime(value) {
  return typeof value === "string" && value !== "" && !Number.isNaN(Date.parse(value));
}

function itemEntries(itemsByBoard) {
  if (!itemsByBoard) return [];
  if (itemsByBoard instanceof Map) return [...itemsByBoard.entries()];
  return Object.entries(itemsByBoard);
}

// Each list's JSON text, remembered by the list itself. Lists the page holds are never
// changed in place (a change makes a new list), and on the desktop an unchanged answer comes
// back as the very list read before, so a list seen before is never turned into text again.
const listTexts = new WeakMap();

function textOf(value) {
  if (value === null || typeof value !== "object") return JSON.stringify(value === undefined ? null : value);
  let text = listTexts.get(value);
  if (text === undefined) {
    text = JSON.stringify(value);
    listTexts.set(value, text);
  }
  return text;
}

const byKey = ([a], [b]) => (a < b ? -1 : a > b ? 1 : 0);

// One signature of a data set for sync and the kept copy, so that an unchanged read is
// recognised whichever of the two produced it: the boards' text, the categories' text, then
// each board's id and items' text. Boards' items go in id order: a copy parsed back from text
// lists integer-like keys ("4", "12") first, whatever order they were read in. The parts are
// kept apart so that an unchanged board's part is the same string as before and compares at
// once; a single joined text would be copied and compared in full on every poll.
export function signatureParts({ boards, categories, itemsByBoard }) {
  const parts = [textOf(boards || []), textOf(categories || [])];
  for (const [id, items] of itemEntries(itemsByBoard).sort(byKey)) parts.push(JSON.stringify(id), textOf(items));
  return parts;
}

export function sameSignature(a, b) {
  if (a === b) return true;
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

// The signature as one text, for callers that keep or show it; JSON texts hold no raw line
// break, so the parts cannot run into each other.
export function dataSignature(data) {
  return signatureParts(data).join("\n");
}

function signatureOf(boards, categories, itemsByBoard) {
  return signatureParts({ boards, categories, itemsByBoard });
}

// The entry's text, exactly as JSON.stringify would give it, built from the lists' remembered
// texts so that the once-a-minute rewrite of an unchanged read turns nothing into text again.
export function entryText(entry) {
  const { boards, categories, itemsByBoard } = entry.data;
  const members = [];
  for (const [id, items] of Object.entries(itemsByBoard)) {
    if (items !== undefined && typeof items !== "function") members.push(`${JSON.stringify(id)}:${textOf(items)}`);
  }
  return `{"format":${JSON.stringify(entry.format)},"accountId":${JSON.stringify(entry.accountId)},`
    + `"savedAt":${JSON.stringify(entry.savedAt)},"checkedAt":${JSON.stringify(entry.checkedAt)},`
    + `"data":{"boards":${textOf(boards)},"categories":${textOf(categories)},"itemsByBoard":{${members.join(",")}}}`
    + `${pendingText(entry.pending)}}`;
}

// Edits that could not be sent travel with the copy, so that they belong to the same sign-in
// and go exactly when it does. An entry with none is written as it always was.
function pendingText(pending) {
  return Array.isArray(pending) && pending.length > 0 ? `,"pending":${JSON.stringify(pending)}` : "";
}

function validData(data) {
  if (!isPlainObject(data)) return false;
  if (!Array.isArray(data.boards) || !Array.isArray(data.categories)) return false;
  if (!isPlainObject(data.itemsByBoard)) return false;
  if (!data.boards.every((board) => isPlainObject(board) && typeof board.boardId === "string")) return false;
  if (!data.categories.every(isPlainObject)) return false;
  return Object.values(data.itemsByBoard).every((items) => Array.isArray(items) && items.every(isPlainObject));
}

export function parseEntry(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { reason: "corrupt" };
  }
  if (!isPlainObject(value)) return { reason: "corrupt" };
  const { format } = value;
  if (!Number.isInteger(format) || format < CACHE_FORMAT) return { reason: "older" };
  if (format > CACHE_FORMAT) return { reason: "newer" };
  if (!readsAsTime(value.savedAt) || !validData(value.data)) return { reason: "corrupt" };
  return {
    entry: {
      format,
      accountId: typeof value.accountId === "string" ? value.accountId : "",
      savedAt: value.savedAt,
      checkedAt: readsAsTime(value.checkedAt) ? value.checkedAt : value.savedAt,
      data: {
        boards: value.data.boards,
        categories: value.data.categories,
        itemsByBoard: value.data.itemsByBoard,
      },
      pending: Array.isArray(value.pending) ? value.pending.filter(isPlainObject) : [],
    },
  };
}

export function dataOf(entry) {
  return {
    boards: entry.data.boards,
    categories: entry.data.categories,
    itemsByBoard: new Map(itemEntries(entry.data.itemsByBoard)),
  };
}

export function createDataCache({ backend = null, now = () => Date.now() } = {}) {
  let stored = null;
  let storedSignature = null;
  let lastWriteAt = 0;
  let open = true;
  let tail = Promise.resolve();
  // The edits waiting to be sent, written with every entry; they stay when a write fails (the
  // page still holds them and the next write carries them) and go with the account.
  let pending = [];

  const limit = () => (backend && backend.maxChars > 0 ? backend.maxChars : MAX_ENTRY_CHARS);

  // One writer at a time, in the order asked; a failed task never stops the
  // ones behind it, so a clear is never overtaken by an earlier save.
  function enqueue(task) {
    const run = tail.then(task, task);
    tail = run.catch(() => {});
    return run;
  }

  async function remove({ dropPending = false } = {}) {
    stored = null;
    storedSignature = null;
    if (dropPending) pending = [];
    try {
      await backend.clear();
    } catch {
      // Nothing more can be done; the next load meets whatever is left.
    }
  }

  async function load() {
    if (!backend) return { status: "none", reason: "unavailable" };
    let text;
    try {
      text = await backend.read();
    } catch {
      return { status: "none", reason: "unreadable" };
    }
    if (text === null || text === undefined || text === "") return { status: "none", reason: "empty" };
    const parsed = typeof text !== "string" || text.length > limit() ? { reason: "corrupt" } : parseEntry(text);
    if (!parsed.entry) {
      await enqueue(remove);
      return { status: "none", reason: parsed.reason };
    }
    stored = parsed.entry;
    pending = stored.pending;
    const data = dataOf(stored);
    storedSignature = signatureOf(data.boards, data.categories, data.itemsByBoard);
    lastWriteAt = now();
    return { status: "ready", entry: stored };
  }

  function fresh(candidate = stored) {
    if (!candidate || !readsAsTime(candidate.checkedAt)) return false;
    return now() - Date.parse(candidate.checkedAt) <= OFFLINE_LIMIT_MS;
  }

  async function begin() {
    if (!backend || typeof backend.begin !== "function") return;
    try {
      await backend.begin();
    } catch {
      // The write that follows will be refused, which counts as a failed save.
    }
  }

  // A caller that has just worked out the data's signature (signatureParts) passes it, so
  // that it is not worked out twice on every poll.
  function save({ accountId = "", boards = [], categories = [], itemsByBoard = {}, signature: known } = {}) {
    if (!backend || !open) return Promise.resolve(false);
    const account = accountId === null || accountId === undefined ? "" : String(accountId);
    if (backend.needsAccount && !account) return Promise.resolve(false);
    const signature = Array.isArray(known) ? known : signatureOf(boards, categories, itemsByBoard);
    const sameRead = stored !== null && sameSignature(signature, storedSignature) && account === stored.accountId;
    const at = now();
    if (sameRead && at - lastWriteAt < TOUCH_EVERY_MS) {
      // The stored entry takes the lists just read, which hold the same data: otherwise it
      // would keep a second whole data set alive (the copy parsed at start, with each list's
      // text) until the next write, a minute away, beside the lists the page shows.
      stored = { ...stored, data: { boards, categories, itemsByBoard: Object.fromEntries(itemEntries(itemsByBoard)) } };
      storedSignature = signature;
      return Promise.resolve(false);
    }
    const stamp = new Date(at).toISOString();
    const entry = {
      format: CACHE_FORMAT,
      accountId: account,
      savedAt: sameRead ? stored.savedAt : stamp,
      checkedAt: stamp,
      data: { boards, categories, itemsByBoard: Object.fromEntries(itemEntries(itemsByBoard)) },
    };
    return enqueue(async () => {
      if (!open) return false;
      if (!(await write({ ...entry, pending }))) return false;
      storedSignature = signature;
      lastWriteAt = at;
      return true;
    });
  }

  async function write(entry) {
    const text = entryText(entry);
    if (text.length > limit()) {
      await remove();
      return false;
    }
    try {
      await backend.write(text);
    } catch {
      await remove();
      return false;
    }
    stored = entry;
    return true;
  }

  // The edits waiting to be sent changed: the stored entry is written again with them, its
  // data and times as they were. With no entry yet they wait in memory for the next save.
  function keepPending(list) {
    // Closed by a sign-out: nothing is kept for whoever signs in next.
    if (!open) return Promise.resolve(false);
    pending = Array.isArray(list) ? list : [];
    if (!backend) return Promise.resolve(false);
    return enqueue(async () => {
      if (!open || !stored) return false;
      return write({ ...stored, pending });
    });
  }

  function pendingList() {
    return pending;
  }

  function clear() {
    open = false;
    return forget();
  }

  function forget() {
    if (!backend) {
      stored = null;
      storedSignature = null;
      pending = [];
      return Promise.resolve();
    }
    pending = [];
    return enqueue(() => remove({ dropPending: true }));
  }

  function allow() {
    open = true;
  }

  function accountId() {
    return stored ? stored.accountId : "";
  }

  function has() {
    return stored !== null;
  }

  return { load, fresh, begin, save, keepPending, pending: pendingList, clear, forget, allow, accountId, has };
}
