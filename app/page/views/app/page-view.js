// What the page shows, in its order of precedence: the sign-in card, the waiting card, then
// the offline and stale-board lines above the route's page. Pure: state in, markup out.

import { escapeHtml } from "../../core.js";
import { boardById, categoriesOf, itemsOf } from "../../data/store.js";
import { MODERATOR_ROLE, AUTO_ARCHIVE_SOURCE } from "../../data/api.js";
import { exactTime } from "../../model/freshness.js";
import { homeModel, boardUpdatedAt } from "../../model/summary.js";
import { workModel } from "../../model/work.js";
import { teamModel } from "../../model/people.js";
import { reportModel } from "../../model/report.js";
import { canManage } from "../../model/rules.js";
import { isNote } from "../../core.js";
import { renderHome } from "../home.js";
import { renderWork } from "../board-work.js";
import { renderTeam, renderTeamState } from "../team.js";
import { renderReports, renderReportState } from "../reports.js";
import { renderSettings } from "../settings.js";

const e = escapeHtml;

export const SIGN_IN_ADDRESS = "/login/?next=%2Fpellam%2F";
export const OFFLINE_PREFIX = "You are offline. Showing what Pellam last loaded";
export const STALE_BOARD_TEXT =
  "This board could not be read just now. Its tasks are the ones Pellam loaded earlier, and may be out of date.";

export function signInCard({ isDesktop, signInUrl }) {
  const control = isDesktop
    ? `<button type="button" class="btn btn-primary" data-action="sign-in">Sign in with EvrinOffice</button>`
    : `<a class="btn btn-primary" href="${e(signInUrl || SIGN_IN_ADDRESS)}">Sign in with EvrinOffice</a>`;
  return `<section class="card center-card signin-card"><h1>Sign in to Pellam</h1>`
    + `<p>Use your EvrinOffice account to open your boards.</p>${control}</section>`;
}

export function waitingCard(offline) {
  return offline
    ? `<section class="card center-card waiting-card" data-waiting="offline"><h1>Waiting for a connection</h1>`
      + `<p>Pellam has not loaded your boards yet. It will open them by itself as soon as it can reach the server.</p></section>`
    : `<section class="card center-card waiting-card" data-waiting="loading"><h1>Loading your boards</h1>`
      + `<p>If this takes a while, Pellam is waiting for the server and will open them by itself.</p></section>`;
}

export function offlineLine(refreshedAt) {
  const at = refreshedAt ? exactTime(refreshedAt) : "";
  const when = at ? ` on ${at}` : "";
  return `<div class="banner banner-warn" role="status" data-offline>${e(`${OFFLINE_PREFIX}${when}. `
    + "Edits to tasks are kept on this computer and sent when the connection is back; "
    + "other changes need the connection.")}</div>`;
}

// How many kept edits wait to be sent.
export function waitingOf(state) {
  return (Array.isArray(state && state.pending) ? state.pending : []).filter((entry) => entry.state === "waiting").length;
}

// The ids of the tasks whose kept edits have not been sent, for the "not sent yet" marks.
export function unsentIds(state) {
  return new Set((Array.isArray(state && state.pending) ? state.pending : []).map((entry) => String(entry.itemId)));
}

// An edit the server refused when it was sent: the reason, and the text where it can be
// copied, since its task may be gone and no inspector can show it.
export function unsentPanel(entry, text) {
  const title = `\u201c${entry.title || "A task"}\u201d`;
  const id = `unsent-${entry.itemId}`;
  return `<section class="banner banner-warn unsent" role="alert" data-unsent="${e(entry.itemId)}">`
    + `<p><b>${e(`${title} was not saved.`)}</b> ${e(`${entry.reason} Your text is below so that you can copy it.`)}</p>`
    + `<label class="sr-only" for="${e(id)}">${e(`Unsent text of ${title}`)}</label>`
    + `<textarea id="${e(id)}" class="unsent-text" readonly rows="3">${e(text)}</textarea>`
    + `<button type="button" class="btn btn-sm" data-action="dismiss-unsent" data-item="${e(entry.itemId)}">Discard this text</button>`
    + `</section>`;
}

export function staleBoardLine() {
  return `<div class="banner banner-warn" role="status" data-stale-board>${e(STALE_BOARD_TEXT)}</div>`;
}

export function archivedBanner(board, moderator) {
  let how = "";
  if (Object.prototype.hasOwnProperty.call(board, "archiveSource")) {
    how = board.archiveSource === AUTO_ARCHIVE_SOURCE
      ? " automatically"
      : ` by ${board.archivedByName || "a moderator"}`;
  }
  const restore = moderator
    ? ` <button type="button" class="btn btn-small" data-action="restore-board" data-board="${e(board.boardId)}">Restore board</button>`
    : "";
  return `<div class="banner banner-info" role="status" data-archived>`
    + `<span>${e(`This board was archived${how}. It is read only until a moderator restores it.`)}</span>${restore}</div>`;
}

function notFound(boardsKnown) {
  return boardsKnown
    ? `<section class="card center-card"><h1>Board not found</h1><p>It may have been removed, or you may not be a member.</p></section>`
    : `<p class="loading-line">Loading</p>`;
}

export const isModerator = (board) => Boolean(board) && board.memberRole === MODERATOR_ROLE;

function teamPage(c, board, items) {
  if (!isModerator(board)) return renderTeamState("forbidden", board);
  if (!c.caps.people) return renderTeamState("unavailable", board);
  const entry = c.people.get(board.boardId, board.lastChangeAt || "");
  if (entry.status === "unavailable") return renderTeamState("unavailable", board);
  if (entry.status === "error") {
    return renderTeamState(entry.error && entry.error.status === 403 ? "forbidden" : "error", board);
  }
  if (entry.status === "loading" && !(entry.people || []).length) return renderTeamState("loading", board);
  const view = c.view.team;
  return renderTeam(teamModel(entry.people, items), {
    board,
    now: c.now,
    query: view.query,
    collapsed: view.collapsed,
    selected: view.selected,
    events: entry.events,
  });
}

function reportsPage(c, board, items, categories) {
  if (!isModerator(board)) return renderReportState("forbidden", board);
  if (!c.caps.report) return renderReportState("unavailable", board);
  const weeks = c.view.report.weeks;
  const entry = c.reports.get(board.boardId, weeks, board.lastChangeAt || "");
  if (entry.status === "unavailable") return renderReportState("unavailable", board);
  if (entry.status === "error" && !entry.report) {
    return renderReportState(entry.error && entry.error.status === 403 ? "forbidden" : "error", board);
  }
  if (!entry.report) return renderReportState("loading", board);
  const names = new Map(categories.map((category) => [String(category.categoryId), category.name]));
  const model = reportModel(entry.report, items, {
    now: new Date(c.now),
    categoryName: (id) => names.get(String(id)) || "",
  });
  return renderReports(model, {
    base: c.base, now: c.now, iconSrc: c.iconSrc, mode: c.mode, board, weeks,
  });
}

// The accordion's open sections of a board, created on first use.
export function openedFor(view, boardId, route, categories) {
  const key = String(boardId);
  if (!view.openedByBoard.has(key)) {
    const first = route.category || (categories[0] ? categories[0].categoryId : null);
    view.openedByBoard.set(key, new Set(first == null ? [] : [String(first)]));
  }
  return view.openedByBoard.get(key);
}

function workPage(c, board, items, categories) {
  const { route, state } = c;
  const showCompleted = !c.viewPrefs.hideClosed(board.boardId);
  const model = workModel(categories, items, { now: c.now, showCompleted });
  const archived = Boolean(board.archivedAt);
  const docked = c.mode === "docked";
  const account = state.account;
  const canMoveTask = !archived && !docked
    ? (item) => Boolean(item) && !item.parentId && !isNote(item) && canManage(item, account, board)
    : null;
  return renderWork(model, {
    base: c.base,
    now: c.now,
    iconSrc: c.iconSrc,
    mode: c.mode,
    layout: route.layout || c.settings.get("workLayout"),
    layoutParam: route.layout,
    category: route.category,
    selectedId: route.taskId,
    readOnly: archived,
    renameCategory: !archived,
    reorder: !archived && c.caps.reorder,
    deleteCategory: !archived && c.caps.deleteCategory,
    canMoveTask,
    menu: state.ui.menu,
    collapsed: c.view.collapsedGroups,
    opened: openedFor(c.view, board.boardId, route, categories),
    attentionAll: c.view.attentionOpen.has(attentionKey(route)),
    unsent: unsentIds(state),
  });
}

function boardPage(c) {
  const { route, state } = c;
  if (c.mode === "docked" && route.taskId) {
    const task = c.taskPage();
    if (task) return task;
  }
  const board = boardById(state, route.boardId);
  if (!board) return notFound((state.boards || []).length > 0);
  const items = itemsOf(state, board.boardId);
  const categories = categoriesOf(state, board.boardId);
  const banner = board.archivedAt ? archivedBanner(board, isModerator(board)) : "";
  let body;
  if (route.tab === "team") body = teamPage(c, board, items);
  else if (route.tab === "reports") body = reportsPage(c, board, items, categories);
  else body = workPage(c, board, items, categories);
  return banner + body;
}

function settingsPage(c) {
  const { state } = c;
  const server = c.caps.settings
    ? c.serverSettings.ensure()
    : { status: "unavailable", autoArchiveBoards: true, error: "" };
  const exporting = c.view.exporting;
  return renderSettings({
    settings: c.settings.all(),
    server,
    caps: c.caps,
    boards: state.boards,
    exportBoardId: exporting.boardId,
    exporting: exporting.busy,
    exportMessage: exporting.message,
    exportError: exporting.error,
    account: state.account || {},
    platform: c.platform,
  });
}

// Keeps the export card's board among the boards: the chosen one, else the open board, else
// the first board, else none.
export function validExportBoard(chosen, boards, route) {
  const has = (id) => id != null && (boards || []).some((board) => String(board.boardId) === String(id));
  if (has(chosen)) return chosen;
  if (route && route.level === "board" && has(route.boardId)) return route.boardId;
  return boards && boards[0] ? boards[0].boardId : null;
}

// c: { state, route, view, settings, viewPrefs, people, reports, serverSettings, platform,
// caps, base, now, iconSrc, mode, taskPage }
export function pageMarkup(c) {
  const { state, route } = c;
  if (state.needsSignIn) {
    const account = state.account || {};
    return signInCard({ isDesktop: c.platform.isDesktop, signInUrl: account.signInUrl });
  }
  const boardsKnown = (state.boards || []).length > 0;
  if (!state.ready && !boardsKnown && route.level !== "settings") return waitingCard(state.offline);
  let lines = "";
  if (state.offline && (state.ready || boardsKnown)) lines += offlineLine(state.refreshedAt);
  for (const entry of Array.isArray(state.pending) ? state.pending : []) {
    if (entry.state === "refused") lines += unsentPanel(entry, c.unsentText ? c.unsentText(entry.itemId) : "");
  }
  if (route.level === "board" && state.staleBoards && state.staleBoards.has
    && (state.staleBoards.has(route.boardId) || state.staleBoards.has(String(route.boardId)))) {
    lines += staleBoardLine();
  }
  if (route.level === "settings") {
    c.view.exporting.boardId = validExportBoard(c.view.exporting.boardId, state.boards, route);
    return lines + settingsPage(c);
  }
  if (route.level === "board") return lines + boardPage(c);
  const model = homeModel(state.boards, state.itemsByBoard, { now: c.now });
  return lines + renderHome(model, {
    base: c.base,
    now: c.now,
    iconSrc: c.iconSrc,
    archiveOpen: c.view.archiveOpen,
    attentionAll: c.view.attentionOpen.has(attentionKey(route)),
    mode: c.mode,
    headerSearch: !c.platform.isDesktop,
  });
}

// Which page an attention list belongs to, so expanding one leaves the others as they were.
export function attentionKey(route) {
  return route && route.level === "board" ? `board:${route.boardId}` : "home";
}

export function headerModel(c) {
  const { state, route } = c;
  const board = route.level === "board" ? boardById(state, route.boardId) : null;
  const menuOpen = state.ui.menu === "boards";
  const items = board ? itemsOf(state, board.boardId) : [];
  return {
    caps: c.caps,
    route,
    mode: c.mode,
    board,
    platform: c.platform,
    base: c.base,
    query: c.view.query,
    menu: state.ui.menu,
    layout: route.layout || c.settings.get("workLayout"),
    hideClosed: board ? c.viewPrefs.hideClosed(board.boardId) : false,
    hasCategories: board ? categoriesOf(state, board.boardId).length > 0 : true,
    connection: state.connection,
    needsSignIn: state.needsSignIn,
    waiting: waitingOf(state),
    account: state.account,
    moderator: isModerator(board),
    taskPage: Boolean(route.level === "board" && route.taskId),
    summaries: menuOpen ? homeModel(state.boards, state.itemsByBoard, { now: c.now }).summaries : [],
    updatedAt: board ? boardUpdatedAt(board, items) : null,
    now: c.now,
  };
}

// The page key: level, board and tab, and the task only where a task is a page of its own.
export function pageKey(route, mode) {
  const parts = [route.level || "", route.boardId ?? "", route.tab ?? ""];
  let key = parts.map(String).join(":");
  if (mode === "docked" && route.taskId) key += `:${route.taskId}`;
  return key;
}
