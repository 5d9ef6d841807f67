// The Work tab: each category's subtask trees, open work first, with closed work optionally
// hidden, and the counts the group headers show.

import { byWorkState, isFinished, isNote, tasksOnly } from "../core.js";
import { ATTENTION_KINDS, attentionList, recencyMap } from "./attention.js";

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
  // Built with an explicit stack rather than by recursion: the server accepts subtask chains of
  // any depth, and a few thousand levels would overflow the call stack.
  const placed = new Set();
  const makeNode = (item, depth) => {
    placed.add(String(item.itemId));
    return { item, depth, children: [] };
  };
  const top = byWorkState(roots).map((item) => makeNode(item, 0));
  const stack = [...top].reverse();
  while (stack.length) {
    const node = stack.pop();
    // Each item has one parent, so it is reached once; the check only guards malformed answers.
    const kids = byWorkState(children.get(String(node.item.itemId)) || [])
      .filter((child) => !placed.has(String(child.itemId)));
    node.children = kids.map((child) => makeNode(child, node.depth + 1));
    for (let i = node.children.length - 1; i >= 0; i -= 1) stack.push(node.children[i]);
  }
  return top;
}

// Every node of the trees, each before its children.
function preorder(nodes) {
  const order = [];
  const stack = [...nodes].reverse();
  while (stack.length) {
    const node = stack.pop();
    order.push(node);
    for (let i = node.children.length - 1; i >= 0; i -= 1) stack.push(node.children[i]);
  }
  return order;
}

function prune(nodes) {
  // Children are settled before their parents, so a closed parent knows whether anything
  // open is left beneath it.
  const kept = new Map();
  const order = preorder(nodes);
  for (let i = order.length - 1; i >= 0; i -= 1) {
    const node = order[i];
    const children = node.children.filter((child) => kept.has(child)).map((child) => kept.get(child));
    if (closed(node.item) && children.length === 0) continue;
    kept.set(node, { ...node, children });
  }
  return nodes.filter((node) => kept.has(node)).map((node) => kept.get(node));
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
  return preorder(nodes).filter((node) => !isNote(node.item)).length;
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
  // From every item, hidden ones included: a parent's "Updated" must not jump back when the
  // subtask that changed last is hidden with closed work.
  const recency = recencyMap(items);
  return {
    groups,
    attention: attentionList(items, { now, recency }),
    recency,
    total: tasksOnly(items).length,
    hidden: groups.reduce((sum, group) => sum + group.hiddenCount, 0),
  };
}

function contains(nodes, itemId) {
  return preorder(nodes).some((node) => String(node.item.itemId) === itemId);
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
