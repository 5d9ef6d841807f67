// The Settings page: device preferences, the account's archiving switch, the board export,
// the account and the About card. A pure renderer; the page controller runs its actions.

import { escapeHtml, isInactive } from "../core.js";

const e = escapeHtml;

const THEMES = [["system", "System"], ["light", "Light"], ["dark", "Dark"]];
const INTERVALS = [[5, "5 seconds"], [10, "10 seconds"], [30, "30 seconds"]];
const START_VIEWS = [["home", "Home"], ["last", "The board you had open"]];
const LAYOUTS = [["columns", "Columns"], ["list", "List"]];

function card(key, title, note, body) {
  return (
    `<section class="card set-card" data-card="${key}" aria-labelledby="set-h-${key}">` +
    `<div class="set-card-head"><h2 id="set-h-${key}">${e(title)}</h2><p class="set-note">${e(note)}</p></div>` +
    `<div class="set-body">${body}</div></section>`
  );
}

// A label beside its control; tied to it by id when the control has one.
function row(label, control, forId = "") {
  const head = forId
    ? `<label class="set-label" for="${e(forId)}">${e(label)}</label>`
    : `<span class="set-label">${e(label)}</span>`;
  return `<div class="set-row">${head}<div class="set-control">${control}</div></div>`;
}

function segmented(key, label, choices, current) {
  const buttons = choices.map(([value, text]) => {
    const on = String(value) === String(current);
    return (
      `<button type="button" role="radio" aria-checked="${on}"${on ? ` class="is-on"` : ""} ` +
      `data-action="set-setting" data-key="${e(key)}" data-value="${e(value)}">${e(text)}</button>`
    );
  });
  return `<div class="seg seg-set" role="radiogroup" aria-label="${e(label)}">${buttons.join("")}</div>`;
}

// attrs: what the button does (its action and key), already safe markup.
function switchControl(id, on, label, attrs, disabled = false) {
  return (
    `<div class="set-switch"><button type="button" class="switch${on ? " is-on" : ""}" role="switch" ` +
    `id="${id}" aria-checked="${on}" ${attrs}${disabled ? " disabled" : ""}><span class="switch-knob"></span></button>` +
    `<label for="${id}">${e(label)}</label></div>`
  );
}

function select(id, attrs, choices, current, disabled = false) {
  const options = choices.map(([value, text]) => {
    const chosen = String(value) === String(current) ? " selected" : "";
    return `<option value="${e(value)}"${chosen}>${e(text)}</option>`;
  });
  return `<select id="${id}" ${attrs}${disabled ? " disabled" : ""}>${options.join("")}</select>`;
}

function appearance(settings) {
  return card("appearance", "Appearance", "Choose how Pellam looks on this device.",
    row("Theme", segmented("theme", "Theme", THEMES, settings.theme)));
}

function updates(settings, caps) {
  const auto = Boolean(settings.autoRefresh);
  const older = caps && caps.older
    ? `<p class="hint">This server cannot report what changed, so boards refresh every 30 seconds at most.</p>`
    : "";
  return card("updates", "Updates", "Control how often your boards update.",
    switchControl("set-autorefresh", auto, "Auto-refresh board data", `data-action="toggle-setting" data-key="autoRefresh"`) +
    row("Refresh interval",
      select("set-interval", `data-setting="refreshSeconds"`, INTERVALS, settings.refreshSeconds, !auto) + older,
      "set-interval") +
    switchControl("set-notify", Boolean(settings.notifyAttention), "Notify me when my work needs attention",
      `data-action="toggle-notify"`));
}

function workDefaults(settings) {
  return card("work", "Work defaults", "Set what you see when you start working.",
    row("Start view", select("set-start", `data-setting="startView"`, START_VIEWS, settings.startView), "set-start") +
    row("Default board layout", segmented("workLayout", "Default board layout", LAYOUTS, settings.workLayout)));
}

function archiving(server, caps) {
  const note = "Keep your workspace tidy automatically.";
  if (!server || server.status === "unavailable" || (caps && caps.settings === false)) {
    return card("archiving", "Archiving", note, `<p class="hint">Automatic archiving is not available on this server yet.</p>`);
  }
  const reading = server.status === "idle" || server.status === "loading";
  const problem = server.error ? String(server.error) : server.status === "error" ? "The setting could not be read." : "";
  return card("archiving", "Archiving", note,
    switchControl("set-autoarchive", Boolean(server.autoArchiveBoards), "Archive boards after 7 days without changes",
      `data-action="toggle-auto-archive"`, reading) +
    `<div class="set-lines"><span>Current is never archived automatically.</span>` +
    `<span>Applies when every active moderator has this setting on.</span></div>` +
    (problem ? `<p class="set-error" role="alert">${e(problem)}</p>` : ""));
}

function exportCard(context) {
  const boards = Array.isArray(context.boards) ? context.boards : [];
  const busy = Boolean(context.exporting);
  let control;
  if (boards.length) {
    const choices = boards.map((board) => [board.boardId, `${board.title ?? ""}${isInactive(board) ? " (archived)" : ""}`]);
    control =
      select("set-export-board", `data-setting-export aria-label="Board to export"`, choices, context.exportBoardId) +
      `<p class="hint">Choose the board to download. Every task, subtask and note is one row.</p>`;
  } else {
    control = `<p class="hint">There are no boards to export.</p>`;
  }
  const button =
    `<button type="button" class="btn btn-primary" data-action="export-csv"${busy || !boards.length ? " disabled" : ""}>` +
    `${busy ? "Preparing" : "Export CSV"}</button>`;
  const message = context.exportMessage
    ? context.exportError
      ? `<p class="set-error" role="alert">${e(context.exportMessage)}</p>`
      : `<p class="hint" role="status">${e(context.exportMessage)}</p>`
    : "";
  return card("export", "Export", "Export your board data for external use.",
    row("Export board as CSV", control + button + message, boards.length ? "set-export-board" : ""));
}

// Only a web address or a path on this site may become the account link; anything else
// (a script address, say) is left out.
function safeLink(address) {
  const text = typeof address === "string" ? address.trim() : "";
  return /^(https?:\/\/|\/)/i.test(text) ? text : "";
}

function accountCard(account, isDesktop) {
  const name = typeof account.name === "string" ? account.name.trim() : "";
  const email = typeof account.email === "string" ? account.email.trim() : "";
  const signedIn = Boolean(account.signedIn) || Boolean(name);
  const who = (fallback) => (signedIn ? `<b class="set-value">${e(name || fallback)}</b>` : `<span class="hint">Not signed in</span>`);
  if (isDesktop) {
    return card("account", "Desktop account", "Manage your desktop sign-in and device.",
      row("Signed in as", who("Signed in")) +
      row("Device token", signedIn ? `<span>Stored on this device</span>` : `<span class="hint">None</span>`) +
      `<div class="set-actions"><button type="button" class="btn" data-action="sign-in">Desktop sign-in</button>` +
      (signedIn ? `<button type="button" class="btn btn-danger-outline" data-action="sign-out">Sign out</button>` : "") +
      `</div>`);
  }
  const manage = safeLink(account.accountUrl);
  const actions = signedIn
    ? `<button type="button" class="btn btn-danger-outline" data-action="sign-out">Sign out</button>` +
      (manage ? `<a class="btn btn-link" href="${e(manage)}">Manage account</a>` : "")
    : `<button type="button" class="btn btn-primary" data-action="sign-in">Sign in</button>`;
  return card("account", "Account", "You are signed in with your EvrinOffice account.",
    row("Signed in as", who("EvrinOffice account")) +
    (email ? row("Email", `<span class="set-value">${e(email)}</span>`) : "") +
    `<div class="set-actions">${actions}</div>`);
}

function about() {
  return card("about", "About", "The version and build of this app, to quote in a bug report.",
    `<div id="about-body" class="about"></div>`);
}

export function renderSettings(context = {}) {
  const settings = context.settings || {};
  const isDesktop = Boolean(context.platform && context.platform.isDesktop);
  const left = appearance(settings) + workDefaults(settings) + exportCard(context);
  const right = updates(settings, context.caps) + archiving(context.server, context.caps) +
    accountCard(context.account || {}, isDesktop) + about();
  return (
    `<div class="set-page"><div class="page-head set-head"><div class="page-titles"><h1>Settings</h1>` +
    `<p class="page-sub">${isDesktop ? "Preferences and desktop account." : "Preferences and account."}</p></div></div>` +
    `<div class="set-cols"><div class="set-col">${left}</div><div class="set-col">${right}</div></div></div>`
  );
}
