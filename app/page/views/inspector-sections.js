// The lower sections of the task inspector: the EvrinList link, the subtasks and the activity.
// Pure renderers; every data text is escaped.

import { escapeHtml, isNote, timeOf } from "../core.js";
import { formatRoute, boardRoute } from "../data/router.js";
import { canLink, subtaskBlock } from "../model/rules.js";
import { progressOf } from "../model/work.js";
import { eventActor, eventText } from "../model/activity.js";
import { lineIcon } from "./parts/icon.js";
import { statusSymbol } from "./parts/status-symbol.js";
import { avatar, whoLines } from "./parts/attribution.js";
import { percentText, updatedAgo } from "./parts/format.js";

export const ACTIVITY_SHOWN = 12;

const DOT = `<span class="dot" aria-hidden="true">·</span>`;

// The address of a task on its board, so that a middle click opens it in a new tab.
export function taskHref(ctx, boardId, itemId) {
  return formatRoute(
    boardRoute(boardId, { layout: ctx.layoutParam, category: ctx.category, taskId: itemId }),
    ctx.base,
  );
}

export function taskLink(ctx, boardId, item, inner, className = "") {
  return (
    `<a class="${escapeHtml(className)}" href="${escapeHtml(taskHref(ctx, boardId, item.itemId))}" ` +
    `data-action="open-task" data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(item.itemId)}">` +
    `${inner}</a>`
  );
}

function section(name, heading, body) {
  return (
    `<section class="insp-section insp-${name}" aria-labelledby="insp-h-${name}">` +
    `<h3 class="insp-section-title" id="insp-h-${name}">${escapeHtml(heading)}</h3>${body}</section>`
  );
}

export function renderLinkSection(model) {
  const { item, items, readOnly } = model;
  if (isNote(item)) return "";
  if (item.evrinListLinked) {
    const unlink = readOnly
      ? ""
      : `<button type="button" class="btn btn-sm" data-action="unlink-evrin">Unlink</button>`;
    return section(
      "link",
      "EvrinList link",
      `<div class="insp-linked">${lineIcon("link", 20)}` +
        `<div class="insp-linked-text"><b>Linked to an EvrinList item</b>` +
        `<span class="insp-hint">Completion syncs both ways</span></div>${unlink}</div>`,
    );
  }
  if (readOnly || !canLink(item, items)) return "";
  return section(
    "link",
    "EvrinList link",
    `<button type="button" class="btn btn-sm" data-action="link-evrin">` +
      `${lineIcon("external", 20)}<span>Link EvrinList item</span></button>`,
  );
}

function childRow(ctx, boardId, child) {
  const mark = isNote(child) ? lineIcon("file", 20) : statusSymbol(child.status, 22, true);
  const progress = isNote(child) ? "" : percentText(progressOf(child));
  return (
    `<li>${taskLink(
      ctx,
      boardId,
      child,
      `${mark}<span class="insp-sub-title">${escapeHtml(child.titleMarkdown)}</span>` +
        (progress ? `<span class="insp-sub-progress">${escapeHtml(progress)}</span>` : "") +
        lineIcon("chevron", 16, "insp-sub-chevron"),
      "insp-sub",
    )}</li>`
  );
}

export function renderSubtasksSection(model, ctx) {
  const { item, board, children, readOnly } = model;
  if (isNote(item)) return "";
  const boardId = board ? board.boardId : item.boardId;
  const rows = (children || []).length
    ? `<ul class="insp-subs">${children.map((child) => childRow(ctx, boardId, child)).join("")}</ul>`
    : `<p class="insp-empty">No subtasks yet</p>`;
  let after = "";
  if (!readOnly) {
    const block = subtaskBlock(item);
    after = block
      ? `<p class="insp-hint">${escapeHtml(block)}</p>`
      : `<button type="button" class="btn btn-sm" data-action="add-subtask">` +
        `${lineIcon("plus", 18)}<span>Add subtask</span></button>`;
  }
  return section("subtasks", "Subtasks", rows + after);
}

// The avatar and the name, as two cells of the row; nobody recorded has no avatar.
function whoOfEvent(event) {
  const who = eventActor(event);
  if (who.kind === "person") return `${avatar(who.actor, 32)}${whoLines(who.actor)}`;
  if (who.kind === "source") {
    return `${avatar({ account: who.name, override: "" }, 32)}<b class="insp-act-source">${escapeHtml(who.name)}</b>`;
  }
  return `<span class="who who-none insp-act-nobody">${escapeHtml(who.name)}</span>`;
}

function newestFirst(events) {
  const at = (event) => {
    const ms = timeOf(event && event.at);
    return Number.isFinite(ms) ? ms : -Infinity;
  };
  // Sorting a copy keeps the loader's list as it came; equal times keep the server's order.
  return [...events].sort((a, b) => at(b) - at(a));
}

export function activityBody(activity, now) {
  const entry = activity || { loading: true, events: [] };
  const events = Array.isArray(entry.events) ? entry.events : [];
  if (entry.missing) return `<p class="insp-empty">Activity is not available on this server yet.</p>`;
  if (entry.error) return `<p class="insp-empty">Activity could not be loaded.</p>`;
  if (entry.loading && events.length === 0) {
    return `<p class="insp-empty" aria-busy="true">Loading activity</p>`;
  }
  if (events.length === 0) return `<p class="insp-empty">No activity recorded yet.</p>`;
  const rows = newestFirst(events).slice(0, ACTIVITY_SHOWN).map((event) => {
    const ago = updatedAgo(event.at, now);
    return (
      `<li class="insp-act">${whoOfEvent(event)}<span class="insp-act-what">${DOT}` +
      `<span class="insp-act-text">${escapeHtml(eventText(event))}</span>` +
      (ago ? `${DOT}<span class="insp-act-time">${escapeHtml(ago)}</span>` : "") +
      `</span></li>`
    );
  });
  return `<ul class="insp-acts">${rows.join("")}</ul>`;
}

export function renderActivitySection(model) {
  return section("activity", "Activity", activityBody(model.activity, model.now));
}
