// The sentences the task and category dialogs say, as plain text (the renderers escape them),
// shared by the dialog renderers and the task controller that opens and submits the dialogs.

import { descendantCount, linkedBelow } from "../model/rules.js";
import { plural } from "./parts/format.js";

export const CATEGORY_NOT_EMPTY =
  "Work was added to this category since you opened this. Choose where it goes.";
export const CATEGORY_NOT_DELETED = "The category was not deleted.";

function subtaskWords(items, item) {
  const count = descendantCount(items, item.itemId);
  return count > 0 ? ` with its ${plural(count, "subtask")}` : "";
}

function isSubtask(item) {
  return item.parentId !== null && item.parentId !== undefined && item.parentId !== "";
}

// Titles are quoted with the curly marks every other dialog and toast uses.
export function moveText(item, items) {
  return `Moves \u201c${item.titleMarkdown ?? ""}\u201d${subtaskWords(items, item)}.` +
    (isSubtask(item) ? " It becomes a top-level task there." : "");
}

export function deleteText(item, items) {
  return `\u201c${item.titleMarkdown ?? ""}\u201d will be removed from this board${subtaskWords(items, item)}.` +
    (linkedBelow(items, item.itemId) ? " Linked EvrinList items stay in EvrinList." : "");
}

function counts(dialog) {
  const tasks = Math.max(0, Number(dialog.taskCount) || 0);
  const notes = Math.max(0, Number(dialog.noteCount) || 0);
  return { tasks, notes, filled: tasks + notes > 0 };
}

export function isFilled(dialog) {
  return counts(dialog).filled;
}

// One piece of work goes somewhere; several go somewhere.
export function whereItGoes(dialog) {
  const { tasks, notes } = counts(dialog);
  return tasks + notes === 1 ? "Choose where it goes" : "Choose where they go";
}

// "3 tasks and 1 note", "2 notes": what the category holds.
export function contentsText(dialog) {
  const { tasks, notes } = counts(dialog);
  const parts = [];
  if (tasks) parts.push(plural(tasks, "task"));
  if (notes) parts.push(plural(notes, "note"));
  return parts.join(" and ");
}

// The work that moves, counted by its tasks, or by its notes when there are no tasks.
function movedWork(dialog) {
  const { tasks, notes } = counts(dialog);
  if (tasks) return plural(tasks, "task");
  if (notes) return plural(notes, "note");
  return "";
}

export function deleteCategoryLabel(dialog) {
  const moved = movedWork(dialog || {});
  return moved ? `Move ${moved} and delete` : "Delete category";
}

export function deleteCategoryToast(dialog, targetName) {
  const moved = movedWork(dialog);
  if (moved && targetName) {
    return `Deleted \u201c${dialog.name}\u201d; ${moved} moved to \u201c${targetName}\u201d`;
  }
  return `Deleted \u201c${dialog.name}\u201d`;
}
