// What the inspector's form shows, what a save would send, and the save itself.

import { changedFields, dateTimeInputValue, formatDueDate } from "../core.js";
import { PRIORITY_NAMES } from "../model/server.js";
import { statusLabel } from "../model/status.js";

export const BLANK_TITLE = "Give the task a title";

function textOr(value, fallback = "") {
  return value === undefined || value === null ? fallback : value;
}

// The form's values for the item as saved.
export function savedValues(item) {
  const saved = item || {};
  return {
    titleMarkdown: textOr(saved.titleMarkdown),
    descriptionMarkdown: textOr(saved.descriptionMarkdown),
    status: saved.status,
    statusReason: textOr(saved.statusReason),
    percentComplete: textOr(saved.percentComplete),
    priority: textOr(saved.priority, 2),
    dueAt: dateTimeInputValue(saved.dueAt),
    flagged: Boolean(saved.flagged),
  };
}

export function formValues(item, drafts) {
  const draft = draftOf(item, drafts);
  return { ...savedValues(item), ...(draft ? draft.fields : {}) };
}

function draftOf(item, drafts) {
  return drafts && item ? drafts.get(item.itemId) : null;
}

// Only fields the person edited can be changes. The form cannot show every saved value exactly
// (a due time's seconds, a priority the server left out), and such a field must not be sent, or
// reported as changed, behind the person's back.
function editedChanges(item, draft, values) {
  const changes = changedFields(item, values);
  for (const field of Object.keys(changes)) {
    if (!draft || !Object.prototype.hasOwnProperty.call(draft.fields, field)) delete changes[field];
  }
  return changes;
}

export function pendingChanges(item, drafts) {
  return editedChanges(item, draftOf(item, drafts), formValues(item, drafts));
}

export function isDirty(item, drafts) {
  return Object.keys(pendingChanges(item, drafts)).length > 0;
}

function priorityPhrase(priority) {
  const name = Number.isInteger(priority) ? PRIORITY_NAMES[priority] : undefined;
  return `${name || priority} priority`;
}

function statePhrase(item) {
  const parts = [statusLabel(item.status)];
  if (item.percentComplete !== null && item.percentComplete !== undefined && item.percentComplete !== "") {
    parts.push(`${item.percentComplete}%`);
  }
  if (item.statusReason) parts.push(item.statusReason);
  return parts.join(", ");
}

export const NOTES_EDITED = "the notes were edited";

// What the stale groups hold now, one phrase per group, so that a conflict says what changed
// and not only that it did.
export function nowSaying(item, groups) {
  if (!item) return [];
  const phrases = [];
  for (const group of Array.isArray(groups) ? groups : []) {
    switch (group) {
      case "state":
        phrases.push(statePhrase(item));
        break;
      case "title":
        phrases.push(`title "${textOr(item.titleMarkdown)}"`);
        break;
      case "description":
        phrases.push(NOTES_EDITED);
        break;
      case "flag":
        phrases.push(item.flagged ? "flagged" : "not flagged");
        break;
      case "priority":
        phrases.push(priorityPhrase(item.priority));
        break;
      case "dueDate": {
        const due = item.dueAt ? formatDueDate(item.dueAt) : "";
        phrases.push(due ? `due ${due}` : "no due date");
        break;
      }
      default:
        break;
    }
  }
  return phrases;
}

// A save that could not reach the server and was kept to be sent later.
export const QUEUED_MESSAGE = "Not sent yet: Pellam could not reach the server. "
  + "Your change is kept on this computer and will be sent when the connection returns.";

// Whether a failed save is one that is kept and sent later: the page knew the server could not
// be reached, so the request certainly did not arrive. A write that may have arrived is not
// sent again behind the person's back.
export function queuesOffline(error) {
  return Boolean(error && error.offline && error.nothingSaved);
}

// The sends of each task's draft under way, per set of drafts. The outbox and the inspector's
// Save share the drafts, and the same draft sent twice at once would meet itself on the server
// as a conflict.
const sending = new WeakMap();

/**
 * `queue(item)`, when given, keeps a draft whose save could not reach the server for sending
 * later; the save then resolves "queued" instead of failing.
 *
 * A save of a task whose draft is being sent already (a kept edit going out as the person
 * presses Save) waits for that send and answers with it: its conflict is this save's conflict,
 * and only what was typed since goes out after it.
 */
export function saveDraft(options) {
  const { item, drafts, current = () => item } = options;
  if (!drafts || !item || typeof drafts !== "object") return sendDraft(options);
  let under = sending.get(drafts);
  if (!under) {
    under = new Map();
    sending.set(drafts, under);
  }
  const key = String(item.itemId);
  const earlier = under.get(key);
  const turn = earlier ? after(earlier) : sendDraft(options);
  under.set(key, turn);
  const done = () => {
    if (under.get(key) === turn) under.delete(key);
  };
  turn.then(done, done);
  return turn;

  async function after(first) {
    const before = await first.catch(() => null);
    if (before && (before.state === "conflict" || before.state === "invalid")) return before;
    // The task as the earlier send left it, while it is still the one asked about.
    const now = current();
    const fresh = now && String(now.itemId) === key ? now : item;
    const result = await sendDraft({ ...options, item: fresh });
    if (result.state === "none" && before && before.state === "saved") return before;
    return result;
  }
}

async function sendDraft({ item, drafts, actions, current = () => item, queue = null }) {
  const draft = draftOf(item, drafts);
  const values = formValues(item, drafts);
  if (!String(textOr(values.titleMarkdown)).trim()) {
    return { state: "invalid", message: BLANK_TITLE };
  }
  const changes = editedChanges(item, draft, values);
  const sentFields = Object.keys(changes);
  if (sentFields.length === 0) return { state: "none" };

  const versions = draft ? draft.versions : item.fieldVersions;
  let result;
  try {
    result = await actions.patchItem(item, changes, { versions });
  } catch (error) {
    if (!queue || !drafts || !queuesOffline(error)) throw error;
    queue(item);
    return { state: "queued" };
  }

  if (result && result.conflict) {
    const now = current();
    if (now && drafts) drafts.rebase(now);
    const groups = Array.isArray(result.conflict.groups) ? result.conflict.groups : [];
    return {
      state: "conflict",
      fields: result.conflict.fields,
      now: now ? nowSaying(now, groups) : [],
      // The notes are too long for the banner's sentence; the person reads them before
      // deciding whether to overwrite them.
      theirNotes: now && groups.includes("description") ? textOr(now.descriptionMarkdown) : null,
    };
  }

  const saved = result ? result.item : null;
  if (drafts) {
    // The values as typed, not as sent: a field typed into again while the request was out
    // no longer matches and stays in the draft.
    const typed = {};
    for (const field of sentFields) typed[field] = values[field];
    drafts.settle(item.itemId, typed, saved ? saved.fieldVersions : undefined);
  }
  return { state: "saved", item: saved, linkedSaved: Boolean(result && result.linkedSaved) };
}
