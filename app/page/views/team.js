// The Team page: a board's members as accounts, the display names (overrides) used under each
// indented beneath it, their task counts and last activity, and a strip about the selected one.

import { escapeHtml } from "../core.js";
import { eventText } from "../model/activity.js";
import { filterTeam, latestEventBy } from "../model/people.js";
import { lineIcon } from "./parts/icon.js";
import { plural, updatedAgo } from "./parts/format.js";
import { stateCard } from "./moderator-state.js";
import { TEXT_DOT } from "./parts/separators.js";

const TONES = 6;

// The same name always gets the same tone, whichever row or page it is drawn on.
export function avatarTone(name) {
  let hash = 0;
  for (const ch of String(name ?? "")) hash = (hash * 31 + ch.codePointAt(0)) % 997;
  return hash % TONES;
}

export function personAvatar(name, size) {
  const [first] = String(name ?? "");
  const letter = first ? first.toLocaleUpperCase() : "?";
  return (
    `<span class="avatar av-${avatarTone(name)}" style="--s:${Number(size) || 24}px" aria-hidden="true">` +
    `${escapeHtml(letter)}</span>`
  );
}

// Active keeps its colour at zero; the others fall back to the plain text colour.
const COUNT_COLUMNS = Object.freeze([
  { key: "active", label: "Active", tone: "blue" },
  { key: "blocked", label: "Blocked", tone: "orange" },
  { key: "failed", label: "Failed", tone: "red" },
  { key: "done", label: "Done", tone: "green" },
]);

const STATE_TEXTS = Object.freeze({
  forbidden: () => "Team is for the moderators of this board.",
  unavailable: () => "Team is not available on this server yet.",
  error: (title) => `The team on ${title} could not be loaded.`,
  loading: () => "Loading the team",
});

const boardTitle = (board) => String(board?.title ?? "");

export function teamStateText(kind, board) {
  const text = Object.hasOwn(STATE_TEXTS, kind) ? STATE_TEXTS[kind] : STATE_TEXTS.error;
  return text(boardTitle(board));
}

export function renderTeamState(kind, board) {
  return stateCard(kind, "Team", teamStateText(kind, board), "team-state");
}

const isZero = (value) => !(Number(value) > 0);

function countCells(counts) {
  return COUNT_COLUMNS.map(({ key, label, tone }) => {
    const value = Number(counts?.[key]) || 0;
    const plain = key !== "active" && isZero(value);
    return (
      `<div class="tcell tcount" role="cell">` +
      `<span class="tcount-name">${label}</span>` +
      `<span class="tnum ${plain ? "tnum-zero" : `tnum-${tone}`}">${value}</span>` +
      `</div>`
    );
  }).join("");
}

function lastCell(at, now) {
  const ago = at ? updatedAgo(at, now) : "";
  return `<div class="tcell tlast" role="cell">${ago ? escapeHtml(ago) : `<span class="muted">No activity</span>`}</div>`;
}

const memberTag = (account) => (account.member ? "Account" : "Former member");

const handleOf = (override, account) => `@${override.name} (${account.account})`;

function hasKey(collection, key) {
  if (!collection) return false;
  if (collection instanceof Set || collection instanceof Map) return collection.has(key);
  return Array.isArray(collection) && collection.includes(key);
}

function accountRow(account, { open, selected, now }) {
  const name = escapeHtml(account.account);
  const key = escapeHtml(account.key);
  const fold = account.overrides.length
    ? `<button type="button" class="tfold${open ? "" : " is-folded"}" data-action="toggle-person" data-key="${key}" ` +
      `aria-expanded="${open}" aria-label="${open ? "Hide" : "Show"} display names for ${name}">` +
      `${lineIcon("chevronDown", 18)}</button>`
    : `<span class="tfold-gap" aria-hidden="true"></span>`;
  return (
    `<div class="trow trow-account${selected ? " is-selected" : ""}" role="row" tabindex="0" ` +
    `data-action="select-person" data-key="${key}"${selected ? ` aria-current="true"` : ""}>` +
    `<div class="tcell tperson" role="cell">${fold}${personAvatar(account.account, 44)}` +
    `<span class="tname"><b>${name}</b>` +
    `<span class="tag${account.member ? "" : " tag-former"}">${memberTag(account)}</span></span></div>` +
    countCells(account.counts) +
    lastCell(account.lastActivityAt, now) +
    `</div>`
  );
}

function overrideRow(override, account, { last, selected, now }) {
  return (
    `<div class="trow trow-override${selected ? " is-selected" : ""}${last ? " is-last" : ""}" role="row" tabindex="0" ` +
    `data-action="select-person" data-key="${escapeHtml(override.key)}"${selected ? ` aria-current="true"` : ""}>` +
    `<div class="tcell tperson" role="cell"><span class="ttree" aria-hidden="true"></span>` +
    `${personAvatar(override.name, 40)}` +
    `<span class="tname"><b>${escapeHtml(override.name)}</b>` +
    `<span class="thandle">${escapeHtml(handleOf(override, account))}</span></span></div>` +
    countCells(override.counts) +
    lastCell(override.lastActivityAt, now) +
    `</div>`
  );
}

// The selected row, or the first account when nothing is selected or the selection is no
// longer among the rows shown.
export function selectedPerson(accounts, selected) {
  const list = Array.isArray(accounts) ? accounts : [];
  if (selected !== null && selected !== undefined && selected !== "") {
    for (const account of list) {
      if (account.key === selected) return { account, override: null };
      const override = account.overrides.find((entry) => entry.key === selected);
      if (override) return { account, override };
    }
  }
  return list.length ? { account: list[0], override: null } : null;
}

function detailStrip(choice, events, now) {
  if (!choice) return "";
  const { account, override } = choice;
  const name = override ? override.name : account.account;
  const sub = override ? handleOf(override, account) : memberTag(account);
  const first = override
    ? `<div class="tdetail-cell"><span class="tdetail-label">Display name</span><span class="tdetail-value">${escapeHtml(override.name)}</span></div>`
    : `<div class="tdetail-cell"><span class="tdetail-label">Role</span><span class="tdetail-value">${account.role === "moderator" ? "Moderator" : "Member"}</span></div>`;
  const event = latestEventBy(events, { account: account.account, override: override ? override.name : undefined });
  let recent;
  if (event) {
    const title = String(event.itemTitle ?? "").trim();
    const ago = updatedAgo(event.at, now);
    recent =
      `<b class="tdetail-task">${escapeHtml(title || "a task")}</b>` +
      `<span class="tdetail-event">${escapeHtml(eventText(event))}${ago ? `${TEXT_DOT}${escapeHtml(ago)}` : ""}</span>`;
  } else {
    recent = `<span class="muted">No recorded changes yet</span>`;
  }
  return (
    `<section class="tdetail" aria-label="Selected person">` +
    `<div class="tdetail-who">${personAvatar(name, 64)}` +
    `<div class="tdetail-name"><b>${escapeHtml(name)}</b><span class="tdetail-sub">${escapeHtml(sub)}</span></div></div>` +
    first +
    `<div class="tdetail-cell"><span class="tdetail-label">Account</span><span class="tdetail-value">${escapeHtml(account.account)}</span></div>` +
    `<div class="tdetail-cell tdetail-wide"><span class="tdetail-label">Most recent change</span>${recent}</div>` +
    `</section>`
  );
}

export function renderTeam(model, context = {}) {
  const { board = null, now, query = "", collapsed = null, selected = null, events = [] } = context;
  const accounts = Array.isArray(model?.accounts) ? model.accounts : [];
  const shown = filterTeam(accounts, query);
  const choice = selectedPerson(shown, selected);
  const chosenKey = choice ? (choice.override ? choice.override.key : choice.account.key) : null;
  const rows = [];
  for (const account of shown) {
    const open = !hasKey(collapsed, account.key);
    rows.push(accountRow(account, { open, selected: account.key === chosenKey, now }));
    if (!open) continue;
    account.overrides.forEach((override, i) => {
      rows.push(overrideRow(override, account, {
        last: i === account.overrides.length - 1,
        selected: override.key === chosenKey,
        now,
      }));
    });
  }
  const body = rows.length
    ? rows.join("")
    : `<div class="tnone" role="row"><div role="cell">No one matches "${escapeHtml(String(query ?? "").trim())}".</div></div>`;
  const accountCount = Number(model?.accountCount) || 0;
  const overrideCount = Number(model?.overrideCount) || 0;
  return (
    `<section class="card team">` +
    `<div class="team-head"><div class="team-heading"><h2 class="card-title">Team</h2>` +
    `<p class="team-sub">Accounts and display overrides on ${escapeHtml(boardTitle(board))}.</p></div>` +
    `<label class="team-search">${lineIcon("search", 18)}` +
    `<input type="search" id="people-search" placeholder="Search people…" aria-label="Search people" ` +
    `autocomplete="off" spellcheck="false" value="${escapeHtml(query ?? "")}"></label></div>` +
    `<div class="ttable" role="table" aria-label="People on this board">` +
    `<div class="trow trow-head" role="row">` +
    ["Person", ...COUNT_COLUMNS.map((column) => column.label), "Last activity"]
      .map((label) => `<span class="tcell" role="columnheader">${label}</span>`).join("") +
    `</div>` +
    body +
    `</div>` +
    detailStrip(choice, events, now) +
    `<div class="team-foot"><span>Account totals include their display overrides.</span>` +
    `<span>${plural(accountCount, "account")}${TEXT_DOT}${plural(overrideCount, "display override")}</span></div>` +
    `</section>`
  );
}
