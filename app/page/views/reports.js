// The Reports page: the summary tiles, progress over time, completions per week, the status
// breakdown and the overdue list. Counts come from the board's items on screen; the server's
// report supplies only the history the two charts draw.

import { escapeHtml } from "../core.js";
import { boardRoute, formatRoute } from "../data/router.js";
import { dueWords } from "../model/attention.js";
import { DEFAULT_WEEKS, WEEK_CHOICES } from "../model/report.js";
import { statusInfo } from "../model/status.js";
import { barChart, lineChart, longDate, ring } from "./charts.js";
import { kindSymbol } from "./parts/attention-kind.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { plural } from "./parts/format.js";
import { statusSymbol } from "./parts/status-symbol.js";
import { stateCard } from "./moderator-state.js";

export const CHART_SIZES = Object.freeze({
  wide: Object.freeze({ line: [780, 300], bars: [780, 260] }),
  docked: Object.freeze({ line: [380, 280], bars: [380, 240] }),
});

const STATE_TEXTS = Object.freeze({
  forbidden: () => "Reports are for the moderators of this board.",
  unavailable: () => "Reports is not available on this server yet.",
  error: (title) => `The report for ${title} could not be loaded.`,
  loading: () => "Loading the report",
});

export function reportStateText(kind, board) {
  const text = Object.hasOwn(STATE_TEXTS, kind) ? STATE_TEXTS[kind] : STATE_TEXTS.error;
  return text(String(board?.title ?? ""));
}

export function renderReportState(kind, board) {
  return stateCard(kind, "Reports", reportStateText(kind, board), "report-state");
}

const wholePercent = (value) => `${Math.round(Number(value) || 0)}%`;

const isSet = (value) => value !== null && value !== undefined && value !== "";

function periodSelect(weeks) {
  const chosen = WEEK_CHOICES.includes(Number(weeks)) ? Number(weeks) : DEFAULT_WEEKS;
  const options = WEEK_CHOICES.map((n) =>
    `<option value="${n}"${n === chosen ? " selected" : ""}>Last ${n} weeks</option>`).join("");
  return (
    `<label class="rp-period"><span class="rp-period-label">Period</span>` +
    `<select id="report-weeks" aria-label="Period">${options}</select></label>`
  );
}

function tiles(model) {
  const total = Number(model.total) || 0;
  const overdue = (model.overdue || []).length;
  return (
    `<div class="rp-tiles" role="group" aria-label="Summary">` +
    `<div class="rp-tile">${ring(model.progress, 44, 7)}` +
    `<div class="rp-tile-text"><span class="rp-tile-label">Overall progress</span>` +
    `<span class="rp-tile-value">${wholePercent(model.progress)}</span></div></div>` +
    `<div class="rp-tile${Number(model.done) > 0 ? "" : " is-zero"}">${statusSymbol("done", 40)}` +
    `<div class="rp-tile-text"><span class="rp-tile-label">Done</span>` +
    `<span class="rp-tile-value">${Number(model.done) || 0} <small>of ${plural(total, "item")}</small></span></div></div>` +
    `<div class="rp-tile${overdue > 0 ? "" : " is-zero"}">${kindSymbol("overdue", 40)}` +
    `<div class="rp-tile-text"><span class="rp-tile-label">Overdue</span>` +
    `<span class="rp-tile-value${overdue > 0 ? " is-overdue" : ""}">${overdue}</span></div></div>` +
    `</div>`
  );
}

function tableFold(head, rows) {
  return (
    // The summary says what a press does: the style sheet shows one label or the other as the
    // fold opens and closes, so the open state needs no redraw.
    `<details class="ch-table"><summary><span class="ch-when-closed">Show as table</span>` +
    `<span class="ch-when-open">Hide table</span></summary>` +
    `<table><thead><tr>${head.map((cell) => `<th scope="col">${cell}</th>`).join("")}</tr></thead>` +
    `<tbody>${rows.join("")}</tbody></table></details>`
  );
}

export function gapNote(gaps) {
  const count = (gaps || []).length;
  if (!count) return "";
  const stretch = count === 1 ? "part of this period" : "some stretches of this period";
  return `No data was recorded for ${stretch}; the line stops there.`;
}

function progressSection(series, size) {
  const points = series?.points || [];
  const rows = points.length
    ? points.map((point) =>
      `<tr><td>${escapeHtml(longDate(point.time))}</td><td>${wholePercent(point.percent)}</td>` +
      `<td>${isSet(point.total) ? `${escapeHtml(point.done ?? 0)} of ${escapeHtml(point.total)}` : ""}</td></tr>`)
    : [`<tr><td colspan="3">No data recorded in this period</td></tr>`];
  const note = gapNote(series?.gaps);
  return (
    `<section class="card rp-card rp-progress" aria-label="Board progress over time">` +
    `<h3 class="rp-card-title">Board progress over time</h3>` +
    `<div class="chart-box">${lineChart(series, size[0], size[1])}</div>` +
    `<div class="ch-legend"><span class="ch-key" aria-hidden="true"></span>Overall progress</div>` +
    (note ? `<p class="ch-note">${note}</p>` : "") +
    tableFold(["Date", "Progress", "Done"], rows) +
    `</section>`
  );
}

function weeklySection(weeks, size) {
  const rows = (weeks || []).map((week) =>
    `<tr><td>Week of ${escapeHtml(longDate(week.time))}</td><td>${Number(week.count) || 0}</td></tr>`);
  return (
    `<section class="card rp-card rp-weekly" aria-label="Done per week">` +
    `<h3 class="rp-card-title">Done per week</h3>` +
    `<div class="chart-box">${barChart(weeks, size[0], size[1])}</div>` +
    tableFold(["Week", "Completed"], rows) +
    `</section>`
  );
}

// Each status's share of all tasks, to two decimals; nothing is filled at zero.
export function shareOf(count, total) {
  const n = Number(count) || 0;
  const all = Number(total) || 0;
  if (n <= 0 || all <= 0) return 0;
  return Math.round((n / all) * 10000) / 100;
}

function breakdownSection(model) {
  const total = Number(model.total) || 0;
  const rows = (model.breakdown || []).map(({ status, count }) => {
    const info = statusInfo(status);
    const share = shareOf(count, total);
    return (
      `<div class="rp-st${count > 0 ? "" : " is-zero"}" data-status="${escapeHtml(info.key)}">` +
      statusSymbol(info.key, 22) +
      `<span class="rp-st-label">${escapeHtml(info.label)}</span>` +
      `<span class="rp-st-bar" aria-hidden="true">` +
      (share > 0 ? `<i class="fill-${info.tone}" style="width:${share}%"></i>` : "") +
      `</span><span class="rp-st-count">${Number(count) || 0}</span></div>`
    );
  });
  return (
    `<section class="card rp-card rp-breakdown" aria-label="Status breakdown">` +
    `<div class="rp-card-head"><h3 class="rp-card-title">Status breakdown</h3>` +
    `<span class="rp-total">Total: ${plural(total, "item")}</span></div>` +
    `<div class="rp-st-list">${rows.join("")}</div>` +
    `</section>`
  );
}

function overdueRow({ item, category }, context) {
  const boardId = item.boardId ?? context.board?.boardId ?? "";
  const href = formatRoute(boardRoute(boardId, { taskId: item.itemId }), context.base);
  const icon = taskIcon(item.icon, 32, context.iconSrc) ||
    `<span class="ticon ticon-plain" style="--s:32px" aria-hidden="true"></span>`;
  const due = dueWords(item.dueAt, context.now);
  return (
    `<a class="rp-od" href="${escapeHtml(href)}" data-action="open-task" ` +
    `data-board="${escapeHtml(boardId)}" data-item="${escapeHtml(item.itemId)}">` +
    icon +
    `<span class="rp-od-text"><b class="rp-od-title">${escapeHtml(item.titleMarkdown ?? "")}</b>` +
    (category ? `<span class="rp-od-cat">${escapeHtml(category)}</span>` : "") +
    `</span>` +
    `<span class="rp-od-due">${escapeHtml(due ? `Due ${due}` : "Overdue")}</span>` +
    lineIcon("chevron", 18, "rp-od-chev") +
    `</a>`
  );
}

function overdueSection(model, context) {
  const list = model.overdue || [];
  return (
    `<section class="card rp-card rp-overdue" aria-label="Overdue">` +
    `<h3 class="rp-card-title">Overdue (${list.length})</h3>` +
    (list.length
      ? `<div class="rp-od-list">${list.map((entry) => overdueRow(entry, context)).join("")}</div>`
      : `<p class="muted rp-none">Nothing is overdue.</p>`) +
    `<p class="rp-foot">Counts include tasks and subtasks.</p>` +
    `</section>`
  );
}

export function renderReports(model, context = {}) {
  const docked = context.mode === "docked";
  const size = CHART_SIZES[docked ? "docked" : "wide"];
  const data = model || {};
  const progress = progressSection(data.series, size.line);
  const weekly = weeklySection(data.weeks, size.bars);
  const breakdown = breakdownSection(data);
  const overdue = overdueSection(data, context);
  // Docked, the page is one column with the breakdown moved up under the progress chart.
  const body = docked
    ? `<div class="rp-cols rp-one">${progress}${breakdown}${weekly}${overdue}</div>`
    : `<div class="rp-cols"><div class="rp-col rp-main">${progress}${weekly}</div>` +
      `<div class="rp-col rp-side">${breakdown}${overdue}</div></div>`;
  return (
    `<div class="reports ${docked ? "rp-docked" : "rp-wide"}">` +
    `<div class="rp-head"><div class="rp-head-row"><h2 class="rp-title">Reports</h2>${periodSelect(context.weeks)}</div>` +
    tiles(data) +
    `</div>` +
    body +
    `</div>`
  );
}
