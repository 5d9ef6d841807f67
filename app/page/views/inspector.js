// The task inspector: the wide panel at the right edge and the docked task page draw the same
// body. Pure renderers over an inspector model (built by the task controller) and a context.

import { escapeHtml, formatDueDate, isNote, STATUS_KEYS } from "../core.js";
import { boardRoute, formatRoute, HOME } from "../data/router.js";
import { NOTES_EDITED } from "../data/editor.js";
import { creatorOf } from "../model/identity.js";
import { progressOf } from "../model/work.js";
import { PRIORITY_CHOICES, PRIORITY_NAMES } from "../model/server.js";
import { statusInfo } from "../model/status.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { statusSymbol } from "./parts/status-symbol.js";
import { avatar, whoLines } from "./parts/attribution.js";
import { percentText, updatedAgo } from "./parts/format.js";
import { separated } from "./parts/separators.js";
import {
  renderActivitySection, renderLinkSection, renderSubtasksSection, taskLink,
} from "./inspector-sections.js";

// A priority's name is its number's place in this list.
export const PRIORITIES = PRIORITY_NAMES;

export const ARCHIVED_BANNER = "This board is archived. Restore it to change anything on it.";
export const STALE_BANNER =
  "This task changed after you started editing. Your edits are kept; saving checks each field.";
export const MISSING_BANNER = "This task was not found. It may have been deleted or moved.";
export const NO_DUE_DATE = "No due date";
export const PENDING_BANNER =
  "This change is kept on this computer and will be sent when the connection returns.";
export const REFUSED_LEAD = "This change was not saved.";
export const REFUSED_REST = " Your text is still here so that you can copy it.";
export const REASON_PLACEHOLDER = "Why is this paused, blocked or failed?";
export const UNSAVED_NOTE = "Unsaved changes";
export const UNSENT_NOTE = "Not sent yet";

// The footer's line about the draft: an edit kept waiting for the connection is sent by itself,
// so it is not called unsaved; one the server met with a conflict or refused waits for the
// person again. Null when the form holds nothing that differs from the task.
export function draftNote(dirty, pending) {
  if (!dirty) return null;
  return pending && pending.state === "waiting" ? UNSENT_NOTE : UNSAVED_NOTE;
}


function off(disabled) {
  return disabled ? " disabled" : "";
}

// The server's choices, plus the task's own value when the server's list lacks it, so that
// opening a task on an older server never changes its priority.
export function priorityChoices(ctx, current) {
  const offered = (ctx && ctx.caps && Array.isArray(ctx.caps.priorities))
    ? ctx.caps.priorities
    : PRIORITY_CHOICES.current;
  const choices = offered.map((choice) => ({ value: choice.value, label: choice.label }));
  const number = typeof current === "string" && current.trim() !== "" ? Number(current) : current;
  if (Number.isInteger(number) && !choices.some((choice) => choice.value === number)) {
    choices.push({ value: number, label: PRIORITIES[number] || String(number) });
  }
  return choices.sort((a, b) => a.value - b.value);
}

export function conflictText(conflict) {
  const fields = (conflict && Array.isArray(conflict.fields) ? conflict.fields : []).join(", ");
  // "It is now the notes were edited" is no English: the lead already says the notes changed,
  // and what they hold now is offered beneath the banner.
  const now = (conflict && Array.isArray(conflict.now) ? conflict.now : []).filter((phrase) => phrase !== NOTES_EDITED);
  return {
    lead: `${fields} changed elsewhere.`,
    rest: (now.length ? ` It is now ${now.join("; ")}.` : "") +
      " Your edit is still here: save again to replace it, or discard.",
  };
}

function banners(model) {
  if (model.readOnly) {
    return `<div class="banner banner-info" role="status">${escapeHtml(ARCHIVED_BANNER)}</div>`;
  }
  if (model.conflict) {
    const { lead, rest } = conflictText(model.conflict);
    const theirs = typeof model.conflict.theirNotes === "string"
      ? `<details class="conflict-theirs"><summary>Show their version</summary>` +
        (model.conflict.theirNotes
          ? `<pre class="conflict-notes">${escapeHtml(model.conflict.theirNotes)}</pre>`
          : `<p class="insp-hint">The notes are empty now.</p>`) +
        `</details>`
      : "";
    return `<div class="banner banner-warn" role="alert"><b>${escapeHtml(lead)}</b>${escapeHtml(rest)}${theirs}</div>`;
  }
  const pending = model.pending;
  if (pending && pending.state === "waiting") {
    return `<div class="banner banner-info" role="status" data-pending>${escapeHtml(PENDING_BANNER)}</div>`;
  }
  if (pending && pending.state === "refused") {
    return `<div class="banner banner-warn" role="alert" data-refused><b>${escapeHtml(REFUSED_LEAD)}</b>`
      + `${escapeHtml(` ${pending.reason}${REFUSED_REST}`)}</div>`;
  }
  if (model.stale) return `<div class="banner banner-info" role="status">${escapeHtml(STALE_BANNER)}</div>`;
  return "";
}

function parentLine(model, ctx) {
  const { item, items, board } = model;
  if (item.parentId === null || item.parentId === undefined) return "";
  const parent = (items || []).find((other) => other && String(other.itemId) === String(item.parentId));
  if (!parent) return "";
  const boardId = board ? board.boardId : item.boardId;
  return `<p class="insp-parent">Subtask of ${taskLink(ctx, boardId, parent, escapeHtml(parent.titleMarkdown))}</p>`;
}

function changeIconButton(model, ctx, small) {
  if (isNote(model.item) || model.readOnly || !(ctx.caps && ctx.caps.icons)) return "";
  return `<button type="button" class="btn btn-sm ${small ? "btn-link insp-head-icon" : "insp-change-icon"}" data-action="change-icon">Change icon</button>`;
}

function creatorBlock(model) {
  const creator = creatorOf(model.item);
  const ago = updatedAgo(model.item.updatedAt, model.now);
  return (
    `<div class="insp-creator"><span class="insp-creator-label">Created by</span>` +
    `<div class="insp-creator-who seps">${separated([
      `${avatar(creator, 40)}${whoLines(creator)}`,
      ago ? `<span class="insp-updated">Updated ${escapeHtml(ago)}</span>` : "",
    ])}</div></div>`
  );
}

function titleInput(model) {
  return (
    `<label class="sr-only" for="insp-title">Title</label>` +
    `<input id="insp-title" class="insp-title" type="text" data-field="titleMarkdown" maxlength="500" ` +
    `autocomplete="off" value="${escapeHtml(model.values.titleMarkdown)}"${off(model.readOnly)}>`
  );
}

function top(model, ctx, page) {
  if (!page) return `<div class="insp-top">${titleInput(model)}${creatorBlock(model)}</div>`;
  const icon = taskIcon(model.item.icon, 56, ctx.iconSrc);
  return (
    `<div class="insp-top insp-top-page">` +
    (icon ? `<div class="insp-top-icon">${icon}</div>` : "") +
    `<div class="insp-top-main">${titleInput(model)}${changeIconButton(model, ctx, false)}</div>` +
    `${creatorBlock(model)}</div>`
  );
}

function statusField(model, ctx) {
  const current = statusInfo(model.values.status);
  const open = ctx.menu === "status" && !model.readOnly;
  const options = open
    ? `<div class="menu menu-status" role="listbox" aria-labelledby="lbl-status">` +
      STATUS_KEYS.map((key) => {
        const chosen = key === current.key;
        return (
          // An id of its own keeps the focus on this option when the panel is redrawn under it.
          `<button type="button" id="insp-status-${key}" class="menu-item${chosen ? " is-current" : ""}" role="option" ` +
          `aria-selected="${chosen}" data-action="pick-status" data-status="${key}">` +
          `${statusSymbol(key, 22)}<span>${escapeHtml(statusInfo(key).label)}</span>` +
          (chosen ? lineIcon("check", 16, "menu-check") : "") +
          `</button>`
        );
      }).join("") +
      `</div>`
    : "";
  return (
    `<div class="field insp-field"><span class="field-label" id="lbl-status">Status</span>` +
    `<div class="menu-anchor"><button type="button" id="insp-status" class="insp-status tint-${current.tone}" ` +
    `data-action="toggle-menu" data-menu="status" aria-haspopup="listbox" aria-expanded="${open}" ` +
    `aria-labelledby="lbl-status insp-status"${off(model.readOnly)}>` +
    `${statusSymbol(current.key, 22)}<span class="insp-status-label">${escapeHtml(current.label)}</span>` +
    `${lineIcon("chevronDown", 18)}</button>${options}</div></div>`
  );
}

// Once a task has subtasks the server rolls their progress up and the card shows that figure;
// the task's own number is still sent as typed, so the person is told which one counts.
export function rolledUpHint(item, children) {
  if (!item || item.effectiveProgressPercent === undefined) return "";
  if (!(children || []).some((child) => child && !isNote(child))) return "";
  const counted = percentText(progressOf(item));
  return counted
    ? `Worked out from the subtasks: ${counted}. The figure above counts only without subtasks.`
    : "Worked out from the subtasks, and not known while one of them has no progress. " +
        "The figure above counts only without subtasks.";
}

function percentField(model) {
  const value = model.values.percentComplete;
  const notSet = value === "" || value === null || value === undefined;
  const disabled = notSet || model.readOnly;
  const hint = rolledUpHint(model.item, model.children);
  return (
    `<div class="field insp-field"><label class="field-label" for="insp-percent">Percent complete</label>` +
    `<div class="insp-percent-row"><span class="insp-suffix${notSet ? " is-off" : ""}">` +
    `<input id="insp-percent" type="number" min="0" max="100" step="1" inputmode="numeric" ` +
    `data-field="percentComplete" value="${notSet ? "" : escapeHtml(value)}"` +
    `${hint ? ` aria-describedby="insp-percent-rolled"` : ""}${off(disabled)}>` +
    `<span aria-hidden="true">%</span></span>` +
    `<label class="insp-check"><input id="insp-notset" type="checkbox" data-field="percentNotSet"` +
    `${notSet ? " checked" : ""}${off(model.readOnly)}> Not set</label></div>` +
    (hint ? `<p class="insp-hint insp-rolled" id="insp-percent-rolled">${escapeHtml(hint)}</p>` : "") +
    `</div>`
  );
}

function dueField(model) {
  const value = model.values.dueAt || "";
  const text = value ? formatDueDate(value) || NO_DUE_DATE : NO_DUE_DATE;
  return (
    `<div class="field insp-field"><label class="field-label" for="insp-due">Due date</label>` +
    `<div class="due-field${value ? "" : " is-empty"}">${lineIcon("calendar", 20)}` +
    `<span data-due-text>${escapeHtml(text)}</span>` +
    `<input id="insp-due" type="datetime-local" data-field="dueAt" value="${escapeHtml(value)}"${off(model.readOnly)}>` +
    `</div></div>`
  );
}

function priorityField(model, ctx) {
  const current = Number(model.values.priority);
  const options = priorityChoices(ctx, model.values.priority).map((choice) =>
    `<option value="${escapeHtml(choice.value)}"${choice.value === current ? " selected" : ""}>` +
    `${escapeHtml(choice.label)}</option>`).join("");
  return (
    `<div class="field insp-field"><label class="field-label" for="insp-priority">Priority</label>` +
    `<div class="insp-select">${lineIcon("flag", 20)}` +
    `<select id="insp-priority" data-field="priority"${off(model.readOnly)}>${options}</select></div></div>`
  );
}

function taskFields(model, ctx) {
  return (
    `<div class="insp-grid">${statusField(model, ctx)}${percentField(model)}` +
    `${dueField(model)}${priorityField(model, ctx)}</div>` +
    `<div class="field"><label class="field-label" for="insp-reason">Status reason</label>` +
    `<input id="insp-reason" type="text" data-field="statusReason" maxlength="500" ` +
    `placeholder="${escapeHtml(REASON_PLACEHOLDER)}" value="${escapeHtml(model.values.statusReason)}"` +
    `${off(model.readOnly)}></div>`
  );
}

function notesField(model) {
  return (
    `<div class="field"><label class="field-label" for="insp-notes">Notes</label>` +
    `<textarea id="insp-notes" data-field="descriptionMarkdown" rows="4"${off(model.readOnly)}>` +
    `${escapeHtml(model.values.descriptionMarkdown)}</textarea></div>`
  );
}

function flagBox(model) {
  return (
    `<label class="insp-check insp-flag"><input id="insp-flag" type="checkbox" data-field="flagged"` +
    `${model.values.flagged ? " checked" : ""}${off(model.readOnly)}> Flag this item</label>`
  );
}

export function renderInspectorBody(model, ctx, { page = false } = {}) {
  const note = isNote(model.item);
  return (
    banners(model) +
    parentLine(model, ctx) +
    top(model, ctx, page) +
    (note ? "" : taskFields(model, ctx)) +
    notesField(model) +
    (note ? "" : flagBox(model)) +
    renderLinkSection(model) +
    renderSubtasksSection(model, ctx) +
    renderActivitySection(model)
  );
}

function dirtyLine(model) {
  const note = draftNote(model.dirty, model.pending);
  return `<p id="insp-dirty" class="insp-dirty"${note ? "" : " hidden"}>${escapeHtml(note || UNSAVED_NOTE)}</p>`;
}

function footer(model) {
  if (model.readOnly) return "";
  return (
    `<div class="insp-foot">${dirtyLine(model)}` +
    `<button type="button" id="insp-discard" class="btn" data-action="discard-task">Discard</button>` +
    `<button type="submit" id="insp-save" class="btn btn-primary">Save changes</button></div>`
  );
}

function form(model, ctx, page) {
  return (
    `<form class="insp-form" data-form="insp" novalidate>` +
    `<div class="insp-body" data-keep-scroll="inspector">${renderInspectorBody(model, ctx, { page })}</div>` +
    `${footer(model)}</form>`
  );
}

export function moreMenu(model, ctx) {
  if (model.readOnly || !model.canManage) return "";
  const open = ctx.menu === "task-more";
  return (
    `<div class="menu-anchor insp-more"><button type="button" id="insp-more" class="btn btn-icon btn-quiet" ` +
    `data-action="toggle-menu" data-menu="task-more" aria-label="More actions" aria-haspopup="menu" ` +
    `aria-expanded="${open}">${lineIcon("more", 20)}</button>` +
    (open
      ? `<div class="menu menu-more" role="menu">` +
        `<button type="button" class="menu-item" role="menuitem" data-action="move-task">` +
        `${lineIcon("move", 18)}<span>Move to another board</span></button>` +
        `<button type="button" class="menu-item menu-danger" role="menuitem" data-action="delete-task">` +
        `${lineIcon("trash", 18)}<span>Delete</span></button></div>`
      : "") +
    `</div>`
  );
}

function closeButton() {
  return (
    `<button type="button" class="btn btn-icon btn-quiet insp-close" data-action="close-task" aria-label="Close">` +
    `${lineIcon("close", 20)}</button>`
  );
}

export function renderInspector(model, ctx) {
  const { item } = model;
  const title = String(item.titleMarkdown ?? "");
  return (
    `<aside id="inspector" class="insp" role="dialog" aria-modal="false" aria-label="${escapeHtml(`Task: ${title}`)}" ` +
    `tabindex="-1" data-item="${escapeHtml(item.itemId)}">` +
    `<header class="insp-head">${taskIcon(item.icon, 30, ctx.iconSrc)}` +
    `<h2 class="insp-heading">${escapeHtml(title)}</h2>` +
    `${changeIconButton(model, ctx, true)}${moreMenu(model, ctx)}${closeButton()}</header>` +
    `${form(model, ctx, false)}</aside>`
  );
}

function trail(model, ctx) {
  const { board, category, item } = model;
  if (!board) return "";
  const place = boardRoute(board.boardId, { layout: ctx.layoutParam, category: item.categoryId });
  const href = escapeHtml(formatRoute(place, ctx.base));
  const data = `data-board="${escapeHtml(board.boardId)}"` +
    (ctx.layoutParam ? ` data-layout="${escapeHtml(ctx.layoutParam)}"` : "") +
    (item.categoryId !== null && item.categoryId !== undefined
      ? ` data-category="${escapeHtml(item.categoryId)}"`
      : "");
  const slash = `<span class="insp-trail-sep" aria-hidden="true">/</span>`;
  return (
    `<nav class="insp-trail" aria-label="Where this task is">` +
    `<a href="${escapeHtml(formatRoute(HOME, ctx.base))}" data-action="go-home">Home</a>${slash}` +
    `<a href="${href}" data-action="open-board" ${data}>${escapeHtml(board.title)}</a>` +
    (category ? `${slash}<a href="${href}" data-action="open-board" ${data}>${escapeHtml(category.name)}</a>` : "") +
    `</nav>`
  );
}

export function renderInspectorPage(model, ctx) {
  const { item, category } = model;
  const title = String(item.titleMarkdown ?? "");
  const back = category ? `Back to ${category.name}` : "Back";
  return (
    `<section id="inspector" class="insp insp-page" aria-label="${escapeHtml(`Task: ${title}`)}" ` +
    `tabindex="-1" data-item="${escapeHtml(item.itemId)}">` +
    `<div class="insp-back"><button type="button" class="btn btn-link insp-back-link" data-action="close-task">` +
    `${lineIcon("arrowLeft", 22)}<b>${escapeHtml(back)}</b></button>${moreMenu(model, ctx)}</div>` +
    `${trail(model, ctx)}${form(model, ctx, true)}</section>`
  );
}

export function renderMissingTask(ctx) {
  const page = ctx && ctx.mode === "docked";
  const open = page
    ? `<section id="inspector" class="insp insp-page insp-missing" aria-label="Task" tabindex="-1">`
    : `<aside id="inspector" class="insp insp-missing" role="dialog" aria-modal="false" aria-label="Task" tabindex="-1">`;
  return (
    open +
    `<header class="insp-head"><span class="insp-kicker">Task</span>${closeButton()}</header>` +
    `<div class="insp-body"><div class="banner banner-info" role="status">${escapeHtml(MISSING_BANNER)}</div></div>` +
    (page ? `</section>` : `</aside>`)
  );
}
