// The Work tab: each category's subtask trees, open work first, with closed work optionally
// hidden, and the counts the group headers show.

import { byWorkState, isFinished, isNote, tasksOnly } from "../core.js";
import { ATTENTION_KINDS, attentionList } from "./attention.js";

function percent(value) {
  if (value === null || value === undefined || value === "") return null;
  const number = Number(value);
  return Number.isFinite(number) ? Math.round(number) : null;
}

// The server's rolled-up figure wins whenever it is sent, null included: a number once typed
// on a reopened parent must not show 100% over open subtasks.
export function progressOf(item) {
  if (!item) return null;
  if (item.effectiveProgressPercent !== undefined) return percent(item.effectiveProgressPercent);
  return percent(item.percentComplete);
}

const key = (value) => (value === undefined || value === null ? null : String(value));

// Notes are never finished, so they are never pruned.
const closed = (item) => !isNote(item) && isFinished(item);

function fullTrees(items) {
  const list = (items || []).filter(Boolean);
  const ids = new Set(list.map((item) => String(item.itemId)));
  const children = new Map();
  const roots = [];
  for (const item of list) {
    const parent = key(item.parentId);
    // An item whose parent is not in the list is shown at the top rather than lost.
    if (parent === null || !ids.has(parent) || parent === String(item.itemId)) {
      roots.push(item);
      continue;
    }
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(item);
  }
  const placed = new Set();
  const build = (item, depth) => {
    placed.add(String(item.itemId));
    const kids = byWorkState(children.get(String(item.itemId)) || [])
      .filter((child) => !placed.has(String(child.itemId)))
      .map((child) => build(child, depth + 1));
    return { item, depth, children: kids };
  };
  return byWorkState(roots).map((item) => build(item, 0));
}

function prune(nodes) {
  const kept = [];
  for (const node of nodes) {
    const children = prune(node.children);
    if (closed(node.item) && children.length === 0) continue;
    kept.push({ ...node, children });
  }
  return kept;
}

function byCategory(roots) {
  const groups = new Map();
  for (const node of roots) {
    const category = key(node.item.categoryId);
    if (!groups.has(category)) groups.set(category, []);
    groups.get(category).push(node);
  }
  return groups;
}

export function buildTrees(items, { showCompleted = true } = {}) {
  const roots = fullTrees(items);
  return byCategory(showCompleted ? roots : prune(roots));
}

function countTasks(nodes) {
  let count = 0;
  for (const node of nodes) count += (isNote(node.item) ? 0 : 1) + countTasks(node.children);
  return count;
}

export function workModel(categories, items, { now, showCompleted = true } = {}) {
  // The trees are built once; hiding closed work only prunes them.
  const trees = fullTrees(items);
  const full = byCategory(trees);
  const shown = showCompleted ? full : byCategory(prune(trees));
  const used = new Set((items || []).filter(Boolean).map((item) => key(item.categoryId)));
  const groups = (categories || []).map((category) => {
    const id = key(category.categoryId);
    const fullRoots = full.get(id) || [];
    const roots = shown.get(id) || [];
    const hiddenCount = showCompleted ? 0 : countTasks(fullRoots) - countTasks(roots);
    const taskCount = showCompleted
      ? fullRoots.filter((node) => !isNote(node.item)).length
      : roots.filter((node) => !isNote(node.item)).length;
    return { category, roots, taskCount, hiddenCount, empty: !used.has(id) };
  });
  return {
    groups,
    attention: attentionList(items, { now }),
    total: tasksOnly(items).length,
    hidden: groups.reduce((sum, group) => sum + group.hiddenCount, 0),
  };
}

function contains(nodes, itemId) {
  for (const node of nodes) {
    if (String(node.item.itemId) === itemId || contains(node.children, itemId)) return true;
  }
  return false;
}

export function hiddenByFilter(items, itemId) {
  const id = String(itemId);
  if (!(items || []).some((item) => item && String(item.itemId) === id)) return false;
  for (const roots of buildTrees(items, { showCompleted: false }).values()) {
    if (contains(roots, id)) return false;
  }
  return true;
}

export function representatives(entries) {
  const first = new Map();
  for (const entry of entries || []) {
    if (entry && !first.has(entry.kind)) first.set(entry.kind, entry);
  }
  return ATTENTION_KINDS.filter((kind) => first.has(kind)).map((kind) => first.get(kind));
}
