// The one change a person can take back: the last delete, move, drag, status change, category
// delete or archive, offered on its toast while the toast is up. A delete is held back rather
// than reversed, since the server keeps nothing it deletes: the task leaves the page at once
// and the request goes only when the offer ends, so Undo before then has nothing to send.

import { paths } from "./api.js";
import { categoriesOf, itemsOf, boardById } from "./store.js";
import { subtreeIds } from "../core.js";
import { statusLabel } from "../model/status.js";

// Long enough to read the toast and reach its button; the pointer over it or the focus in it
// holds it up, and once they leave it stays at least UNDO_LEAVE_MS more.
export const UNDO_MS = 8000;
export const UNDO_LEAVE_MS = 3000;

export const UNDO_TEXT = Object.freeze({
  taskBack: "Task restored",
  boardBack: "Board restored",
  changeBack: "Change undone",
  failed: "That could not be undone. ",
  changedSince: "This task changed elsewhere since, so the change was not undone.",
  partly: "The category is back, but not all of its work could be moved back. ",
});

// The fields an inspector save can change, each as the server takes it back.
const REVERSIBLE = Object.freeze({
  titleMarkdown: (value) => String(value ?? ""),
  descriptionMarkdown: (value) => String(value ?? ""),
  status: (value) => String(value ?? "todo"),
  statusReason: (value) => String(value ?? ""),
  percentComplete: (value) => (value === undefined || value === "" ? null : value),
  priority: (value) => (value === undefined || value === null ? undefined : value),
  dueAt: (value) => (value === undefined || value === "" ? null : value),
  flagged: (value) => Boolean(value),
});

const same = (first, second) => first !== null && first !== undefined && String(first) === String(second);

function globalTimers() {
  return {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id),
  };
}

function messageOf(error) {
  return (error && error.message) || "Try again.";
}

function quoted(text) {
  return `\u201c${text}\u201d`;
}

// What the PATCH that takes a save back sends: each field the save changed, with the value it
// had before, where the saved item differs from it. Empty when the save changed nothing.
export function reverseChanges(before, after, changes) {
  const back = {};
  for (const field of Object.keys(changes || {})) {
    const shape = REVERSIBLE[field];
    if (!shape || !before || !after) continue;
    const value = shape(before[field]);
    if (value === undefined) continue;
    if (JSON.stringify(value) === JSON.stringify(shape(after[field]))) continue;
    back[field] = value;
  }
  return back;
}

// What taking back a category's delete needs, read from the page before the delete is sent:
// where the category stood and which work was in it.
export function categorySnapshot(state, boardId, categoryId) {
  const all = categoriesOf(state, boardId);
  const index = all.findIndex((category) => same(category.categoryId, categoryId));
  if (index < 0) return null;
  const inside = itemsOf(state, boardId).filter((item) => item && same(item.categoryId, categoryId));
  const ids = new Set(inside.map((item) => String(item.itemId)));
  return {
    boardId,
    categoryId: all[index].categoryId,
    name: all[index].name,
    order: all.map((category) => category.categoryId),
    index,
    positioned: all.every((category) => typeof category.position === "number"),
    // Subtasks go where their parent goes, so only the top of each tree is moved back.
    roots: inside.filter((item) => !item.parentId || !ids.has(String(item.parentId))).map((item) => item.itemId),
    // A subtask whose parent is elsewhere would lose its parent if moved back on its own.
    orphans: inside.some((item) => item.parentId && !ids.has(String(item.parentId))),
    count: inside.length,
  };
}

export function createUndo({
  store, transport, sync, actions, timers, now = () => Date.now(), lifeMs = UNDO_MS,
} = {}) {
  const clock = timers || globalTimers();
  let current = null;
  let serial = 0;
  // Items of deletes not sent yet, by id: the page shows them as gone whatever a read says.
  const hidden = new Set();
  // Deletes sent and not yet answered.
  const sending = new Set();

  function toast(text, undo = null) {
    const record = { text, at: now() };
    if (undo !== null) record.undo = undo;
    store.set("toast", record);
  }

  function showsOffer(key) {
    const shown = store.state.toast;
    return Boolean(shown && shown.undo === key);
  }

  function arm(offer, ms) {
    if (offer.timer !== null) clock.clearTimeout(offer.timer);
    offer.deadline = now() + ms;
    offer.timer = clock.setTimeout(() => {
      offer.timer = null;
      if (current === offer) end("expired");
    }, ms);
  }

  // Ends the current offer. A held-back delete is sent unless the offer was taken back or
  // dropped; the toast is cleared when it still shows this offer.
  function end(how) {
    const offer = current;
    if (!offer) return Promise.resolve(false);
    current = null;
    if (offer.timer !== null) clock.clearTimeout(offer.timer);
    offer.timer = null;
    if (how !== "replaced" && how !== "undo" && showsOffer(offer.key)) store.set("toast", null);
    if (how === "undo" || how === "dropped" || typeof offer.commit !== "function") {
      if (how === "dropped" && offer.drop) offer.drop();
      return Promise.resolve(false);
    }
    // Whatever befalls the request is said by the commit itself.
    const sent = Promise.resolve().then(() => offer.commit()).catch(() => false);
    sending.add(sent);
    sent.then(() => sending.delete(sent));
    return sent;
  }

  function offer({ text, reverse, commit = null, drop = null }) {
    // Starting another change ends the one before: its toast is about to be replaced.
    const ending = end("replaced");
    serial += 1;
    const key = `undo-${serial}`;
    current = { key, text, reverse, commit, drop, timer: null, deadline: now() + lifeMs, held: false };
    toast(text, key);
    // A toast that appears under the pointer is held as it is drawn.
    if (current && current.key === key && !current.held) arm(current, lifeMs);
    return ending;
  }

  async function undo() {
    const offer = current;
    if (!offer) return false;
    await end("undo");
    let text;
    try {
      text = await offer.reverse();
    } catch (error) {
      if (error && error.offline && sync && typeof sync.report === "function") sync.report(error);
      toast(UNDO_TEXT.failed + messageOf(error));
      return false;
    }
    if (text) toast(text);
    return true;
  }

  function hold() {
    if (!current || current.held) return;
    current.held = true;
    if (current.timer !== null) clock.clearTimeout(current.timer);
    current.timer = null;
  }

  function release() {
    if (!current || !current.held) return;
    current.held = false;
    arm(current, Math.max(UNDO_LEAVE_MS, current.deadline - now()));
  }

  // The page is going away or out of sight: a held-back delete is sent now, while it can be.
  // Other offers stay, since nothing of theirs is waiting. Resolves once every delete sent so
  // far has been answered (a window waits for that before it closes, since closing ends the
  // request); null when none is on its way.
  function flush() {
    if (current && typeof current.commit === "function") end("flushed");
    return sending.size ? Promise.all([...sending]) : null;
  }

  // --- Held-back deletes --------------------------------------------------------------------

  function withoutHidden(map) {
    let changed = false;
    const next = new Map();
    for (const [boardId, items] of map) {
      if (!Array.isArray(items)) {
        next.set(boardId, items);
        continue;
      }
      const kept = items.filter((item) => !(item && hidden.has(String(item.itemId))));
      if (kept.length !== items.length) changed = true;
      next.set(boardId, kept);
    }
    return changed ? next : null;
  }

  function itemsMap() {
    const map = store.state.itemsByBoard;
    return map instanceof Map ? map : new Map(Object.entries(map || {}));
  }

  function hideNow() {
    const next = withoutHidden(itemsMap());
    if (next) store.set("data", { itemsByBoard: next });
  }

  // Puts the held-back items where they were in their board's list, if the board is still
  // shown (after a sign-out it is not, and nothing comes back).
  function putBack(boardId, removed) {
    const map = itemsMap();
    const key = [...map.keys()].find((id) => same(id, boardId));
    if (key === undefined) return;
    const list = [...(map.get(key) || [])];
    for (const { item, at } of removed) {
      if (list.some((entry) => entry && same(entry.itemId, item.itemId))) continue;
      list.splice(Math.min(at, list.length), 0, item);
    }
    const next = new Map(map);
    next.set(key, list);
    store.set("data", { itemsByBoard: next });
  }

  function unhide(ids) {
    for (const id of ids) hidden.delete(String(id));
  }

  async function send(item, ids, removed, forget) {
    if (typeof forget === "function") forget(ids);
    try {
      // Kept alive, so a delete sent as the page closes still reaches the server.
      await transport.request(paths.item(item.itemId), { method: "DELETE", keepalive: true });
    } catch (error) {
      if (!(error && error.status === 404)) {
        unhide(ids);
        putBack(item.boardId, removed);
        if (error && error.offline && sync && typeof sync.report === "function") sync.report(error);
        toast(`${quoted(item.titleMarkdown || "The task")} was not deleted. ${messageOf(error)}`);
        return false;
      }
    }
    if (sync && typeof sync.refreshBoard === "function") await sync.refreshBoard(item.boardId);
    unhide(ids);
    return true;
  }

  // Deletes a task or note and everything below it. The page loses them at once; the request
  // is held back until the offer ends. Offline there is nothing to hold: the delete is sent at
  // once and fails as any write does. Resolves once the items have left the page (or, offline,
  // once the request has settled).
  async function deleteItem(item, { text, forget = null } = {}) {
    if (store.state.offline) {
      await actions.removeItem(item);
      if (typeof forget === "function") forget(subtreeIds(itemsOf(store.state, item.boardId), item.itemId));
      toast(text);
      return;
    }
    const list = itemsOf(store.state, item.boardId);
    const ids = subtreeIds(list, item.itemId).map(String);
    const removed = list
      .map((entry, at) => ({ item: entry, at }))
      .filter(({ item: entry }) => entry && ids.includes(String(entry.itemId)));
    for (const id of ids) hidden.add(id);
    hideNow();
    offer({
      text,
      reverse: async () => {
        unhide(ids);
        putBack(item.boardId, removed);
        return UNDO_TEXT.taskBack;
      },
      commit: () => send(item, ids, removed, forget),
      drop: () => unhide(ids),
    });
  }

  // --- Changes taken back by the reverse request ----------------------------------------------

  // After a move or a drag: the reverse moves it back. A subtask became a top-level task and no
  // request puts it under its parent again, so a subtask's move offers nothing.
  function moved(item, to, text) {
    if (!item || item.parentId) {
      toast(text);
      return;
    }
    const from = { boardId: item.boardId, categoryId: item.categoryId };
    const otherBoard = !same(to.boardId ?? item.boardId, item.boardId);
    const board = boardById(store.state, from.boardId);
    const category = categoriesOf(store.state, from.boardId).find((entry) => same(entry.categoryId, from.categoryId));
    const back = otherBoard
      ? `Moved back to ${board && board.title ? board.title : "its board"}`
      : `Moved back to ${quoted(category && category.name ? category.name : "its category")}`;
    offer({
      text,
      reverse: async () => {
        await actions.moveItem({ ...item, boardId: to.boardId ?? item.boardId, categoryId: to.categoryId }, from);
        return back;
      },
    });
  }

  // After an inspector save: one that changed the status can be taken back field by field,
  // checked against the saved versions, so a change made elsewhere since is not overwritten.
  function saved(before, after, changes, text) {
    const back = reverseChanges(before, after, changes);
    if (!after || !Object.prototype.hasOwnProperty.call(changes || {}, "status") || !Object.keys(back).length) {
      toast(text);
      return;
    }
    offer({
      text,
      reverse: async () => {
        const result = await actions.patchItem(after, back, { versions: after.fieldVersions || {} });
        if (result && result.conflict) return UNDO_TEXT.changedSince;
        return back.status ? `Status back to ${statusLabel(back.status)}` : UNDO_TEXT.changeBack;
      },
    });
  }

  function archived(boardId, text) {
    offer({
      text,
      reverse: async () => {
        await actions.restoreBoard(boardId);
        return UNDO_TEXT.boardBack;
      },
    });
  }

  // After a category's delete. Taking it back makes the category again under its old name, in
  // its old place, and moves its work back into it. That is only offered when it can be exact:
  // every piece of work that moved is known to the page (archived work is not, and would stay
  // where it went), no subtask would be parted from its parent, and the old place can be given
  // back (the server orders categories, or the category was the last one).
  function categoryDeleted(snapshot, answer, text) {
    const movedCount = answer && typeof answer.movedItems === "number" ? answer.movedItems : null;
    const exact = Boolean(snapshot)
      && !snapshot.orphans
      && (snapshot.count === 0 ? movedCount === null || movedCount === 0 : movedCount === snapshot.count)
      && (snapshot.index === snapshot.order.length - 1
        || (snapshot.positioned && !(store.state.missing instanceof Set && store.state.missing.has("categoryOrder"))));
    if (!exact) {
      toast(text);
      return;
    }
    offer({ text, reverse: () => restoreCategory(snapshot) });
  }

  async function restoreCategory(snapshot) {
    const made = await actions.createCategory({ boardId: snapshot.boardId, name: snapshot.name });
    const record = made && (made.category || made);
    const newId = record && record.categoryId !== undefined ? record.categoryId : null;
    if (newId === null) {
      if (sync && typeof sync.load === "function") await sync.load();
      throw new Error("The category was not made again.");
    }
    try {
      if (snapshot.index !== snapshot.order.length - 1) {
        const order = snapshot.order.map((id) => (same(id, snapshot.categoryId) ? newId : id));
        const known = new Set(categoriesOf(store.state, snapshot.boardId).map((entry) => String(entry.categoryId)));
        // Categories added or removed meanwhile keep their places after the old ones.
        const wanted = order.filter((id) => known.has(String(id)));
        for (const id of known) if (!wanted.some((entry) => same(entry, id))) wanted.push(id);
        const ordered = await actions.reorderCategories(snapshot.boardId, wanted);
        if (!ordered) throw new Error("Its place in the board could not be given back.");
      }
      for (const itemId of snapshot.roots) {
        await transport.request(paths.itemMove(itemId), {
          method: "POST",
          body: { boardId: snapshot.boardId, categoryId: newId },
        });
      }
    } catch (error) {
      if (sync && typeof sync.load === "function") await sync.load();
      const partly = new Error(UNDO_TEXT.partly + messageOf(error));
      partly.offline = Boolean(error && error.offline);
      throw partly;
    }
    if (sync && typeof sync.load === "function") await sync.load();
    return `${quoted(snapshot.name)} restored`;
  }

  // --- Following the store ------------------------------------------------------------------

  store.subscribe("toast", (state) => {
    if (current && !(state.toast && state.toast.undo === current.key)) end("replaced");
  });

  store.subscribe("data", (state) => {
    // After a sign-out nothing is sent in anyone's name, and nothing comes back.
    if (state.needsSignIn) {
      if (current) end("dropped");
      hidden.clear();
      return;
    }
    if (hidden.size) hideNow();
  });

  return {
    deleteItem,
    moved,
    saved,
    archived,
    categoryDeleted,
    undo,
    hold,
    release,
    flush,
    active: () => current !== null,
    hides: (itemId) => hidden.has(String(itemId)),
  };
}
