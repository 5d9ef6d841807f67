// Edits of tasks that a save could not send because the server was out of reach: they are kept
// with the account's copy (so they outlive the window and go with the sign-in), counted on the
// connection line, and sent one at a time, oldest first, at the first good read after the
// page was offline. Nothing typed is dropped here: a conflict or a refusal keeps the draft and
// says why.

import { findItem, boardById } from "./store.js";
import { saveDraft } from "./editor.js";
import { isSignedOut, GUARD_MESSAGE, OFFLINE_MESSAGE, TransportError } from "./transport.js";
import { FIELD_LABELS } from "./items.js";
import { PRIORITY_NAMES } from "../model/server.js";
import { statusLabel } from "../model/status.js";
import { formatDueDate } from "../core.js";

export const TASK_DELETED = "The task has been deleted.";
export const BOARD_GONE = "Its board is no longer there, or you no longer have access to it.";
export const UNTITLED = "A task";

function quoted(title) {
  return `\u201c${title || UNTITLED}\u201d`;
}

export function conflictToast(title) {
  return `${quoted(title)} changed elsewhere while you were offline: check your edit.`;
}

export function refusedToast(title, reason) {
  return `${quoted(title)} was not saved. ${reason} Your text is kept so that you can copy it.`;
}

export function savedToast(count) {
  return count === 1 ? "1 change made offline was saved." : `${count} changes made offline were saved.`;
}

export function signOutQuestion(count) {
  return count === 1
    ? "1 change has not been sent. Sign out and discard it?"
    : `${count} changes have not been sent. Sign out and discard them?`;
}

// A kept draft's fields as lines a person can read and copy.
export function draftText(fields) {
  const lines = [];
  for (const [field, value] of Object.entries(fields || {})) {
    const label = FIELD_LABELS[field] || field;
    let text;
    if (field === "flagged") text = value ? "flagged" : "not flagged";
    else if (field === "priority") text = PRIORITY_NAMES[Number(value)] || String(value);
    else if (field === "status") text = statusLabel(value);
    else if (field === "dueAt") text = value ? formatDueDate(value) || String(value) : "none";
    else if (field === "percentComplete") text = value === "" || value === null ? "not set" : `${value}%`;
    else text = String(value ?? "");
    lines.push(`${label}: ${text}`);
  }
  return lines.join("\n");
}

export function waitingCount(pending) {
  return (Array.isArray(pending) ? pending : []).filter((entry) => entry.state === "waiting").length;
}

/**
 * `report(error)` is sync's: a send that finds the server gone again marks the page offline;
 * a signed-out answer signs it out.
 */
export function createOutbox({ store, drafts, actions, cache = null, report = () => {}, now = () => Date.now() }) {
  let flushing = null;
  let writing = false;
  let again = false;

  function toast(text) {
    store.set("toast", { text, at: now() });
  }

  function current() {
    const state = store.state;
    return Boolean(state.ready && !state.offline && !state.fromCache && !state.needsSignIn);
  }

  // Coalesced: typing into a waiting draft writes the copy once per round, not once a key.
  async function persist() {
    if (!cache || typeof cache.keepPending !== "function") return;
    if (writing) {
      again = true;
      return;
    }
    writing = true;
    try {
      do {
        again = false;
        try {
          await cache.keepPending(drafts.snapshot());
        } catch {
          // The drafts stay in this page; the next write of the copy carries them.
        }
      } while (again);
    } finally {
      writing = false;
    }
  }

  function publish() {
    store.set("data", { pending: drafts.pending() });
  }

  drafts.onChange((what) => {
    if (what !== "text") publish();
    persist();
  });

  // The edits the kept copy brought, once the copy is known to be this account's.
  function adopt(records) {
    drafts.adopt(records);
  }

  // Why a waiting edit cannot be sent, judged from a good read: the task or its board is gone.
  function missingReason(entry) {
    const board = boardById(store.state, entry.boardId);
    if (!board) return BOARD_GONE;
    if (board.archivedAt) return GUARD_MESSAGE;
    return TASK_DELETED;
  }

  function refuse(entry, reason) {
    drafts.mark(entry.itemId, { state: "refused", reason });
    toast(refusedToast(entry.title, reason));
  }

  async function sendOne(entry) {
    const item = findItem(store.state, entry.itemId);
    // The page's guard refuses only the open board's writes; a board archived or gone while
    // this waited is judged here, before anything is sent.
    const board = boardById(store.state, item ? item.boardId : entry.boardId);
    if (!item || !board || board.archivedAt) {
      refuse(entry, missingReason({ ...entry, boardId: item ? item.boardId : entry.boardId }));
      return "next";
    }
    let result;
    try {
      result = await saveDraft({
        item,
        drafts,
        actions,
        current: () => findItem(store.state, entry.itemId),
      });
    } catch (error) {
      if (isSignedOut(error)) {
        report(error);
        return "stop";
      }
      if (error && error.offline) {
        // Gone again: the edit keeps waiting, so this is said as a failed read is, by the
        // offline line alone. Had it arrived after all, the next read shows the task as typed
        // and the next round finds nothing left to send.
        report(new TransportError(OFFLINE_MESSAGE, { offline: true }));
        return "stop";
      }
      refuse(entry, (error && error.message) || "Something went wrong.");
      return "next";
    }
    const title = entry.title || item.titleMarkdown;
    switch (result.state) {
      case "conflict":
        drafts.mark(entry.itemId, {
          state: "conflict",
          conflict: { fields: result.fields, now: result.now, theirNotes: result.theirNotes ?? null },
        });
        toast(conflictToast(title));
        return "next";
      case "invalid":
        refuse(entry, `${result.message}.`);
        return "next";
      case "none":
        // The server already holds what was typed.
        drafts.clear(entry.itemId);
        return "saved";
      default:
        // A field typed into while the request was out stays as an ordinary draft.
        drafts.unqueue(entry.itemId);
        return "saved";
    }
  }

  async function run() {
    let saved = 0;
    let said = false;
    for (;;) {
      if (!current()) break;
      const next = drafts.pending().find((entry) => entry.state === "waiting");
      if (!next) break;
      const outcome = await sendOne(next);
      if (outcome === "stop") break;
      if (outcome === "saved") saved += 1;
      else said = true;
    }
    // A task that needs the person's attention keeps the toast that names it.
    if (saved > 0 && !said) toast(savedToast(saved));
  }

  // Sends what waits, one at a time, oldest first; a second call while sending joins it.
  function flush() {
    if (!flushing) {
      flushing = run().finally(() => {
        flushing = null;
      });
    }
    return flushing;
  }

  // The first good read after the page was offline (or showed the kept copy) sends what waits.
  let wasCurrent = current();
  store.subscribe("data", () => {
    const now = current();
    const back = now && !wasCurrent;
    wasCurrent = now;
    if (back && waitingCount(drafts.pending()) > 0) flush();
  });

  return {
    adopt,
    flush,
    waiting: () => waitingCount(drafts.pending()),
  };
}
