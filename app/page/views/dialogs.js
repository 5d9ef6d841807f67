// The page's modal dialogs: one renderer per kind and renderDialog to pick it. Pure: the dialog
// state and a context ({ iconSrc, caps }) in, markup out, every data text escaped.

import { signOutQuestion } from "../data/outbox.js";
import { BOARD_TITLE_MAX, escapeHtml } from "../core.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { renderIconPicker } from "./icon-picker.js";
import { contentsText, deleteCategoryLabel, isFilled, whereItGoes } from "./dialog-texts.js";

export { deleteCategoryLabel };

export const CATEGORY_NAME_MAX = 80;
export const TASK_TITLE_MAX = 500;

const attr = escapeHtml;

function frame(id, heading, body, dialog, { submit, danger = false, disabled = false, wide = false, validate = false }) {
  return (
    `<dialog class="dlg${wide ? " dlg-wide" : ""}" id="${id}" aria-labelledby="${id}-title">` +
    `<form method="dialog" data-form="${id}"${validate ? "" : " novalidate"}>` +
    `<header class="dlg-head"><h2 class="dlg-title" id="${id}-title">${escapeHtml(heading)}</h2>` +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-dialog" aria-label="Close">` +
    `${lineIcon("close", 20)}</button></header>` +
    `<div class="dlg-body">${body}</div>` +
    `<p class="form-error" role="alert">${escapeHtml(dialog.error || "")}</p>` +
    `<footer class="dlg-foot"><button type="button" class="btn" data-action="close-dialog">Cancel</button>` +
    `<button type="submit" class="btn ${danger ? "btn-danger-solid" : "btn-primary"}"${disabled ? " disabled" : ""}>` +
    `${escapeHtml(submit)}</button></footer></form></dialog>`
  );
}

const optional = `<small class="dlg-optional">(optional)</small>`;

function textField({ id, label, name, value, max, focus = true, required = true }) {
  return (
    `<div class="field"><label class="field-label" for="${id}">${escapeHtml(label)}</label>` +
    `<input id="${id}" type="text" name="${name}" data-dlg="${name}" maxlength="${max}" autocomplete="off"` +
    `${required ? ` required aria-required="true"` : ""}${focus ? " autofocus" : ""} value="${attr(value ?? "")}"></div>`
  );
}

function option(value, label, chosen, disabled = false) {
  return `<option value="${attr(value)}"${chosen ? " selected" : ""}${disabled ? " disabled" : ""}>${escapeHtml(label)}</option>`;
}

function same(first, second) {
  return first !== null && first !== undefined && String(first) === String(second);
}

export function renderNewBoardDialog(dialog) {
  const body =
    `<div class="field"><label class="field-label" for="dlg-board-name">Name</label>` +
    `<input id="dlg-board-name" type="text" name="title" maxlength="${BOARD_TITLE_MAX}" required autofocus ` +
    `autocomplete="off" value="${attr(dialog.title ?? "")}"></div>` +
    `<div class="field"><label class="field-label" for="dlg-board-description">Description ${optional}</label>` +
    `<textarea id="dlg-board-description" name="description" rows="3">${escapeHtml(dialog.description ?? "")}</textarea></div>`;
  return frame("dlg-new-board", "New board", body, dialog, { submit: "Create board", validate: true });
}

// The EvrinList items a task may be linked with, or why there are none to choose.
function candidateField(dialog) {
  const list = dialog.candidates;
  if (list === null || list === undefined) return `<p class="dlg-note" aria-busy="true">Loading EvrinList items</p>`;
  if (list === "error") return `<p class="dlg-note">EvrinList items could not be loaded.</p>`;
  if (!Array.isArray(list) || list.length === 0) {
    return `<p class="dlg-note">There are no unlinked EvrinList items you can edit.</p>`;
  }
  const options = list.map((candidate) => option(
    candidate.todoId,
    `${candidate.title ?? ""}${candidate.completed ? " (done)" : ""}`,
    same(candidate.todoId, dialog.todoId),
  )).join("");
  return (
    `<div class="field"><label class="field-label" for="dlg-todo">EvrinList item</label>` +
    `<select id="dlg-todo" name="todoId" data-dlg="todoId" autofocus>${options}</select></div>`
  );
}

function hasCandidates(dialog) {
  return Array.isArray(dialog.candidates) && dialog.candidates.length > 0;
}

function sourceSwitch(dialog) {
  const choice = (source, label) => {
    const on = dialog.source === source;
    return (
      `<button type="button" role="radio" aria-checked="${on}" class="${on ? "is-on" : ""}" ` +
      `data-action="dlg-source" data-source="${source}">${escapeHtml(label)}</button>`
    );
  };
  return (
    `<div class="seg dlg-source" role="radiogroup" aria-label="Where the task comes from">` +
    `${choice("new", "New task")}${choice("evrin", "Add from EvrinList")}</div>`
  );
}

function parentLabel(entry) {
  const depth = Math.max(0, Number(entry.depth) || 0);
  // The select cannot indent its options, so the tree is drawn with no-break spaces.
  return "\u00a0\u00a0".repeat(depth) + (depth > 0 ? "\u2514 " : "") + String(entry.title ?? "");
}

function iconRow(dialog, ctx) {
  if (dialog.source === "evrin") return "";
  if (dialog.parentId) return `<p class="dlg-hint dlg-icon-none">Subtasks do not have an icon.</p>`;
  if (!(ctx && ctx.caps && ctx.caps.icons)) return "";
  const preview = taskIcon(dialog.icon, 36, ctx.iconSrc) || `<span class="ticon ticon-empty" style="--s:36px"></span>`;
  const picker = dialog.pickerOpen
    ? `<div class="dlg-picker">${renderIconPicker({ ...(dialog.picker || {}), current: dialog.icon }, ctx)}</div>`
    : "";
  return (
    `<div class="dlg-icon-row">${preview}<span class="field-label">Icon ${optional}</span>` +
    `<button type="button" class="btn btn-sm" data-action="toggle-icon-picker" aria-expanded="${Boolean(dialog.pickerOpen)}">` +
    `Change icon</button></div>${picker}`
  );
}

export function renderAddTaskDialog(dialog, ctx) {
  const subtask = Boolean(dialog.subtask);
  const label = subtask ? "Add subtask" : "Add task";
  const locked = Boolean(dialog.parentLocked);
  const lock = locked ? " disabled" : "";
  const categories = (dialog.categories || []).map((category) =>
    option(category.categoryId, category.name, same(category.categoryId, dialog.categoryId))).join("");
  const parents = option("", "None (top-level task)", !dialog.parentId) +
    (dialog.parents || []).map((entry) =>
      option(entry.itemId, parentLabel(entry), same(entry.itemId, dialog.parentId))).join("");
  const body =
    (subtask ? "" : sourceSwitch(dialog)) +
    (dialog.source === "evrin"
      ? candidateField(dialog)
      : textField({ id: "dlg-title", label: "Title", name: "title", value: dialog.title, max: TASK_TITLE_MAX })) +
    `<div class="field"><label class="field-label" for="dlg-category">Category</label>` +
    `<select id="dlg-category" name="categoryId" data-dlg="categoryId"${lock}>${categories}</select></div>` +
    `<div class="field"><label class="field-label" for="dlg-parent">Parent task ${optional}</label>` +
    `<select id="dlg-parent" name="parentId" data-dlg="parentId"${lock}>${parents}</select>` +
    `<small class="dlg-hint">${locked ? "This task will be a subtask of the one you chose." : "Choose a parent to add a subtask."}</small></div>` +
    iconRow(dialog, ctx);
  const disabled = Boolean(dialog.busy) || (dialog.source === "evrin" && !hasCandidates(dialog));
  return frame("dlg-add-task", label, body, dialog, { submit: label, disabled });
}

export function renderLinkDialog(dialog) {
  const body =
    `<p class="dlg-text">Completing either one completes the other. Reopening one does not reopen the other.</p>` +
    candidateField(dialog);
  return frame("dlg-link", "Link EvrinList item", body, dialog, {
    submit: "Link item",
    disabled: Boolean(dialog.busy) || !hasCandidates(dialog),
  });
}

export function renderMoveDialog(dialog) {
  const boards = (dialog.boards || []).map((board) => option(
    board.boardId,
    `${board.title ?? ""}${same(board.boardId, dialog.currentBoardId) ? " (this board)" : ""}`,
    same(board.boardId, dialog.boardId),
  )).join("");
  const categories = (dialog.categories || []).length
    ? dialog.categories.map((category) =>
      option(category.categoryId, category.name, same(category.categoryId, dialog.categoryId))).join("")
    : option("", "This board has no categories yet", true, true);
  const body =
    `<p class="dlg-text">${escapeHtml(dialog.copy)}</p>` +
    `<div class="field"><label class="field-label" for="dlg-board">Board</label>` +
    `<select id="dlg-board" name="boardId" data-dlg="boardId" autofocus>${boards}</select></div>` +
    `<div class="field"><label class="field-label" for="dlg-move-category">Category</label>` +
    `<select id="dlg-move-category" name="categoryId" data-dlg="categoryId">${categories}</select></div>`;
  return frame("dlg-move", "Move to another board", body, dialog, {
    submit: "Move task",
    disabled: Boolean(dialog.busy) || !dialog.categoryId || !(dialog.categories || []).length,
  });
}

export function renderDeleteDialog(dialog) {
  return frame("dlg-delete", "Delete task", `<p class="dlg-text">${escapeHtml(dialog.copy)}</p>`, dialog, {
    submit: "Delete task",
    danger: true,
    disabled: Boolean(dialog.busy),
  });
}

function categoryNameField(dialog, value) {
  return textField({ id: "dlg-category-name", label: "Name", name: "name", value, max: CATEGORY_NAME_MAX });
}

export function renderNewCategoryDialog(dialog) {
  return frame("dlg-new-category", "New category", categoryNameField(dialog, dialog.name ?? ""), dialog, {
    submit: "Add category",
    disabled: Boolean(dialog.busy),
  });
}

export function renderRenameCategoryDialog(dialog) {
  return frame("dlg-rename-category", "Rename category", categoryNameField(dialog, dialog.name ?? ""), dialog, {
    submit: "Save name",
    disabled: Boolean(dialog.busy),
  });
}

export function renderDeleteCategoryDialog(dialog) {
  const filled = isFilled(dialog);
  const others = dialog.others || [];
  let body;
  if (filled) {
    body =
      `<p class="dlg-text">${escapeHtml(`\u201c${dialog.name ?? ""}\u201d has ${contentsText(dialog)}. ` +
        `${whereItGoes(dialog)}; the category is then deleted.`)}</p>` +
      `<div class="field"><label class="field-label" for="dlg-move-to">Move to</label>` +
      `<select id="dlg-move-to" name="moveTo" data-dlg="moveTo" autofocus>` +
      others.map((category) => option(category.categoryId, category.name, same(category.categoryId, dialog.moveTo))).join("") +
      `</select></div>`;
  } else {
    body = `<p class="dlg-text">${escapeHtml(`Delete \u201c${dialog.name ?? ""}\u201d? This cannot be undone.`)}</p>`;
  }
  return frame("dlg-delete-category", "Delete category", body, dialog, {
    submit: deleteCategoryLabel(dialog),
    danger: true,
    disabled: Boolean(dialog.busy) || (filled && (!dialog.moveTo || others.length === 0)),
  });
}

export function renderArchiveBoardDialog(dialog) {
  const body = `<p class="dlg-text">${escapeHtml(`${dialog.title ?? ""} will become read only and move to ` +
    "Archived boards on Home. A moderator can restore it at any time.")}</p>`;
  return frame("dlg-archive-board", "Archive board", body, dialog, {
    submit: "Archive board",
    danger: true,
    disabled: Boolean(dialog.busy),
  });
}

export function renderRenameBoardDialog(dialog) {
  const body = textField({ id: "dlg-board-title", label: "Name", name: "title", value: dialog.title, max: BOARD_TITLE_MAX });
  return frame("dlg-rename-board", "Rename board", body, dialog, { submit: "Save name", disabled: Boolean(dialog.busy) });
}

export function renderIconDialog(dialog, ctx) {
  const dlgId = "dlg-icon";
  const body = renderIconPicker(dialog, ctx);
  return (
    `<dialog class="dlg dlg-wide" id="${dlgId}" aria-labelledby="${dlgId}-title">` +
    `<form method="dialog" data-form="${dlgId}" novalidate>` +
    `<header class="dlg-head"><h2 class="dlg-title" id="${dlgId}-title">Task icon</h2>` +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-dialog" aria-label="Close">` +
    `${lineIcon("close", 20)}</button></header>` +
    `<div class="dlg-body">${body}</div>` +
    `<footer class="dlg-foot"><button type="button" class="btn" data-action="close-dialog">Cancel</button></footer>` +
    `</form></dialog>`
  );
}

// Signing out drops the edits that were kept to be sent, so the person says so first.
export function renderSignOutUnsentDialog(dialog) {
  const question = signOutQuestion(Number(dialog.count) || 0);
  const id = "dlg-sign-out";
  return (
    `<dialog class="dlg" id="${id}" aria-labelledby="${id}-title" aria-describedby="${id}-text">` +
    `<form method="dialog" data-form="${id}" novalidate>` +
    `<header class="dlg-head"><h2 class="dlg-title" id="${id}-title">Sign out</h2>` +
    `<button type="button" class="btn btn-icon btn-quiet" data-action="close-dialog" aria-label="Close">` +
    `${lineIcon("close", 20)}</button></header>` +
    `<div class="dlg-body"><p class="dlg-text" id="${id}-text">${escapeHtml(question)}</p></div>` +
    `<footer class="dlg-foot"><button type="button" class="btn" data-action="close-dialog" autofocus>Cancel</button>` +
    `<button type="button" class="btn btn-danger-solid" data-action="sign-out-discard">Sign out and discard</button></footer>` +
    `</form></dialog>`
  );
}

const RENDERERS = Object.freeze({
  "new-board": renderNewBoardDialog,
  "add-task": renderAddTaskDialog,
  "link-evrin": renderLinkDialog,
  move: renderMoveDialog,
  delete: renderDeleteDialog,
  "new-category": renderNewCategoryDialog,
  "rename-category": renderRenameCategoryDialog,
  "delete-category": renderDeleteCategoryDialog,
  "rename-board": renderRenameBoardDialog,
  "archive-board": renderArchiveBoardDialog,
  icon: renderIconDialog,
  "sign-out-unsent": renderSignOutUnsentDialog,
});

export function renderDialog(dialog, ctx = {}) {
  if (!dialog || typeof dialog !== "object") return "";
  const render = Object.hasOwn(RENDERERS, dialog.kind) ? RENDERERS[dialog.kind] : null;
  return render ? render(dialog, ctx || {}) : "";
}
