// The shared header: one component for every page, so navigating never moves it. Pure
// renderers, plus setHeaderHtml, the one writer of the header element, which keeps the window
// caption row alive for the title bar script.

import { escapeHtml, isCurrentBoard, isInactive } from "../core.js";
import { boardRoute, formatRoute } from "../data/router.js";
import { exactTime, freshness } from "../model/freshness.js";
import { avatar } from "./parts/attribution.js";
import { percentText } from "./parts/format.js";
import { lineIcon } from "./parts/icon.js";
import { progressBar } from "./parts/progress-bar.js";

export const TAB_LABELS = Object.freeze({ work: "Work", team: "Team", reports: "Reports" });
export const ATTENTION_LIMIT = 4;
export const ATTENTION_LIMIT_DOCKED = 3;
export const SEARCH_LIMIT = 8;
// The results pop-up's id, which the search box names as the list it controls.
export const SEARCH_POP_ID = "search-pop";

export function attentionLimit(mode) {
  return mode === "docked" ? ATTENTION_LIMIT_DOCKED : ATTENTION_LIMIT;
}

const e = escapeHtml;
const DOT = `<span class="dot" aria-hidden="true">·</span>`;
const SEP = `<span class="hdr-sep" aria-hidden="true"></span>`;
const SPACER = `<span class="hdr-spacer"></span>`;

export function liveState(connection, needsSignIn) {
  if (needsSignIn) return { kind: "error", text: "Signed out" };
  const kind = (connection && connection.kind) || "wait";
  const text = kind === "online" ? "Live" : (connection && connection.text) || "Connecting";
  return { kind, text };
}

// `waiting`: how many kept edits wait to be sent; the line counts them after its state.
export function renderLive(connection, needsSignIn, waiting = 0) {
  const state = liveState(connection, needsSignIn);
  const kind = state.kind;
  const count = Number(waiting) > 0 && !needsSignIn ? Number(waiting) : 0;
  const text = count ? `${state.text} · ${count === 1 ? "1 change" : `${count} changes`} waiting` : state.text;
  return `<span id="live" class="live live-${e(kind)}" role="status" title="${e(text)}">`
    + `<i aria-hidden="true"></i><span class="live-text">${e(text)}</span></span>`;
}

function caption(docked) {
  const undock = docked
    ? `<button type="button" class="btn btn-quiet btn-icon caption-undock" data-action="undock"`
      + ` aria-label="Undock: return to the full window" title="Undock">${lineIcon("undock", 18)}</button>`
    : "";
  return `<div class="caption" data-kv-caption-host data-kv-caption-drag>`
    + `<img class="caption-mark" src="./mark.svg" width="20" height="20" alt="">`
    + `<span class="caption-title" data-kv-caption-drag>${docked ? "Pellam" : "EvrinPellam"}</span>`
    + undock
    + `</div>`;
}

function brand(base) {
  return `<a class="brand" href="${e(base)}" data-action="go-home" aria-label="Pellam home">`
    + `<img src="./mark.svg" width="30" height="30" alt=""><b class="brand-word">Pellam</b></a>`;
}

function brandMark(base) {
  return `<a class="brand brand-mark" href="${e(base)}" data-action="go-home" aria-label="Pellam home">`
    + `<img src="./mark.svg" width="28" height="28" alt=""></a>`;
}

function searchBox(model, docked) {
  const offBoard = !model.board && model.route?.level !== "board";
  const words = !docked && offBoard ? "Find a board or task" : "Find work";
  // The pop-up shows whenever the text is not blank; the controller keeps this true while typing,
  // which does not redraw the header.
  const open = String(model.query ?? "").trim() !== "";
  return `<label class="search${docked ? " search-docked" : ""}">${lineIcon("search", 18)}`
    + `<input id="search" type="search" autocomplete="off" value="${e(model.query ?? "")}"`
    + ` placeholder="${words}" aria-label="${words}"`
    + ` role="combobox" aria-autocomplete="list" aria-controls="${SEARCH_POP_ID}" aria-expanded="${open ? "true" : "false"}"></label>`;
}

function searchHost(model) {
  return `<div class="search-host" hidden>${searchBox(model, true)}</div>`;
}

const SEARCH_BUTTON = `<button type="button" class="btn btn-quiet btn-icon" data-action="focus-search"`
  + ` aria-label="Find work" title="Find work">${lineIcon("search", 20)}</button>`;

function menuButton(key, open, cls, label, inner) {
  return `<button type="button" class="${cls}" data-action="toggle-menu" data-menu="${key}"`
    + ` aria-haspopup="menu" aria-expanded="${open ? "true" : "false"}"${label ? ` aria-label="${label}"` : ""}>`
    + `${inner}</button>`;
}

function staleLine(info) {
  if (!info) return "";
  const countdown = info.stale && info.archivesText
    ? `${DOT}<span>${e(info.archivesText)}</span>`
    : "";
  return `<small class="mi-updated${info.stale ? " is-stale" : ""}" title="${e(exactTime(info.at))}">`
    + `${e(info.label)}${countdown}</small>`;
}

function boardsMenu(model) {
  const base = model.base;
  const current = model.board ? String(model.board.boardId) : null;
  const rows = (model.summaries || []).map((summary) => {
    const board = summary.board || {};
    const id = String(board.boardId ?? "");
    const here = id === current;
    const info = freshness(board, summary.updatedAt, { now: model.now });
    return `<a class="menu-item${here ? " is-current" : ""}" role="menuitem"${here ? ` aria-current="true"` : ""}`
      + ` href="${e(formatRoute(boardRoute(id), base))}" data-action="open-board" data-board="${e(id)}">`
      + `<span class="mi-main"><span class="mi-title">${e(board.title ?? "")}</span>${staleLine(info)}</span>`
      + `${progressBar(summary.progress, { small: true })}`
      + `<span class="mi-pct">${e(percentText(summary.progress))}</span>`
      + `<span class="mi-check">${here ? lineIcon("check", 14) : ""}</span></a>`;
  }).join("");
  return `<div class="menu menu-boards" role="menu" aria-label="Boards">`
    + `<a class="menu-item menu-home" role="menuitem" href="${e(base)}" data-action="go-home">`
    + `<b>All boards</b><span class="mi-muted">Home</span></a>${rows}</div>`;
}

function allBoards(model) {
  const open = model.menu === "boards";
  const button = menuButton("boards", open, "btn btn-ghost allboards", "",
    `<span>All boards</span>${lineIcon("chevronDown", 16)}`);
  return `<span class="more-wrap allboards-wrap">${button}${open ? boardsMenu(model) : ""}</span>`;
}

function accountMenu(model) {
  const account = model.account || {};
  const name = String(account.name ?? "").trim();
  const shown = name || (model.platform?.isDesktop ? "Desktop account" : "EvrinOffice account");
  const email = String(account.email ?? "").trim();
  const signedIn = Boolean(name) || Boolean(account.signedIn);
  const last = signedIn
    ? `<button type="button" class="menu-item" role="menuitem" data-action="sign-out">Sign out</button>`
    : `<button type="button" class="menu-item" role="menuitem" data-action="sign-in">Sign in</button>`;
  return `<div class="menu menu-account" role="menu" aria-label="Account">`
    + `<div class="menu-who"><b>${e(shown)}</b>${email ? `<small>${e(email)}</small>` : ""}</div>`
    + `<button type="button" class="menu-item" role="menuitem" data-action="open-settings">`
    + `${lineIcon("settings", 18)}<span>Settings</span></button>${last}</div>`;
}

function accountButton(model) {
  const open = model.menu === "account";
  const name = String(model.account?.name ?? "").trim();
  const face = name ? avatar({ account: name, override: "" }, 34) : lineIcon("user", 18);
  return `<span class="more-wrap account-wrap">`
    + menuButton("account", open, "avatar-btn", "Account menu", face)
    + `${open ? accountMenu(model) : ""}</span>`;
}

function boardMenu(model) {
  const board = model.board || {};
  const id = e(board.boardId ?? "");
  const open = model.menu === "board";
  const item = (action, icon, label, extra = "") =>
    `<button type="button" class="menu-item" role="menuitem" data-action="${action}"${extra}>`
    + `${lineIcon(icon, 18)}<span>${label}</span></button>`;
  let items;
  if (isInactive(board)) {
    items = item("restore-board", "restore", "Restore board", ` data-board="${id}"`);
  } else {
    const keep = Boolean(board.keepActive);
    items = item("add-category", "plus", "Add category")
      + (isCurrentBoard(board) ? "" : item("rename-board", "edit", "Rename board…"))
      + (model.caps?.keepActive === false ? ""
        : `<button type="button" class="menu-item" role="menuitemcheckbox" aria-checked="${keep}"`
          + ` data-action="toggle-keep-active" data-board="${id}">${lineIcon("pin", 18)}`
          + `<span class="mi-main"><span>Keep active</span>`
          + `<small>Never archive this board automatically</small></span>`
          + `<span class="mi-check">${keep ? lineIcon("check", 16) : ""}</span></button>`)
      + item("archive-board", "archive", "Archive board");
  }
  const button = menuButton("board", open, "btn btn-quiet btn-icon", "Board actions", lineIcon("more", 20));
  const menu = open ? `<div class="menu menu-board" role="menu" aria-label="Board actions">${items}</div>` : "";
  return `<span class="more-wrap board-menu">${button}${menu}</span>`;
}

function updateStamp(model, docked) {
  const info = freshness(model.board, model.updatedAt, { now: model.now });
  if (!info) return "";
  const countdown = info.archivesText ? `. ${e(info.archivesText)}` : "";
  return `<span class="hdr-updated${docked ? " hdr-updated-docked" : ""}${info.stale ? " is-stale" : ""}"`
    + ` data-updated="${e(info.at)}" title="${e(exactTime(info.at))}">${e(info.label)}${countdown}</span>`;
}

function hideClosed(model, docked) {
  const on = Boolean(model.hideClosed);
  const pressed = ` aria-pressed="${on}"`;
  if (docked) {
    return `<button type="button" class="btn btn-quiet btn-icon hide-closed${on ? " is-on" : ""}"`
      + ` data-action="toggle-hide-closed"${pressed} aria-label="Hide completed" title="Hide completed">`
      + `${lineIcon("eyeOff", 20)}</button>`;
  }
  return `<button type="button" class="btn btn-quiet hide-closed${on ? " is-on" : ""}"`
    + ` data-action="toggle-hide-closed"${pressed}`
    + ` title="Hide tasks that are done, cancelled, skipped or abandoned">`
    + `${lineIcon("eyeOff", 18)}<span class="hc-label">Hide completed</span></button>`;
}

function layoutSwitch(model) {
  const current = model.layout === "list" ? "list" : "columns";
  const button = (value, label) => {
    const on = value === current;
    return `<button type="button" class="${on ? "is-on" : ""}" data-action="layout" data-layout="${value}"`
      + ` aria-pressed="${on}">${label}</button>`;
  };
  return `<div class="seg" role="group" aria-label="Layout">${button("columns", "Columns")}${button("list", "List")}</div>`;
}

function tabs(model) {
  const route = model.route || {};
  const board = model.board || {};
  const shown = ["work"];
  if (model.moderator && model.caps?.people !== false) shown.push("team");
  if (model.moderator && model.caps?.report !== false) shown.push("reports");
  const taskOpen = Boolean(model.taskPage || route.taskId);
  const active = taskOpen ? "work" : (route.tab || "work");
  const links = shown.map((tab) => {
    const on = tab === active;
    const href = formatRoute(boardRoute(board.boardId, { tab, layout: route.layout, category: route.category }), model.base);
    return `<a class="tab${on ? " is-active" : ""}" role="tab" aria-selected="${on}" href="${e(href)}"`
      + ` data-action="tab" data-tab="${tab}">${TAB_LABELS[tab]}</a>`;
  }).join("");
  return `<nav class="tabs" role="tablist" aria-label="Board sections">${links}</nav>`;
}

function secondRow(model, docked) {
  const route = model.route || {};
  const workShown = (route.tab || "work") === "work" || Boolean(model.taskPage || route.taskId);
  // A board with no category has nothing to hide or lay out.
  const controls = !docked && workShown && model.hasCategories !== false
    ? hideClosed(model, false) + layoutSwitch(model)
    : "";
  return `<div class="hdr-row2">${tabs(model)}${SPACER}`
    + `${docked ? "" : updateStamp(model, false)}${controls}${model.moderator ? boardMenu(model) : ""}</div>`;
}

function boardName(model) {
  return `<h1 class="board-name">${e(model.board?.title ?? "")}</h1>`;
}

function pageName(model) {
  return model.route?.level === "settings" ? "Settings" : "Home";
}

function wide(model) {
  const onBoard = Boolean(model.board);
  const where = onBoard
    ? `${SEP}${allBoards(model)}${SEP}${boardName(model)}`
    : `${SEP}<span class="crumb">${pageName(model)}</span>`;
  const row1 = `<div class="hdr-row1">${brand(model.base)}${where}${SPACER}${searchBox(model, false)}`
    + `${renderLive(model.connection, model.needsSignIn, model.waiting)}${accountButton(model)}</div>`;
  return row1 + (onBoard ? secondRow(model, false) : "");
}

function dockedRow(model) {
  const onBoard = Boolean(model.board);
  const route = model.route || {};
  const lead = model.platform?.isDesktop ? "" : brandMark(model.base);
  const where = onBoard ? allBoards(model) + boardName(model) : `<h1 class="board-name">${pageName(model)}</h1>`;
  const hide = onBoard && (route.tab || "work") === "work" && model.hasCategories !== false
    ? hideClosed(model, true)
    : "";
  const row = `<div class="hdr-row1 hdr-row1-docked">${lead}${where}${SPACER}${hide}${SEARCH_BUTTON}`
    + `${renderLive(model.connection, model.needsSignIn, model.waiting)}</div>`;
  if (!onBoard) return row + searchHost(model);
  const stamp = updateStamp(model, true);
  return row + searchHost(model)
    + (stamp ? `<div class="hdr-row-updated">${stamp}</div>` : "")
    + secondRow(model, true);
}

export function renderHeader(model = {}) {
  const docked = model.mode === "docked";
  const desktop = Boolean(model.platform?.isDesktop);
  const level = model.route?.level;
  const top = desktop ? caption(docked) : "";
  const header = (inner) => `<header class="hdr${docked ? " hdr-docked" : ""}">${inner}</header>`;
  if (docked && model.taskPage) return desktop ? header(top) : "";
  if (docked && !desktop && (level === "home" || level === "settings")) {
    const row = `<div class="hdr-row1 hdr-row1-docked">${brand(model.base)}${SPACER}${SEARCH_BUTTON}`
      + `${accountButton(model)}</div>`;
    return header(row + searchHost(model));
  }
  if (docked && desktop && level === "home") return header(top + searchHost(model));
  if (docked) return header(top + dockedRow(model));
  return header(top + wide(model));
}

// The title bar script owns the live caption row: it put the window buttons in it and wired its
// handlers, so the row is carried across every redraw instead of being parsed afresh.
export function setHeaderHtml(hdr, html) {
  const markup = String(html ?? "");
  if (hdr.getAttribute("data-html") === markup) return false;
  const live = hdr.querySelector(".caption");
  if (live) live.remove();
  hdr.setAttribute("data-html", markup);
  hdr.innerHTML = markup;
  const fresh = hdr.querySelector(".caption");
  if (!fresh) return true;
  const signature = fresh.innerHTML;
  if (!live) {
    fresh.setAttribute("data-sig", signature);
    return true;
  }
  if (live.getAttribute("data-sig") !== signature) {
    for (const child of [...live.childNodes]) {
      if (!(child.nodeType === 1 && child.classList.contains("kv-caption-buttons"))) child.remove();
    }
    const leading = [...live.children].find((child) => child.classList.contains("kv-caption-leading"));
    const nodes = [...fresh.childNodes];
    if (leading) leading.after(...nodes);
    else live.prepend(...nodes);
    live.setAttribute("data-sig", signature);
  }
  fresh.replaceWith(live);
  return true;
}
