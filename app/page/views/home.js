// Home: every active board, newest change first, under what needs attention across all of
// them; archived boards fold at the bottom.

import { escapeHtml, shortMonth, timeOf, nowMs } from "../core.js";
import { boardRoute, formatRoute } from "../data/router.js";
import { DAY_MS, REASON_STATUSES, STALE_DAYS, attentionDetail, dueWords } from "../model/attention.js";
import { exactTime, freshness } from "../model/freshness.js";
import { statusInfo } from "../model/status.js";
import { whoInline } from "./parts/attribution.js";
import { lowerFirst, percentText } from "./parts/format.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { iconOrBlank, kindSymbol, kindWord } from "./parts/attention-kind.js";
import { progressBar } from "./parts/progress-bar.js";
import { statusSymbol } from "./parts/status-symbol.js";
import { separated } from "./parts/separators.js";
import { attentionLimit } from "./frame.js";

export { kindSymbol, attentionLimit };

const e = escapeHtml;
const DOT = `<span class="dot" aria-hidden="true">·</span>`;
const COUNTED = Object.freeze(["inprogress", "blocked", "failed", "done"]);

const titleOf = (item) => String(item?.titleMarkdown ?? "");
const taskHref = (item, base) => formatRoute(boardRoute(item?.boardId, { taskId: item?.itemId }), base);
const boardHref = (board, base) => formatRoute(boardRoute(board?.boardId), base);

function reasonText(item) {
  if (!item || !REASON_STATUSES.includes(item.status)) return "";
  return String(item.statusReason ?? "").trim();
}

function attentionRow(entry, context) {
  const item = entry.item || {};
  const board = entry.board || {};
  const detail = attentionDetail(entry, context.now);
  return `<li><a class="att-row kind-${e(entry.kind)}" href="${e(taskHref(item, context.base))}"`
    + ` data-action="open-task" data-board="${e(item.boardId ?? board.boardId ?? "")}" data-item="${e(item.itemId ?? "")}">`
    + iconOrBlank(item, 28, context.iconSrc)
    + `<span class="att-main"><span class="att-head seps">${separated([
      `${kindSymbol(entry.kind, 20)}<b>${kindWord(entry.kind)}</b>`,
      `<span class="att-board">${e(board.title ?? "")}</span>`,
      entry.by ? whoInline(entry.by) : "",
    ])}</span>`
    + `<span class="att-text"><span class="att-title">${e(titleOf(item))}</span>`
    + `${detail ? `: ${e(lowerFirst(detail))}` : ""}</span></span>`
    + `${lineIcon("chevron", 18, "att-chev")}</a></li>`;
}

export function renderAttention(entries, context = {}) {
  const list = entries || [];
  const head = `<h2 class="att-heading">Attention across all boards</h2>`;
  if (list.length === 0) {
    return `<section class="card attention" aria-label="Attention across all boards">${head}`
      + `<p class="att-none">Nothing needs you.</p></section>`;
  }
  const limit = attentionLimit(context.mode);
  const shown = context.attentionAll ? list : list.slice(0, limit);
  const more = list.length - limit;
  const toggle = more > 0
    ? `<button type="button" class="btn btn-link att-toggle" data-action="toggle-attention"`
      + ` aria-expanded="${context.attentionAll ? "true" : "false"}">`
      + `${context.attentionAll ? "Show fewer" : `Show ${more} more`}</button>`
    : "";
  return `<section class="card attention" aria-label="Attention across all boards">${head}`
    + `<ul class="att-list">${shown.map((entry) => attentionRow(entry, context)).join("")}</ul>${toggle}</section>`;
}

function urgentText(row, now) {
  const item = row.item || {};
  const title = titleOf(item);
  if (row.kind === "overdue") return `${title}: due ${dueWords(item.dueAt, now)}`;
  if (row.kind === "stale") {
    const at = timeOf(row.at ?? item.updatedAt);
    const days = Number.isFinite(at) ? Math.floor((nowMs(now) - at) / DAY_MS) : STALE_DAYS;
    return `${title}: no update for ${Math.max(STALE_DAYS, days)} days`;
  }
  const reason = reasonText(item);
  return reason ? `${title}: ${lowerFirst(reason)}` : title;
}

function counts(summary) {
  return COUNTED.map((status) => {
    const count = Number(summary.counts?.[status] ?? 0);
    const info = statusInfo(status);
    return `<span class="br-count ink-${info.tone}${count === 0 ? " is-zero" : ""}">`
      + `${statusSymbol(status, 20)}<span class="br-count-label">${e(info.label)}</span>`
      + `<b class="br-count-n">${count}</b></span>`;
  }).join("");
}

function boardRow(summary, context) {
  const board = summary.board || {};
  const info = freshness(board, summary.updatedAt, { now: context.now });
  const pct = percentText(summary.progress);
  const updated = info
    ? `<span class="br-updated${info.stale ? " is-stale" : ""}" title="${e(exactTime(info.at))}">${e(info.label)}</span>`
    : "";
  const stale = info && info.stale
    ? `<span class="br-stale">${kindSymbol("stale", 16)}<span>Stale</span>`
      + `${info.archivesText ? `${DOT}<span>${e(info.archivesText)}</span>` : ""}</span>`
    : "";
  const urgent = (summary.urgent || []).slice(0, 2).map((row) =>
    `<li class="br-urg">${taskIcon(row.item?.icon, 22, context.iconSrc)}${kindSymbol(row.kind, 20)}`
    + `<span>${e(urgentText(row, context.now))}</span></li>`).join("");
  const value = Number.isFinite(Number(summary.progress)) ? Math.round(Number(summary.progress)) : 0;
  return `<a class="board-row" href="${e(boardHref(board, context.base))}" data-action="open-board"`
    + ` data-board="${e(board.boardId ?? "")}">`
    + `<h2 class="br-name">${e(board.title ?? "")}</h2>`
    + `<span class="br-meta"><span class="br-line">${pct ? `<b class="br-pct">${e(pct)}</b>` : ""}`
    + `${pct && updated ? DOT : ""}${updated}</span>${stale}</span>`
    + `<span class="br-bar">${progressBar(summary.progress, { label: `${value}% complete` })}</span>`
    + `<span class="br-counts">${counts(summary)}</span>`
    + (urgent ? `<ul class="br-urgent">${urgent}</ul>` : "")
    + `${lineIcon("chevron", 20, "br-chev")}</a>`;
}

function archiveDay(value) {
  const ms = timeOf(value);
  if (!Number.isFinite(ms)) return "";
  const date = new Date(ms);
  return `${date.getDate()} ${shortMonth(date)}`;
}

// An older server sends no archiveSource at all, so it cannot say who archived the board.
function archiveNote(board) {
  const day = archiveDay(board.archivedAt);
  const when = day ? `, ${day}` : "";
  if (!Object.hasOwn(board, "archiveSource")) return `Archived${when}`;
  if (board.archiveSource === "auto") return `Archived automatically${when}`;
  return `Archived by ${board.archivedByName || "a moderator"}${when}`;
}

export function renderArchiveFold(boards, context = {}) {
  const list = boards || [];
  if (list.length === 0) return "";
  const rows = list.map((board) => {
    const restore = board.memberRole === "moderator"
      ? `<button type="button" class="btn btn-sm fold-restore" data-action="restore-board"`
        + ` data-board="${e(board.boardId ?? "")}">${lineIcon("restore", 16)}<span>Restore</span></button>`
      : "";
    return `<li class="fold-row"><a class="fold-link" href="${e(boardHref(board, context.base))}"`
      + ` data-action="open-board" data-board="${e(board.boardId ?? "")}">`
      + `<span class="fold-title">${e(board.title ?? "")}</span>`
      + `<span class="fold-note">${e(archiveNote(board))}</span></a>${restore}</li>`;
  }).join("");
  return `<details class="card fold" data-fold="archive"${context.archiveOpen ? " open" : ""}>`
    + `<summary><span>Archived boards (${list.length})</span>${lineIcon("chevronDown", 18, "fold-chev")}</summary>`
    + `<ul class="fold-rows">${rows}</ul></details>`;
}

function pageHead(context) {
  const newBoard = (cls) => `<button type="button" class="btn ${cls}" data-action="new-board">`
    + `${lineIcon("plus", 18)}<span>New board</span></button>`;
  if (context.mode === "docked") {
    // The desktop's docked header has no search button, so Home carries one.
    const find = context.headerSearch
      ? ""
      : `<button type="button" class="btn btn-quiet btn-icon" data-action="focus-search"`
        + ` aria-label="Find a board or task" title="Find a board or task">${lineIcon("search", 20)}</button>`;
    return `<div class="page-head page-head-docked"><h1>Home</h1>`
      + `<div class="page-actions">${newBoard("btn-quiet")}${find}</div>`
      + `<p class="page-sub">All active boards${DOT}Sorted by last updated</p></div>`;
  }
  return `<div class="page-head"><div class="page-titles"><h1>Your boards</h1>`
    + `<p class="page-sub">Sorted by last updated</p></div>`
    + `<div class="page-actions">${newBoard("btn-primary")}</div></div>`;
}

export function renderHome(model = {}, context = {}) {
  const summaries = model.summaries || [];
  const boards = summaries.length
    ? `<div class="board-rows">${summaries.map((summary) => boardRow(summary, context)).join("")}</div>`
    : `<section class="card empty-card"><h2>No boards yet</h2>`
      + `<p>A board holds categories, tasks and subtasks.</p>`
      + `<button type="button" class="btn btn-primary" data-action="new-board">`
      + `${lineIcon("plus", 18)}<span>New board</span></button></section>`;
  return `<div class="home${context.mode === "docked" ? " home-docked" : ""}">${pageHead(context)}`
    + `${renderAttention(model.attention, context)}${boards}${renderArchiveFold(model.archived, context)}</div>`;
}
