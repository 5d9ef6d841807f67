// What may be attached to what and who may move or delete a task, as the server enforces it,
// so that forms offer only choices that will be accepted.

import { isFinished, subtreeIds } from "../core.js";
import { accountIdOf, MODERATOR_ROLE } from "../data/api.js";

const isTask = (item) => Boolean(item) && item.kind === "task";

export function canBeParent(item) {
  return isTask(item) && !item.evrinListLinked && !isFinished(item);
}

export function hasSubtasks(item, items) {
  if (!item) return false;
  const id = String(item.itemId);
  return (items || []).some((other) => isTask(other) && other.parentId != null && String(other.parentId) === id);
}

export function canLink(item, items) {
  return isTask(item) && !item.evrinListLinked && !hasSubtasks(item, items);
}

export function subtaskBlock(item) {
  if (!isTask(item)) return "Notes cannot have subtasks.";
  if (item.evrinListLinked) return "Unlink the EvrinList item to add subtasks.";
  if (isFinished(item)) return "Reopen this task to add a subtask.";
  return "";
}

export function parentOptions(items, categoryId) {
  const inCategory = (items || []).filter((item) => item && String(item.categoryId) === String(categoryId));
  const ids = new Set(inCategory.map((item) => String(item.itemId)));
  const byParent = new Map();
  for (const item of inCategory) {
    const parent = item.parentId == null ? null : String(item.parentId);
    // A parent outside the category, or missing from the list, leaves the item unreached.
    if (parent !== null && !ids.has(parent)) continue;
    if (!byParent.has(parent)) byParent.set(parent, []);
    byParent.get(parent).push(item);
  }
  const options = [];
  const seen = new Set();
  // Depth first with an explicit stack of sibling lists: subtask chains can be deeper than the
  // call stack.
  const stack = [{ list: byParent.get(null) || [], next: 0, depth: 0 }];
  while (stack.length) {
    const level = stack[stack.length - 1];
    if (level.next >= level.list.length) {
      stack.pop();
      continue;
    }
    const item = level.list[level.next];
    level.next += 1;
    const id = String(item.itemId);
    if (seen.has(id)) continue;
    seen.add(id);
    if (canBeParent(item)) options.push({ item, depth: level.depth });
    stack.push({ list: byParent.get(id) || [], next: 0, depth: level.depth + 1 });
  }
  return options;
}

export function descendantCount(items, itemId) {
  return subtreeIds(items, itemId).length - 1;
}

export function linkedBelow(items, itemId) {
  const ids = new Set(subtreeIds(items, itemId).map(String));
  return (items || []).some((item) => item && ids.has(String(item.itemId)) && Boolean(item.evrinListLinked));
}

export function moveTargets(boards) {
  return (boards || []).filter((board) => board && !board.archivedAt);
}

const unknown = (value) => value === undefined || value === null || value === "";

export function canManage(item, account, board) {
  if (board && board.memberRole === MODERATOR_ROLE) return true;
  const mine = accountIdOf(account);
  const creator = item && item.creator && typeof item.creator === "object" ? item.creator.accountId : undefined;
  if (unknown(mine) || creator === undefined || creator === null) return true;
  return String(mine) === String(creator);
}
