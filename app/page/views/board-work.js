// The board's Work tab: its attention above its categories, as Columns, a List, or (docked) an
// accordion. All three draw a task from the same pieces so it looks the same everywhere.

import { escapeHtml, isNote, isOverdue } from "../core.js";
import { boardRoute, formatRoute } from "../data/router.js";
import { REASON_STATUSES, attentionDetail, dueWords, recencyMap } from "../model/attention.js";
import { creatorOf } from "../model/identity.js";
import { statusInfo } from "../model/status.js";
import { progressOf, representatives } from "../model/work.js";
import { avatar, whoInline } from "./parts/attribution.js";
import { iconOrBlank, kindSymbol, kindWord } from "./parts/attention-kind.js";
import { lowerFirst, percentText, plural, updatedAgo } from "./parts/format.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { statusPill, statusSymbol } from "./parts/status-symbol.js";

export const DOCKED_ATTENTION_LIMIT = 3;
export const LIST_DEPTH_CAP = 4;

const e = escapeHtml;
const DOT = `<span class="dot" aria-hidden="true">·</span>`;

const idOf = (value) => (value === undefined || value === null ? "" : String(value));
const titleOf = (item) => String(item?.titleMarkdown ?? "");
const inSet = (collection, id) => {
  if (!collection) return false;
  if (typeof collection.has === "function") return collection.has(id) || collection.has(idOf(id));
  return Array.isArray(collection) && collection.map(idOf).includes(idOf(id));
};

function reasonShown(item) {
  if (!item || !REASON_STATUSES.includes(item.status)) return "";
  return String(item.statusReason ?? "").trim();
}

function taskHref(item, context) {
  return formatRoute(boardRoute(item?.boardId, {
    layout: context.layoutParam,
    category: context.category,
    taskId: item?.itemId,
  }), context.base);
}

// The key by which the page controller finds this part of the page again, so that a change to
// one task rewrites only its own card, row or head (see views/app/keyed.js).
function regionKey(kind, id) {
  return ` data-region="${e(kind)}:${e(idOf(id))}"`;
}

function openAttrs(item) {
  return ` data-action="open-task" data-board="${e(item?.boardId ?? "")}" data-item="${e(item?.itemId ?? "")}"`;
}

const selected = (item, context) =>
  context.selectedId !== undefined && context.selectedId !== null && idOf(item?.itemId) === idOf(context.selectedId);

function taskDrag(item, context) {
  if (context.readOnly || typeof context.canMoveTask !== "function" || isNote(item)) return "";
  return context.canMoveTask(item) ? ` draggable="true" data-drag-item="${e(item.itemId ?? "")}"` : "";
}

function categoryDrag(id, context) {
  return context.reorder && !context.readOnly ? ` draggable="true" data-drag-category="${e(id)}"` : "";
}

function categoryDrop(id, axis, context) {
  return context.reorder && !context.readOnly ? ` data-drop-category="${e(id)}" data-axis="${axis}"` : "";
}

// Walks the trees depth first without recursion, so a deep subtask chain cannot exhaust the
// stack.
function eachNode(nodes, visit) {
  const stack = [...(nodes || [])].reverse();
  while (stack.length) {
    const node = stack.pop();
    visit(node);
    for (let at = (node.children || []).length - 1; at >= 0; at -= 1) stack.push(node.children[at]);
  }
}

// Nested lists of the subtask tree, written without recursion for the same reason.
function treeMarkup(nodes, row, listClass = "wchildren") {
  if (!nodes || nodes.length === 0) return "";
  let out = `<ul class="${listClass}">`;
  const stack = [{ nodes, at: 0 }];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top.at >= top.nodes.length) {
      stack.pop();
      out += "</ul>";
      if (stack.length) out += "</li>";
      continue;
    }
    const node = top.nodes[top.at];
    top.at += 1;
    out += `<li class="wnode">${row(node)}`;
    if (node.children && node.children.length) {
      out += `<ul class="wchildren">`;
      stack.push({ nodes: node.children, at: 0 });
    } else {
      out += "</li>";
    }
  }
  return out;
}

export function countText(group) {
  const count = Number(group?.taskCount) || 0;
  const hidden = Number(group?.hiddenCount) || 0;
  return plural(count, "task") + (hidden > 0 ? ` · ${hidden} closed hidden` : "");
}

function emptyLine(group) {
  const text = Number(group.hiddenCount) > 0 ? "Nothing open" : "No tasks yet";
  return `<p class="wempty">${text}</p>`;
}

function linkMark(item) {
  if (!item || !item.evrinListLinked) return "";
  return `<span class="wr-link" title="Linked to EvrinList">${lineIcon("link", 15)}`
    + `<span class="wr-link-text">EvrinList</span></span>`;
}

// The small mark on a task whose edit is kept on this computer and not yet sent.
function unsentMark(item, context) {
  if (!inSet(context.unsent, item.itemId)) return "";
  return `<span class="unsent-mark" data-unsent-mark title="This edit is kept on this computer and has not been sent yet">`
    + `Not sent yet</span>`;
}

function updatedText(item, context) {
  const entry = context.recency && context.recency.get(item.itemId);
  const ago = updatedAgo(entry && entry.at ? entry.at : item.updatedAt, context.now);
  return ago ? `Updated ${ago}` : "";
}

function bar(item, cls) {
  const progress = progressOf(item);
  const tone = statusInfo(item.status).tone;
  const label = progress === null ? "No percentage set" : `${progress}% complete`;
  const fill = progress === null ? 0 : Math.max(0, Math.min(100, progress));
  return `<span class="${cls} tone-${tone}" role="img" aria-label="${label}"><i style="width:${fill}%"></i></span>`;
}

function noteRow(item, context) {
  return `<div class="wrow wrow-note${selected(item, context) ? " is-selected" : ""}"${openAttrs(item)}>`
    + `${lineIcon("file", 18)}<a class="wrow-title" href="${e(taskHref(item, context))}">${e(titleOf(item))}</a>`
    + `${linkMark(item)}</div>`;
}

function childRow(node, context) {
  const item = node.item;
  if (isNote(item)) return noteRow(item, context);
  const pct = percentText(progressOf(item));
  const updated = updatedText(item, context);
  const reason = reasonShown(item);
  return `<div class="wrow wrow-child${selected(item, context) ? " is-selected" : ""}"${openAttrs(item)}>`
    + `${statusSymbol(item.status, 24)}<div class="wrow-main">`
    + `<a class="wrow-title" href="${e(taskHref(item, context))}">${e(titleOf(item))}</a>`
    + `<div class="wrow-meta">${avatar(creatorOf(item), 20)}${pct ? `<b>${e(pct)}</b>` : ""}`
    + `${pct && updated ? DOT : ""}${updated ? `<span>${e(updated)}</span>` : ""}${linkMark(item)}${unsentMark(item, context)}</div>`
    + `${reason ? `<p class="wc-reason">${e(reason)}</p>` : ""}</div></div>`;
}

export function renderCard(node, context = {}) {
  const item = node.item || {};
  const icon = item.icon ? taskIcon(item.icon, 28, context.iconSrc) : "";
  const pct = percentText(progressOf(item));
  const creator = creatorOf(item);
  const updated = updatedText(item, context);
  const reason = reasonShown(item);
  const due = !isNote(item) && isOverdue(item, context.now)
    ? `<div class="wc-due">${kindSymbol("overdue", 18)}<span>Due ${e(dueWords(item.dueAt, context.now))}</span></div>`
    : "";
  return `<article class="wcard${selected(item, context) ? " is-selected" : ""}${icon ? " has-icon" : ""}"`
    + `${regionKey("card", item.itemId)}${openAttrs(item)} data-status="${e(item.status ?? "")}"${taskDrag(item, context)}>`
    + `<div class="wc-main">${icon ? `<span class="wc-icon">${icon}</span>` : ""}`
    + `<a class="wc-title" href="${e(taskHref(item, context))}">${e(titleOf(item))}</a>`
    + `<span class="wc-pct">${e(pct)}</span><span class="wc-status">${statusPill(item.status, 18)}</span></div>`
    + due
    + bar(item, "wbar")
    + `<div class="wc-meta">${avatar(creator, 22)}<span class="wc-who">${whoInline(creator)}</span>`
    + `${updated ? `${DOT}<span class="wc-upd">${e(updated)}</span>` : ""}${linkMark(item)}${unsentMark(item, context)}</div>`
    + (reason ? `<p class="wc-reason">${e(reason)}</p>` : "")
    + treeMarkup(node.children, (child) => childRow(child, context))
    + `</article>`;
}

// A top-level note is a plain row; its own children hang under it without tree lines.
function topNote(node, context) {
  return `<div class="wnote"${regionKey("card", node.item?.itemId)}>${noteRow(node.item, context)}`
    + `${treeMarkup(node.children, (child) => childRow(child, context), "wchildren wchildren-flat")}</div>`;
}

function groupBody(group, context) {
  const roots = group.roots || [];
  if (roots.length === 0) return emptyLine(group);
  return roots.map((node) => (isNote(node.item) ? topNote(node, context) : renderCard(node, context))).join("");
}

function addButton(categoryId, variant) {
  return `<button type="button" class="wadd${variant ? ` ${variant}` : ""}" data-action="add-task"`
    + ` data-category="${e(categoryId)}">${lineIcon("plus", 18)}<span>Add task</span></button>`;
}

function categoryMenu(group, index, count, context, vertical) {
  if (context.readOnly) return "";
  const id = idOf(group.category?.categoryId);
  const name = String(group.category?.name ?? "");
  const rename = Boolean(context.renameCategory);
  const move = Boolean(context.reorder) && count >= 2;
  // A category with work needs another category to move that work to.
  const remove = Boolean(context.deleteCategory) && (Boolean(group.empty) || count >= 2);
  if (!rename && !move && !remove) return "";
  const key = `cat:${id}`;
  const open = context.menu === key;
  const rule = `<div class="menu-sep" role="separator"></div>`;
  let items = "";
  if (rename) {
    items += `<button type="button" class="menu-item" role="menuitem" data-action="rename-category"`
      + ` data-category="${e(id)}">Rename…</button>`;
  }
  if (move) {
    if (rename) items += rule;
    const [earlier, later] = vertical ? ["Move up", "Move down"] : ["Move left", "Move right"];
    const moveItem = (to, label, off) => `<button type="button" class="menu-item" role="menuitem"`
      + ` data-action="move-category" data-category="${e(id)}" data-to="${to}"${off ? " disabled" : ""}>${label}</button>`;
    items += moveItem("earlier", earlier, index === 0) + moveItem("later", later, index === count - 1);
  }
  if (remove) {
    if (items) items += rule;
    items += `<button type="button" class="menu-item menu-danger" role="menuitem" data-action="delete-category"`
      + ` data-category="${e(id)}">Delete category…</button>`;
  }
  const button = `<button type="button" class="btn btn-quiet btn-icon cat-more" data-action="toggle-menu"`
    + ` data-menu="${e(key)}" aria-haspopup="menu" aria-expanded="${open}" aria-label="${e(name)} actions">`
    + `${lineIcon("more", 18)}</button>`;
  const menu = open ? `<div class="menu menu-cat" role="menu" aria-label="${e(name)}">${items}</div>` : "";
  return `<span class="more-wrap cat-menu"${regionKey("menu", id)}>${button}${menu}</span>`;
}

function pickedId(groups, context) {
  const wanted = idOf(context.category);
  const found = groups.find((group) => idOf(group.category?.categoryId) === wanted);
  return idOf((found || groups[0])?.category?.categoryId);
}

export function renderSwitcher(groups, context = {}) {
  const list = groups || [];
  const picked = pickedId(list, context);
  const chips = list.map((group) => {
    const id = idOf(group.category?.categoryId);
    const on = id === picked;
    return `<button type="button" class="chip${on ? " is-active" : ""}" data-action="pick-category"`
      + ` data-category="${e(id)}" aria-pressed="${on}"${categoryDrag(id, context)}${categoryDrop(id, "x", context)}>`
      + `${e(group.category?.name ?? "")}</button>`;
  }).join("");
  const add = context.readOnly
    ? ""
    : `<button type="button" class="chip chip-add" data-action="add-category">${lineIcon("plus", 16)}<span>Category</span></button>`;
  return `<nav class="switcher" aria-label="Categories">${chips}${add}</nav>`;
}

function columns(groups, context) {
  const picked = pickedId(groups, context);
  const cols = groups.map((group, index) => {
    const id = idOf(group.category?.categoryId);
    const name = String(group.category?.name ?? "");
    return `<section class="wcol${id === picked ? " is-picked" : ""}" id="col-${e(id)}" data-category="${e(id)}"`
      + ` aria-label="${e(name)}"${categoryDrop(id, "x", context)}>`
      + `<header class="wcol-head"${regionKey("head", id)}${categoryDrag(id, context)}><h2>${e(name)}</h2>`
      + `<span class="wcol-count">${e(countText(group))}</span>${categoryMenu(group, index, groups.length, context, false)}</header>`
      + `<div class="wcol-body" data-keep-scroll="col-${e(id)}">${groupBody(group, context)}</div>`
      + (context.readOnly ? "" : `<div class="wcol-foot">${addButton(id, "")}</div>`)
      + `</section>`;
  }).join("");
  return renderSwitcher(groups, context)
    + `<div class="columns" data-keep-scroll="columns" tabindex="-1">${cols}</div>`;
}

function listRow(node, context) {
  const item = node.item || {};
  const depth = Math.min(Number(node.depth) || 0, LIST_DEPTH_CAP);
  const top = !(Number(node.depth) > 0);
  const note = isNote(item);
  let lead;
  if (note) lead = lineIcon("file", 18);
  else if (top) lead = (item.icon && taskIcon(item.icon, 24, context.iconSrc)) || `<span class="lr-gap"></span>`;
  else lead = statusSymbol(item.status, 24);
  const reason = reasonShown(item);
  const showStatus = !note && (top || REASON_STATUSES.includes(item.status));
  const status = showStatus
    ? `${statusSymbol(item.status, 24)}${statusPill(item.status, 16)}${reason ? `<span class="lr-reason">${e(reason)}</span>` : ""}`
    : "";
  const pct = percentText(progressOf(item));
  const progress = note ? "" : `<b>${e(pct)}</b>${top ? bar(item, "wbar") : ""}`;
  const entry = context.recency && context.recency.get(item.itemId);
  const cls = `lrow depth-${depth}${top ? "" : " is-child"}${selected(item, context) ? " is-selected" : ""}`;
  return `<div class="${cls}" role="row"${regionKey("row", item.itemId)}${openAttrs(item)}${top ? taskDrag(item, context) : ""}>`
    + `<div class="lc lc-work" role="cell">${lead}<a class="lr-title" href="${e(taskHref(item, context))}">${e(titleOf(item))}</a>${linkMark(item)}${unsentMark(item, context)}</div>`
    + `<div class="lc lc-status" role="cell">${status}</div>`
    + `<div class="lc lc-progress" role="cell">${progress}</div>`
    + `<div class="lc lc-updated" role="cell">${e(updatedAgo(entry && entry.at ? entry.at : item.updatedAt, context.now))}</div>`
    + `<div class="lc lc-creator" role="cell">${note ? "" : whoInline(creatorOf(item))}</div>`
    + `<div class="lc lc-chev" role="cell">${lineIcon("chevron", 16)}</div></div>`;
}

// A line of the List's table that is not a task: a row whose one cell takes no box of its own.
function tableLine(inner, cls = "lg-line") {
  return `<div class="${cls}" role="row"><div class="lg-cell" role="cell">${inner}</div></div>`;
}

function list(groups, context) {
  const head = ["Work", "Status", "Progress", "Updated", "Created by", ""]
    .map((label, at) => `<div class="lc lc-${["work", "status", "progress", "updated", "creator", "chev"][at]}" role="columnheader">${label}</div>`)
    .join("");
  const sections = groups.map((group, index) => {
    const id = idOf(group.category?.categoryId);
    const folded = inSet(context.collapsed, id);
    const hidden = Number(group.hiddenCount) > 0 ? `<span class="lg-hidden">${e(countText(group))}</span>` : "";
    let rows = "";
    if (!folded) {
      if ((group.roots || []).length === 0) {
        rows = tableLine(emptyLine(group));
      } else {
        const parts = [];
        eachNode(group.roots, (node) => parts.push(listRow(node, context)));
        rows = `<div class="lgroup-rows">${parts.join("")}</div>`;
      }
    }
    const foot = folded || context.readOnly ? "" : tableLine(addButton(id, "wadd-link"), "lgroup-foot");
    // Each group is a row group of the table; its head and foot are rows of one cell.
    return `<section class="lgroup${folded ? " is-folded" : ""}" role="rowgroup" data-category="${e(id)}"${categoryDrop(id, "y", context)}>`
      + `<div class="lgroup-head" role="row"${regionKey("head", id)}${categoryDrag(id, context)}><div class="lg-cell" role="cell"><h2 class="lg-name">`
      + `<button type="button" class="lg-toggle" data-action="toggle-group" data-category="${e(id)}" aria-expanded="${!folded}">`
      + `${lineIcon("chevronDown", 18)}<span>${e(group.category?.name ?? "")}</span></button></h2>`
      + `${hidden}<span class="lg-spacer"></span>${categoryMenu(group, index, groups.length, context, true)}</div></div>`
      + rows + foot + `</section>`;
  }).join("");
  return `<div class="list" role="table" aria-label="Work"><div class="lhead" role="row">${head}</div>${sections}</div>`;
}

function accordion(groups, context) {
  const sections = groups.map((group, index) => {
    const id = idOf(group.category?.categoryId);
    const open = inSet(context.opened, id);
    const menu = categoryMenu(group, index, groups.length, context, true);
    const body = open
      ? `<div class="acc-body">${groupBody(group, context)}${context.readOnly ? "" : addButton(id, "wadd-dashed")}</div>`
      : "";
    return `<section class="acc${open ? " is-open" : ""}" data-category="${e(id)}">`
      + `<h2 class="acc-title"${regionKey("head", id)}><button type="button" class="acc-head${menu ? " has-menu" : ""}" data-action="toggle-accordion"`
      + ` data-category="${e(id)}" aria-expanded="${open}">${lineIcon("chevronDown", 20, "acc-chev")}`
      + `<span class="acc-name">${e(group.category?.name ?? "")}</span><span class="acc-count">${e(countText(group))}</span>`
      + `</button></h2>${menu}${body}</section>`;
  }).join("");
  return `<div class="accordions">${sections}</div>`;
}

function detail(entry, context) {
  const words = lowerFirst(attentionDetail(entry, context.now));
  const ago = updatedAgo(entry.at, context.now);
  return [words, ago ? `Updated ${ago}` : ""].filter(Boolean).map(e).join(DOT);
}

function stackedRow(entry, context) {
  const item = entry.item || {};
  const who = entry.by ? `${whoInline(entry.by)}${DOT}` : "";
  return `<li><a class="wa-row kind-${e(entry.kind)}" href="${e(taskHref(item, context))}"${openAttrs(item)}>`
    + `${iconOrBlank(item, 32, context.iconSrc)}${kindSymbol(entry.kind, 28)}`
    + `<span class="wa-main"><span class="wa-l1"><b>${kindWord(entry.kind)}</b>${DOT}<span class="wa-title">${e(titleOf(item))}</span></span>`
    + `<span class="wa-l2">${who}${detail(entry, context)}</span></span>${lineIcon("chevron", 18, "wa-chev")}</a></li>`;
}

function stripCell(entry, entries, context) {
  const item = entry.item || {};
  const others = entries.filter((other) => other.kind === entry.kind).length - 1;
  return `<a class="wa-cell kind-${e(entry.kind)}" href="${e(taskHref(item, context))}"${openAttrs(item)}>`
    + `${kindSymbol(entry.kind, 34)}<span class="wa-main"><span class="wa-l1"><b>${kindWord(entry.kind)}</b>${DOT}`
    + `<span class="wa-title">${e(titleOf(item))}</span>${others > 0 ? `<small class="wa-more">+${others}</small>` : ""}</span>`
    + `<span class="wa-l2">${detail(entry, context)}</span></span></a>`;
}

export function renderBoardAttention(entries, context = {}) {
  const list = entries || [];
  // One key for the whole strip: a change in it rewrites the strip and not the page.
  const key = ` data-region="attention"`;
  if (list.length === 0) return `<p class="wattn-none"${key}>Nothing needs you.</p>`;
  const all = Boolean(context.attentionAll);
  if (context.mode === "docked") {
    const shown = all ? list : list.slice(0, DOCKED_ATTENTION_LIMIT);
    const more = list.length - DOCKED_ATTENTION_LIMIT;
    const toggle = more > 0
      ? `<button type="button" class="btn btn-link wa-all" data-action="toggle-attention" aria-expanded="${all}">`
        + `${all ? "Show fewer" : `Show ${more} more`}</button>`
      : "";
    return `<section class="wattn wattn-stack"${key} aria-label="Needs attention"><h2>Needs attention (${list.length})</h2>`
      + `<ul class="wa-rows">${shown.map((entry) => stackedRow(entry, context)).join("")}</ul>${toggle}</section>`;
  }
  const cells = representatives(list);
  const count = list.length === 1 ? "1 item needs attention" : `${list.length} items need attention`;
  const toggle = list.length > cells.length
    ? `<button type="button" class="btn btn-link wa-all" data-action="toggle-attention" aria-expanded="${all}">`
      + `${all ? "Show fewer" : `Show all ${list.length}`}</button>`
    : "";
  const rows = all ? `<ul class="wa-rows">${list.map((entry) => stackedRow(entry, context)).join("")}</ul>` : "";
  return `<section class="wattn"${key} aria-label="Needs attention"><div class="wa-strip"><b class="wa-count">${count}</b>`
    + `<div class="wa-cells">${cells.map((entry) => stripCell(entry, list, context)).join("")}</div>${toggle}</div>${rows}</section>`;
}

function treeItems(groups) {
  const items = [];
  for (const group of groups) eachNode(group.roots, (node) => items.push(node.item));
  return items;
}

export function renderWork(model = {}, context = {}) {
  const groups = model.groups || [];
  const layout = context.layout === "list" ? "list" : "columns";
  // "Updated" is the latest change to a task or anything beneath it.
  const ctx = { ...context, recency: model.recency || recencyMap(treeItems(groups)) };
  const attention = renderBoardAttention(model.attention, ctx);
  if (groups.length === 0) {
    const add = context.readOnly
      ? ""
      : `<button type="button" class="btn btn-primary" data-action="add-category">${lineIcon("plus", 18)}<span>Add category</span></button>`;
    return `<div class="work work-${layout}">${attention}<section class="card empty-card"><h2>No categories yet</h2>`
      + `<p>A category groups tasks, such as one product or one stage.</p>${add}</section></div>`;
  }
  let body;
  if (context.mode === "docked") body = accordion(groups, ctx);
  else if (layout === "list") body = list(groups, ctx);
  else body = columns(groups, ctx);
  const addCategory = layout === "list" || context.mode === "docked"
    ? (context.readOnly ? "" : `<button type="button" class="btn btn-link add-category" data-action="add-category">${lineIcon("plus", 18)}<span>Add category</span></button>`)
    : "";
  return `<div class="work work-${layout}">${attention}${body}${addCategory}</div>`;
}
