// Every change a person makes to tasks, categories and boards: each action calls the tracker
// API and brings the store up to date; none touches the page.

import { paths, ERROR_CODES, listOf } from "./api.js";
import { boardById } from "./store.js";
import { createFeatures } from "./features.js";
import { GROUP_FIELDS, groupOfField } from "./drafts.js";
import { completionChange, boardRenameRefusal } from "../core.js";

export { GROUP_FIELDS };

export const FIELD_LABELS = Object.freeze({
  titleMarkdown: "Title",
  descriptionMarkdown: "Notes",
  status: "Status",
  statusReason: "Status reason",
  percentComplete: "Percent complete",
  flagged: "Flag",
  priority: "Priority",
  dueAt: "Due date",
  iconId: "Icon",
  iconName: "Icon",
});

// Stands in for the fields of a conflict when none of the changed fields was in a stale group.
export const WHOLE_TASK = "This task";

export const REORDER_MISSING = "Moving categories is not available on this server yet.";
export const REORDER_CONFLICT =
  "Someone else changed the categories. The order shown is the current one; try again.";
export const REORDER_FAILED = "The order was not changed. ";
export const DELETE_CATEGORY_MISSING = "Deleting a category is not available on this server yet.";

// An error shaped like the transport's, for refusals made before anything is sent.
function refusal(message, status, extra = {}) {
  const error = new Error(message);
  error.status = status;
  error.data = null;
  error.offline = false;
  error.nothingSaved = false;
  error.unconfirmed = false;
  return Object.assign(error, extra);
}

function sameId(first, second) {
  return String(first) === String(second);
}

function errorRecord(error) {
  const data = error && error.data;
  return data && typeof data === "object" && data.error && typeof data.error === "object"
    ? data.error
    : null;
}

// The labels of the changed fields that belong to a stale group, in the order of the changes,
// each label once; "This task" when no changed field is in one.
export function conflictFields(changes, groups) {
  const stale = new Set((Array.isArray(groups) ? groups : []).map(String));
  const labels = [];
  for (const field of Object.keys(changes || {})) {
    const group = groupOfField(field);
    const label = FIELD_LABELS[field];
    if (!group || !label || !stale.has(group)) continue;
    if (!labels.includes(label)) labels.push(label);
  }
  return labels.length ? labels : [WHOLE_TASK];
}

// The refusal for a category name already used on the board, whatever the case.
export function duplicateCategory(categories, boardId, name, exceptId = null) {
  const wanted = String(name ?? "").trim().toLowerCase();
  const clash = (categories || []).find((category) =>
    category
    && sameId(category.boardId, boardId)
    && (exceptId === null || !sameId(category.categoryId, exceptId))
    && String(category.name ?? "").trim().toLowerCase() === wanted);
  if (!clash) return null;
  return refusal(`This board already has a category named \u201c${clash.name}\u201d.`, 400);
}

export function createItemActions({ transport, store, sync, features, now = () => Date.now() } = {}) {
  const routes = features || createFeatures(store);

  function send(path, method, body) {
    const options = { method };
    if (body !== undefined) options.body = body;
    return transport.request(path, options);
  }

  function toast(text) {
    store.set("toast", { text, at: now() });
  }

  function replaceItem(saved) {
    const map = store.state.itemsByBoard instanceof Map
      ? new Map(store.state.itemsByBoard)
      : new Map(Object.entries(store.state.itemsByBoard || {}));
    for (const [boardId, items] of map) {
      if (!sameId(boardId, saved.boardId) || !Array.isArray(items)) continue;
      map.set(boardId, items.map((entry) => (entry && sameId(entry.itemId, saved.itemId) ? saved : entry)));
    }
    store.set("data", { itemsByBoard: map });
  }

  async function patchItem(item, changes, { versions } = {}) {
    let answer;
    try {
      answer = await send(paths.item(item.itemId), "PATCH", {
        expectedVersions: versions || item.fieldVersions || {},
        changes,
      });
    } catch (error) {
      const record = errorRecord(error);
      if (!record || record.code !== ERROR_CODES.fieldConflict) throw error;
      await sync.refreshBoard(item.boardId);
      const groups = Array.isArray(record.conflictingGroups)
        ? record.conflictingGroups
        : Array.isArray(error.data.conflictingGroups) ? error.data.conflictingGroups : [];
      return { conflict: { fields: conflictFields(changes, groups), groups } };
    }
    const record = answer && typeof answer === "object" ? answer.item : null;
    if (!record || typeof record !== "object") {
      // The change went through but its record did not come back: read the board instead.
      await sync.refreshBoard(item.boardId);
      return { item: null, linkedSaved: false };
    }
    const saved = { ...record, boardId: item.boardId };
    replaceItem(saved);
    const linkedSaved = Boolean(saved.evrinListLinked)
      && Object.prototype.hasOwnProperty.call(changes || {}, "status");
    return { item: saved, linkedSaved };
  }

  function toggleComplete(item) {
    return patchItem(item, completionChange(item));
  }

  async function createItem({ boardId, categoryId, parentId, title, evrinListTodoId, iconId, iconName }) {
    const fromList = evrinListTodoId !== undefined && evrinListTodoId !== null && evrinListTodoId !== "";
    const body = {
      boardId,
      categoryId,
      parentId: parentId === undefined || parentId === null || parentId === "" ? null : parentId,
      titleMarkdown: fromList ? "" : String(title ?? "").trim(),
    };
    if (fromList) body.evrinListTodoId = Number(evrinListTodoId);
    if (iconId !== undefined && iconId !== null && iconId !== "") body.iconId = iconId;
    if (iconName !== undefined && iconName !== null && iconName !== "") body.iconName = iconName;
    const answer = await send(paths.newItem(), "POST", body);
    await sync.refreshBoard(boardId);
    return answer;
  }

  async function moveItem(item, { boardId = item.boardId, categoryId } = {}) {
    await send(paths.itemMove(item.itemId), "POST", { boardId, categoryId });
    await sync.refreshBoard(item.boardId);
    if (!sameId(boardId, item.boardId)) await sync.refreshBoard(boardId);
  }

  async function dropOnCategory(item, categoryId) {
    if (sameId(item.categoryId, categoryId)) return false;
    await moveItem(item, { boardId: item.boardId, categoryId });
    return true;
  }

  async function removeItem(item) {
    await send(paths.item(item.itemId), "DELETE");
    await sync.refreshBoard(item.boardId);
  }

  async function linkEvrinList(item, todoId) {
    await send(paths.itemLink(item.itemId), "POST", { todoId: Number(todoId) });
    await sync.refreshBoard(item.boardId);
  }

  async function unlinkEvrinList(item) {
    await send(paths.itemUnlink(item.itemId), "POST");
    await sync.refreshBoard(item.boardId);
  }

  async function evrinListCandidates() {
    return listOf(await send(paths.evrinList(), "GET"), "items");
  }

  async function itemActivity(itemId) {
    try {
      return listOf(await send(paths.itemActivity(itemId), "GET"), "events");
    } catch (error) {
      if (routes.missing("activity", error)) return null;
      throw error;
    }
  }

  async function createBoard({ title, description = "" }) {
    const answer = await send(paths.boards(), "POST", {
      title: String(title ?? "").trim(),
      description: String(description ?? "").trim(),
    });
    await sync.load();
    return answer;
  }

  async function createCategory({ boardId, name }) {
    const clash = duplicateCategory(store.state.categories, boardId, name);
    if (clash) throw clash;
    const answer = await send(paths.categories(), "POST", { boardId, name: String(name ?? "").trim() });
    await sync.load();
    return answer;
  }

  async function renameCategory({ categoryId, name }) {
    const trimmed = String(name ?? "").trim();
    const category = (store.state.categories || []).find((entry) => entry && sameId(entry.categoryId, categoryId));
    if (category) {
      const clash = duplicateCategory(store.state.categories, category.boardId, trimmed, categoryId);
      if (clash) throw clash;
    }
    const answer = await send(paths.category(categoryId), "PATCH", { name: trimmed });
    const newName = answer && typeof answer.name === "string" ? answer.name : trimmed;
    store.set("data", {
      categories: (store.state.categories || []).map((entry) =>
        entry && sameId(entry.categoryId, categoryId) ? { ...entry, name: newName } : entry),
    });
    await sync.load();
    return answer;
  }

  // The page takes the new order at once; when the server refuses it, the old order comes back
  // with a message and nothing is thrown.
  let orderSends = Promise.resolve();

  async function reorderCategories(boardId, categoryIds) {
    const kept = store.state.categories;
    const place = new Map((categoryIds || []).map((id, index) => [String(id), index]));
    const moved = (kept || []).map((category) =>
      category && sameId(category.boardId, boardId) && place.has(String(category.categoryId))
        ? { ...category, position: place.get(String(category.categoryId)) }
        : category);
    store.set("data", { categories: moved });
    sync.changedAhead?.();
    // One order on the wire at a time, in the order they were made: two sent together can
    // reach the server swapped, and the older order would win.
    const sending = orderSends.then(() => send(paths.categoryOrder(boardId), "POST", { categoryIds: [...(categoryIds || [])] }));
    orderSends = sending.catch(() => {});
    try {
      await sending;
    } catch (error) {
      // A read that ended meanwhile already shows the server's categories, which never took
      // this order; putting the older list over it would hide that read until the next change.
      if (store.state.categories === moved) store.set("data", { categories: kept });
      if (routes.missing("categoryOrder", error)) {
        toast(REORDER_MISSING);
      } else if (error && error.status === 409) {
        await sync.load();
        toast(REORDER_CONFLICT);
      } else {
        toast(REORDER_FAILED + ((error && error.message) || "Try again."));
      }
      return false;
    }
    await sync.load();
    return true;
  }

  async function deleteCategory({ categoryId, moveTo = null }) {
    let answer;
    try {
      answer = await send(paths.category(categoryId, { moveTo }), "DELETE");
    } catch (error) {
      if (routes.missing("categoryDelete", error)) {
        throw refusal(DELETE_CATEGORY_MISSING, error.status, { missing: true });
      }
      throw error;
    }
    await sync.load();
    return answer && typeof answer === "object" ? answer : {};
  }

  async function boardChange(path, method, body) {
    const answer = await send(path, method, body);
    await sync.load();
    return answer;
  }

  function archiveBoard(boardId) {
    return boardChange(paths.boardArchive(boardId), "POST");
  }

  function restoreBoard(boardId) {
    return boardChange(paths.boardRestore(boardId), "POST");
  }

  async function renameBoard({ boardId, title }) {
    const board = boardById(store.state, boardId) || { boardId };
    const refused = boardRenameRefusal(board, title);
    if (refused) throw refusal(refused, 400);
    return boardChange(paths.board(boardId), "PATCH", { title: String(title ?? "").trim() });
  }

  function setKeepActive(boardId, keepActive) {
    return boardChange(paths.board(boardId), "PATCH", { keepActive: Boolean(keepActive) });
  }

  async function boardExportItems(boardId) {
    const answer = await send(paths.items(boardId, { includeArchived: true }), "GET");
    return Array.isArray(answer) ? answer : [];
  }

  return {
    patchItem,
    toggleComplete,
    createItem,
    moveItem,
    dropOnCategory,
    removeItem,
    linkEvrinList,
    unlinkEvrinList,
    evrinListCandidates,
    itemActivity,
    createBoard,
    createCategory,
    renameCategory,
    reorderCategories,
    deleteCategory,
    archiveBoard,
    renameBoard,
    restoreBoard,
    setKeepActive,
    boardExportItems,
    toast,
  };
}
