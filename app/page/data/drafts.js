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

export function createDrafts(storage = null) {
  // itemId -> draft, or null once storage has been asked and held nothing. Once read, the
  // memory copy wins over storage.
  const memory = new Map();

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
    if (!storage) return;
    try {
      if (draft) storage.setItem(keyOf(key), JSON.stringify(draft));
      else storage.removeItem(keyOf(key));
    } catch {
      // The draft still lives in memory for this page.
    }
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

  return { get, keep, settle, clear, clearAll, state, value, rebase };
}
