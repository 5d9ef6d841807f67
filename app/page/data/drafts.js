// The inspector's unsaved edits, per task, with the field versions they began from, so that a
// poll or a reload loses nothing and an edit overtaken by someone else's change is noticed.

import { isPlainObject } from "../core.js";

// The server versions an item's fields in these groups and names them in a conflict.
export const GROUP_FIELDS = Object.freeze({
  title: Object.freeze(["titleMarkdown"]),
  description: Object.freeze(["descriptionMarkdown"]),
  state: Object.freeze(["status", "statusReason", "percentComplete"]),
  flag: Object.freeze(["flagged"]),
  priority: Object.freeze(["priority"]),
  dueDate: Object.freeze(["dueAt"]),
  icon: Object.freeze(["iconId", "iconName"]),
  lifecycle: Object.freeze([]),
});

const GROUP_OF = new Map(Object.entries(GROUP_FIELDS)
  .flatMap(([group, fields]) => fields.map((field) => [field, group])));

export function groupOfField(field) {
  return GROUP_OF.get(field) || null;
}

export const DRAFT_KEY_PREFIX = "evrinpellam.draft.";

function copyDraft(draft) {
  return { versions: { ...draft.versions }, fields: { ...draft.fields } };
}

function versionText(value) {
  return value === undefined || value === null ? "" : String(value);
}

// What a queued draft's mark may say: waiting to be sent, refused as a conflict when it was
// sent, or refused for another reason (kept so that the person can copy the text).
export const PENDING_STATES = Object.freeze(["waiting", "conflict", "refused"]);

function copyMark(mark) {
  return { ...mark, conflict: mark.conflict ? { ...mark.conflict } : null };
}

export function createDrafts(storage = null) {
  // itemId -> draft, or null once storage has been asked and held nothing. Once read, the
  // memory copy wins over storage.
  const memory = new Map();
  // itemId -> the mark of a draft that a save could not send: { itemId, boardId, title, order,
  // state, reason, conflict }. Marked drafts outlive the window through the kept copy, so every
  // change to one is announced for the owner of the copy to write.
  const marks = new Map();
  const listeners = [];

  // `what`: "marks" when the list of kept drafts or a mark changed, "text" when only the text
  // of a kept draft did (typing, which must not redraw the page).
  function changed(what = "marks") {
    for (const listener of [...listeners]) listener(what);
  }

  function onChange(listener) {
    listeners.push(listener);
    return () => {
      const at = listeners.indexOf(listener);
      if (at >= 0) listeners.splice(at, 1);
    };
  }

  function keyOf(itemId) {
    return DRAFT_KEY_PREFIX + itemId;
  }

  function readStored(itemId) {
    if (!storage) return null;
    try {
      const text = storage.getItem(keyOf(itemId));
      if (typeof text !== "string" || !text) return null;
      const parsed = JSON.parse(text);
      if (!isPlainObject(parsed) || !isPlainObject(parsed.fields)) return null;
      return { versions: isPlainObject(parsed.versions) ? parsed.versions : {}, fields: parsed.fields };
    } catch {
      // Storage that refuses, or a draft that is not valid JSON, counts as no draft.
      return null;
    }
  }

  function load(itemId) {
    const key = String(itemId);
    if (!memory.has(key)) memory.set(key, readStored(key));
    return memory.get(key);
  }

  function store(itemId, draft) {
    const key = String(itemId);
    memory.set(key, draft);
    // A draft that is gone leaves nothing to send.
    const marked = marks.has(key);
    if (!draft) marks.delete(key);
    const what = draft ? "text" : "marks";
    if (storage) {
      try {
        if (draft) storage.setItem(keyOf(key), JSON.stringify(draft));
        else storage.removeItem(keyOf(key));
      } catch {
        // The draft still lives in memory for this page.
      }
    }
    if (marked) changed(what);
  }

  function get(itemId) {
    const draft = load(itemId);
    return draft ? copyDraft(draft) : null;
  }

  function keep(item, field, value) {
    const existing = load(item.itemId);
    const draft = existing
      ? copyDraft(existing)
      : { versions: { ...(isPlainObject(item.fieldVersions) ? item.fieldVersions : {}) }, fields: {} };
    draft.fields[field] = value;
    store(item.itemId, draft);
  }

  // After a save: the fields it sent leave the draft, unless they were typed into again while
  // the request was out.
  function settle(itemId, sent, fieldVersions) {
    const existing = load(itemId);
    if (!existing) return;
    const draft = copyDraft(existing);
    const sentFields = Array.isArray(sent) ? sent.map(String) : Object.keys(isPlainObject(sent) ? sent : {});
    for (const field of sentFields) {
      if (!Object.prototype.hasOwnProperty.call(draft.fields, field)) continue;
      const matches = Array.isArray(sent)
        || JSON.stringify(draft.fields[field]) === JSON.stringify(sent[field]);
      if (matches) delete draft.fields[field];
    }
    if (Object.keys(draft.fields).length === 0) {
      store(itemId, null);
      return;
    }
    if (isPlainObject(fieldVersions)) {
      // Only the groups a save sent move on: a field changed here but not sent keeps the
      // version it began from, so a change made elsewhere to it is still reported as stale.
      const sentGroups = new Set(sentFields.map(groupOfField).filter(Boolean));
      for (const group of sentGroups) {
        if (fieldVersions[group] !== undefined && fieldVersions[group] !== null) {
          draft.versions[group] = fieldVersions[group];
        }
      }
    }
    store(itemId, draft);
  }

  function clear(itemId) {
    store(itemId, null);
  }

  // Every key of the storage, when it can tell them (the platform's wrappers can); drafts
  // stored by an earlier load of the page sit there unread until their task is opened.
  function storedKeys() {
    if (!storage || typeof storage.keys !== "function") return [];
    try {
      const keys = storage.keys();
      return Array.isArray(keys) ? keys.map(String) : [];
    } catch {
      return [];
    }
  }

  // A sign-out or another account: drafts belong to the account that typed them, so none
  // may be offered to whoever signs in next.
  function clearAll() {
    const hadMarks = marks.size > 0;
    marks.clear();
    const ids = new Set(memory.keys());
    for (const key of storedKeys()) {
      if (key.startsWith(DRAFT_KEY_PREFIX)) ids.add(key.slice(DRAFT_KEY_PREFIX.length));
    }
    for (const id of ids) {
      // Noted as read and empty, so that a storage which refused the removal (the browser's
      // wrapper says nothing of it) never hands the draft back: memory wins once read.
      memory.set(id, null);
      if (!storage) continue;
      try {
        storage.removeItem(keyOf(id));
      } catch {
        // Refused: the note above covers this page.
      }
    }
    if (hadMarks) changed();
  }

  // A save that could not reach the server: the draft waits to be sent, in the order its first
  // save was tried. Saving it again while it waits keeps its place.
  function queue(item) {
    const key = String(item.itemId);
    if (!load(key)) return;
    const known = marks.get(key);
    const order = known ? known.order : Math.max(0, ...[...marks.values()].map((mark) => mark.order)) + 1;
    marks.set(key, {
      itemId: key,
      boardId: item.boardId === undefined || item.boardId === null ? "" : String(item.boardId),
      title: String(item.titleMarkdown ?? ""),
      order,
      state: "waiting",
      reason: "",
      conflict: null,
    });
    changed();
  }

  function mark(itemId, { state: next, reason = "", conflict = null }) {
    const key = String(itemId);
    const known = marks.get(key);
    if (!known || !PENDING_STATES.includes(next)) return;
    marks.set(key, { ...known, state: next, reason: String(reason || ""), conflict: conflict ? { ...conflict } : null });
    changed();
  }

  function unqueue(itemId) {
    if (marks.delete(String(itemId))) changed();
  }

  function pendingOf(itemId) {
    const known = marks.get(String(itemId));
    return known ? copyMark(known) : null;
  }

  function pending() {
    return [...marks.values()].sort((a, b) => a.order - b.order).map(copyMark);
  }

  // The marks with their drafts, as the kept copy holds them.
  function snapshot() {
    return pending().map((entry) => {
      const draft = load(entry.itemId);
      return draft ? { ...entry, draft: copyDraft(draft) } : null;
    }).filter(Boolean);
  }

  // Marks kept by an earlier page. A draft this page already holds (a reload keeps session
  // storage) is the newer text and stays; otherwise the kept draft comes back.
  function adopt(records) {
    let took = false;
    for (const record of Array.isArray(records) ? records : []) {
      if (!isPlainObject(record) || record.itemId === undefined || record.itemId === null) continue;
      const key = String(record.itemId);
      const kept = isPlainObject(record.draft) && isPlainObject(record.draft.fields)
        ? { versions: isPlainObject(record.draft.versions) ? { ...record.draft.versions } : {}, fields: { ...record.draft.fields } }
        : null;
      if (!load(key)) {
        if (!kept || Object.keys(kept.fields).length === 0) continue;
        store(key, kept);
      }
      const order = Number(record.order);
      marks.set(key, {
        itemId: key,
        boardId: record.boardId === undefined || record.boardId === null ? "" : String(record.boardId),
        title: String(record.title ?? ""),
        order: Number.isFinite(order) ? order : marks.size + 1,
        state: PENDING_STATES.includes(record.state) ? record.state : "waiting",
        reason: typeof record.reason === "string" ? record.reason : "",
        conflict: isPlainObject(record.conflict) ? { ...record.conflict } : null,
      });
      took = true;
    }
    if (took) changed();
  }

  function state(item) {
    const draft = load(item.itemId);
    if (!draft || Object.keys(draft.fields).length === 0) return "none";
    const versions = isPlainObject(item.fieldVersions) ? item.fieldVersions : {};
    for (const [group, version] of Object.entries(draft.versions)) {
      if (versionText(versions[group]) !== versionText(version)) return "stale";
    }
    return "draft";
  }

  function value(item, field) {
    const draft = load(item.itemId);
    if (!draft || !Object.prototype.hasOwnProperty.call(draft.fields, field)) return undefined;
    return draft.fields[field];
  }

  function rebase(item) {
    const existing = load(item.itemId);
    if (!existing) return;
    const draft = copyDraft(existing);
    draft.versions = { ...(isPlainObject(item.fieldVersions) ? item.fieldVersions : {}) };
    store(item.itemId, draft);
  }

  return {
    get, keep, settle, clear, clearAll, state, value, rebase,
    queue, mark, unqueue, pendingOf, pending, snapshot, adopt, onChange,
  };
}
