// What the task controller's dialogs do: opening each kind with its starting state, the field
// changes inside a dialog, and the requests their forms send. The icon choices are composed in
// from task-icons.js.

import { boardRenameRefusal, isNote, subtreeIds } from "../core.js";
import { boardById, categoriesOf, findItem, itemsOf } from "../data/store.js";
import { boardRoute } from "../data/router.js";
import { ERROR_CODES } from "../data/api.js";
import { writeFailure } from "../data/transport.js";
import { moveTargets, parentOptions } from "../model/rules.js";
import { createDialogState } from "./dialog-state.js";
import { createIconHandlers } from "./task-icons.js";
import { categorySnapshot } from "../data/undo.js";
import {
  CATEGORY_NOT_DELETED, CATEGORY_NOT_EMPTY, deleteCategoryToast, deleteText, isFilled, moveText,
} from "./dialog-texts.js";

export const NO_CATEGORY = "Add a category first";
export const BLANK_TASK_TITLE = "Give the task a title";
export const BLANK_CATEGORY = "Give the category a name";

const same = (first, second) => first !== null && first !== undefined && String(first) === String(second);

const categoryChoice = (category) => ({ categoryId: category.categoryId, name: category.name });

function formValue(form, name, fallback) {
  const field = form && form.elements ? form.elements.namedItem(name) : null;
  return field && typeof field.value === "string" ? field.value : fallback;
}

export function createTaskDialogs({
  store, router, actions, drafts, sync, undo = null, currentItem, toast, drawOverlay = () => {},
}) {
  const dialogs = createDialogState(store);
  const state = () => store.state;
  const route = () => state().route || {};

  function parentsFor(boardId, categoryId) {
    return parentOptions(itemsOf(state(), boardId), categoryId)
      .map(({ item, depth }) => ({ itemId: item.itemId, title: item.titleMarkdown, depth }));
  }

  function routeBoardId(args) {
    return args && args.board !== undefined && args.board !== null && args.board !== ""
      ? args.board
      : route().boardId;
  }

  // A list read for an open dialog: stored when it answers, the word error when it fails.
  function readInto(openId, read, field, pick = () => ({})) {
    Promise.resolve()
      .then(read)
      .then(
        (list) => {
          const rows = Array.isArray(list) ? list : [];
          dialogs.update(openId, { [field]: rows, ...pick(rows) });
        },
        () => dialogs.update(openId, { [field]: "error" }),
      );
  }

  function readCandidates(openId) {
    readInto(openId, () => actions.evrinListCandidates(), "candidates", (rows) =>
      ({ todoId: rows.length ? rows[0].todoId : "" }));
  }

  function openAdd(args, subtask) {
    const boardId = route().boardId;
    const categories = categoriesOf(state(), boardId);
    if (!categories.length) {
      toast(NO_CATEGORY);
      return;
    }
    let categoryId;
    let parentId = "";
    let parents;
    if (subtask) {
      const parent = currentItem();
      if (!parent) return;
      categoryId = parent.categoryId;
      parentId = parent.itemId;
      parents = parentsFor(boardId, categoryId);
      if (!parents.some((entry) => same(entry.itemId, parentId))) {
        parents.push({ itemId: parent.itemId, title: parent.titleMarkdown, depth: 0 });
      }
    } else {
      const known = (id) => categories.some((category) => same(category.categoryId, id));
      categoryId = known(args && args.category) ? args.category
        : known(route().category) ? route().category
          : categories[0].categoryId;
      parents = parentsFor(boardId, categoryId);
    }
    dialogs.open({
      kind: "add-task",
      boardId,
      source: "new",
      title: "",
      categoryId,
      parentId,
      parentLocked: subtask,
      subtask,
      categories: categories.map(categoryChoice),
      parents,
      candidates: null,
      todoId: "",
      icon: null,
      pickerOpen: false,
      picker: { recent: null, busy: false, error: "" },
    });
  }

  function openLink() {
    const item = currentItem();
    if (!item) return;
    const openId = dialogs.open({ kind: "link-evrin", itemId: item.itemId, candidates: null, todoId: "" });
    readCandidates(openId);
  }

  function openMove() {
    const item = currentItem();
    if (!item) return;
    const boards = moveTargets(state().boards);
    const other = boards.find((board) => !same(board.boardId, item.boardId)) || boards[0] || null;
    const boardId = other ? other.boardId : "";
    const categories = boardId ? categoriesOf(state(), boardId).map(categoryChoice) : [];
    dialogs.open({
      kind: "move",
      itemId: item.itemId,
      currentBoardId: item.boardId,
      boards: boards.map((board) => ({ boardId: board.boardId, title: board.title })),
      boardId,
      categories,
      categoryId: categories.length ? categories[0].categoryId : "",
      copy: moveText(item, itemsOf(state(), item.boardId)),
    });
  }

  function openDelete() {
    const item = currentItem();
    if (!item) return;
    dialogs.open({ kind: "delete", itemId: item.itemId, copy: deleteText(item, itemsOf(state(), item.boardId)) });
  }

  function categoryOf(boardId, categoryId) {
    return categoriesOf(state(), boardId).find((category) => same(category.categoryId, categoryId)) || null;
  }

  function openNewCategory(args) {
    dialogs.open({ kind: "new-category", boardId: routeBoardId(args), name: "" });
  }

  function openRenameCategory({ category } = {}) {
    const boardId = route().boardId;
    const found = categoryOf(boardId, category);
    if (!found) return;
    dialogs.open({ kind: "rename-category", boardId, categoryId: found.categoryId, name: found.name });
  }

  function openDeleteCategory({ category } = {}) {
    const boardId = route().boardId;
    const all = categoriesOf(state(), boardId);
    const at = all.findIndex((entry) => same(entry.categoryId, category));
    if (at < 0) return;
    // Hidden work counts too: it moves with the category's other work.
    const inside = itemsOf(state(), boardId).filter((item) => item && same(item.categoryId, category));
    const others = all.filter((_, index) => index !== at).map(categoryChoice);
    const nextTo = all[at - 1] || all[at + 1] || null;
    dialogs.open({
      kind: "delete-category",
      boardId,
      categoryId: all[at].categoryId,
      name: all[at].name,
      taskCount: inside.filter((item) => !isNote(item)).length,
      noteCount: inside.filter((item) => isNote(item)).length,
      others,
      moveTo: nextTo ? nextTo.categoryId : "",
    });
  }

  function openBoardDialog(kind, args) {
    const board = boardById(state(), routeBoardId(args));
    if (!board) return;
    dialogs.open({ kind, boardId: board.boardId, title: board.title ?? "" });
  }

  function dlgSource({ source } = {}) {
    const dialog = dialogs.current();
    if (!dialog || dialog.kind !== "add-task" || dialog.subtask) return;
    const wanted = source === "evrin" ? "evrin" : "new";
    dialogs.update(dialog.openId, { source: wanted, error: "" });
    if (wanted === "evrin" && dialog.candidates === null) readCandidates(dialog.openId);
  }

  function onDialogField(event) {
    const target = event && event.target;
    const dialog = dialogs.current();
    if (!dialog || !target || !target.dataset) return;
    const field = target.dataset.dlg;
    if (!field) return;
    const value = String(target.value ?? "");
    if (dialog.kind === "add-task" && field === "categoryId") {
      if (same(dialog.categoryId, value)) return;
      dialogs.update(dialog.openId, { categoryId: value, parentId: "", parents: parentsFor(dialog.boardId, value) });
      return;
    }
    if (dialog.kind === "add-task" && field === "parentId") {
      if (same(dialog.parentId, value) || (!dialog.parentId && !value)) return;
      // A subtask has no icon.
      const extra = value ? { icon: null, pickerOpen: false } : {};
      dialogs.update(dialog.openId, { parentId: value, ...extra });
      return;
    }
    if (dialog.kind === "move" && field === "boardId") {
      if (same(dialog.boardId, value)) return;
      const categories = categoriesOf(state(), value).map(categoryChoice);
      dialogs.update(dialog.openId, {
        boardId: value,
        categories,
        categoryId: categories.length ? categories[0].categoryId : "",
      });
      return;
    }
    // Typing is kept in the dialog's state without a redraw, so a later redraw keeps it.
    dialog[field] = value;
  }

  // Busy with no error, then closed on success or back with the failure's sentence.
  async function run(dialog, request, after, failure = (error) => ({ error: writeFailure(error) })) {
    const openId = dialog.openId;
    dialogs.update(openId, { busy: true, error: "" });
    let answer;
    try {
      answer = await request();
    } catch (error) {
      dialogs.update(openId, { busy: false, ...failure(error) });
      return;
    }
    dialogs.close(openId);
    after(answer);
  }

  function refuse(dialog, error) {
    dialogs.update(dialog.openId, { error });
  }

  function submitAdd(dialog, form) {
    const title = String(formValue(form, "title", dialog.title) ?? "").trim();
    const fromList = dialog.source === "evrin";
    if (!fromList && !title) return refuse(dialog, BLANK_TASK_TITLE);
    const topLevel = !dialog.parentId;
    const icon = !fromList && topLevel ? dialog.icon : null;
    const request = {
      boardId: dialog.boardId,
      categoryId: dialog.categoryId,
      parentId: dialog.parentId || null,
      title: fromList ? "" : title,
    };
    if (fromList) {
      const todoId = formValue(form, "todoId", dialog.todoId);
      // Enter in the form can submit while the list is still loading or empty.
      if (todoId === "" || todoId === null || todoId === undefined) return undefined;
      request.evrinListTodoId = todoId;
    }
    if (icon && icon.kind === "image") request.iconId = icon.iconId;
    if (icon && icon.kind === "builtin") request.iconName = icon.name;
    return run(dialog, () => actions.createItem(request), () =>
      toast(fromList ? "EvrinList item added to Pellam" : dialog.subtask ? "Subtask added" : "Task added"));
  }

  function dropDrafts(ids) {
    for (const id of ids) drafts.clear(id);
  }

  function submitMove(dialog) {
    const item = findItem(state(), dialog.itemId);
    if (!item) return refuse(dialog, "That task could not be found. It may have been removed.");
    const ids = subtreeIds(itemsOf(state(), item.boardId), item.itemId);
    const from = route();
    return run(dialog, () => actions.moveItem(item, { boardId: dialog.boardId, categoryId: dialog.categoryId }), () => {
      dropDrafts(ids);
      if (!same(dialog.boardId, item.boardId)) {
        router.replace(boardRoute(item.boardId, { layout: from.layout, category: from.category }));
      }
      const target = boardById(state(), dialog.boardId);
      const text = `Moved to ${target && target.title ? target.title : "the other board"}`;
      if (undo) undo.moved(item, { boardId: dialog.boardId, categoryId: dialog.categoryId }, text);
      else toast(text);
    });
  }

  function submitDelete(dialog) {
    const item = findItem(state(), dialog.itemId);
    if (!item) return refuse(dialog, "That task could not be found. It may have been removed.");
    const ids = subtreeIds(itemsOf(state(), item.boardId), item.itemId);
    const from = route();
    const leave = () => router.replace(boardRoute(item.boardId, { layout: from.layout, category: from.category }));
    // Held back so that it can be taken back: the drafts go when the delete is sent.
    if (undo) return run(dialog, () => undo.deleteItem(item, { text: "Task deleted", forget: dropDrafts }), leave);
    return run(dialog, () => actions.removeItem(item), () => {
      dropDrafts(ids);
      leave();
      toast("Task deleted");
    });
  }

  function submitDeleteCategory(dialog) {
    const filled = isFilled(dialog);
    const moveTo = filled ? dialog.moveTo : null;
    if (filled && !moveTo) return undefined;
    const from = route();
    const target = (dialog.others || []).find((category) => same(category.categoryId, moveTo));
    const snapshot = undo ? categorySnapshot(state(), dialog.boardId, dialog.categoryId) : null;
    return run(
      dialog,
      () => actions.deleteCategory({ categoryId: dialog.categoryId, moveTo }),
      (answer) => {
        if (from.level === "board" && same(from.category, dialog.categoryId)) {
          router.replace(boardRoute(from.boardId, { layout: from.layout }));
        }
        const text = deleteCategoryToast(dialog, filled && target ? target.name : "");
        if (undo) undo.categoryDeleted(snapshot, answer, text);
        else toast(text);
      },
      (error) => {
        const record = error && error.data && error.data.error;
        if (error && error.status === 409 && record && record.code === ERROR_CODES.categoryNotEmpty) {
          // Work arrived since the dialog opened: read the board again without a fuss and let
          // the person choose where that work goes.
          if (sync && typeof sync.load === "function") Promise.resolve().then(() => sync.load()).catch(() => {});
          const others = dialog.others || [];
          const keep = others.some((category) => same(category.categoryId, dialog.moveTo));
          const count = (value, fallback) => (Number.isFinite(Number(value)) && value !== null ? Number(value) : fallback);
          return {
            taskCount: count(record.taskCount, dialog.taskCount),
            noteCount: count(record.noteCount, dialog.noteCount),
            moveTo: keep ? dialog.moveTo : (others[0] ? others[0].categoryId : ""),
            error: CATEGORY_NOT_EMPTY,
          };
        }
        return { error: writeFailure(error) || CATEGORY_NOT_DELETED };
      },
    );
  }

  function submitCategoryName(dialog, form, rename) {
    const name = String(formValue(form, "name", dialog.name) ?? "").trim();
    if (!name) return refuse(dialog, BLANK_CATEGORY);
    if (!rename) {
      return run(dialog, () => actions.createCategory({ boardId: dialog.boardId, name }), () => toast("Category added"));
    }
    const saved = categoryOf(dialog.boardId, dialog.categoryId);
    if (saved && String(saved.name ?? "").trim() === name) return dialogs.close(dialog.openId);
    return run(dialog, () => actions.renameCategory({ categoryId: dialog.categoryId, name }), () =>
      toast(`Renamed to \u201c${name}\u201d`));
  }

  function submitRenameBoard(dialog, form) {
    const title = String(formValue(form, "title", dialog.title) ?? "").trim();
    const board = boardById(state(), dialog.boardId) || { boardId: dialog.boardId };
    if (String(board.title ?? "").trim() === title) return dialogs.close(dialog.openId);
    const refused = boardRenameRefusal(board, title);
    if (refused) return refuse(dialog, refused);
    return run(dialog, () => actions.renameBoard({ boardId: dialog.boardId, title }), () =>
      toast(`Renamed to \u201c${title}\u201d`));
  }

  async function submitDialog(form) {
    const dialog = dialogs.current();
    if (!dialog || dialog.busy) return;
    const name = form && form.dataset ? form.dataset.form : "";
    switch (name) {
      case "dlg-add-task":
        return submitAdd(dialog, form);
      case "dlg-link": {
        const item = findItem(state(), dialog.itemId);
        const todoId = formValue(form, "todoId", dialog.todoId);
        if (!item || todoId === "" || todoId === null || todoId === undefined) return undefined;
        return run(dialog, () => actions.linkEvrinList(item, todoId), () => toast("EvrinList item linked"));
      }
      case "dlg-move":
        return submitMove(dialog);
      case "dlg-delete":
        return submitDelete(dialog);
      case "dlg-archive-board":
        return run(dialog, () => actions.archiveBoard(dialog.boardId), () => {
          if (undo) undo.archived(dialog.boardId, "Board archived");
          else toast("Board archived");
        });
      case "dlg-new-category":
        return submitCategoryName(dialog, form, false);
      case "dlg-rename-category":
        return submitCategoryName(dialog, form, true);
      case "dlg-rename-board":
        return submitRenameBoard(dialog, form);
      case "dlg-delete-category":
        return submitDeleteCategory(dialog);
      default:
        return undefined;
    }
  }

  const icons = createIconHandlers({ store, actions, dialogs, toast, drawOverlay });

  return {
    handlers: {
      "add-task": (args) => openAdd(args, false),
      "add-subtask": (args) => openAdd(args, true),
      "add-category": openNewCategory,
      "rename-category": openRenameCategory,
      "delete-category": openDeleteCategory,
      "rename-board": (args) => openBoardDialog("rename-board", args),
      "archive-board": (args) => openBoardDialog("archive-board", args),
      "link-evrin": openLink,
      "move-task": openMove,
      "delete-task": openDelete,
      "dlg-source": dlgSource,
      ...icons.handlers,
    },
    onDialogField,
    submitDialog,
    uploadFile: icons.uploadFile,
  };
}
