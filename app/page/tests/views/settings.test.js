import { test } from "node:test";
import assert from "node:assert/strict";
import { renderSettings } from "../../views/settings.js";

const IMG = "<img src=x onerror=alert(1)>";
const QUOTE = '"><svg onload=alert(1)>';

const SETTINGS = { theme: "system", autoRefresh: true, refreshSeconds: 5, startView: "home", workLayout: "columns" };
const BOARDS = [
  { boardId: "b1", title: "Launch" },
  { boardId: "b2", title: "Old plans", archivedAt: "2026-10-01T10:00:00Z" },
];

function render(overrides = {}) {
  return renderSettings({
    settings: SETTINGS,
    server: { status: "ready", autoArchiveBoards: false, error: "" },
    caps: { older: false, settings: true },
    boards: BOARDS,
    exportBoardId: "b1",
    exporting: false,
    exportMessage: "",
    exportError: false,
    account: { name: "Ana", email: "ana@evrin.test", signedIn: true },
    platform: { isDesktop: true },
    ...overrides,
  });
}

// The markup of the card with the given key.
function cardOf(html, key) {
  const start = html.indexOf(`<section class="card set-card" data-card="${key}"`);
  assert.ok(start >= 0, `card ${key}`);
  return html.slice(start, html.indexOf("</section>", start) + 10);
}
const tagWithId = (html, id) => (html.match(new RegExp(`<[a-z]+ [^>]*id="${id}"[^>]*>`)) || [""])[0];

test("the cards stand in two columns in their order", () => {
  const html = render();
  const [left, right] = html.split('<div class="set-col">').slice(1);
  const keys = (part) => [...part.matchAll(/data-card="(\w+)"/g)].map((m) => m[1]);
  assert.deepEqual(keys(left), ["appearance", "work", "export"]);
  assert.deepEqual(keys(right), ["updates", "archiving", "account", "about"]);
  assert.match(cardOf(html, "about"), /<div id="about-body" class="about"><\/div>/);
  for (const [isDesktop, line] of [[true, "Preferences and desktop account."], [false, "Preferences and account."]]) {
    assert.match(render({ platform: { isDesktop } }), new RegExp(`<h1>Settings</h1><p class="page-sub">${line.replace(".", "\\.")}</p>`));
  }
});

test("the preference controls show the current values", () => {
  const settings = { theme: "dark", autoRefresh: true, refreshSeconds: 30, startView: "last", workLayout: "list" };
  const html = render({ settings });
  const seg = (key) => [...html.matchAll(new RegExp(`<button [^>]*data-key="${key}" data-value="(\\w+)"`, "g"))]
    .map((m) => [m[1], /aria-checked="true" class="is-on"/.test(m[0])]);
  assert.deepEqual(seg("theme"), [["system", false], ["light", false], ["dark", true]]);
  assert.deepEqual(seg("workLayout"), [["columns", false], ["list", true]]);
  assert.match(html, /<div class="seg seg-set" role="radiogroup" aria-label="Theme">/);
  assert.match(html, /role="radiogroup" aria-label="Default board layout"/);
  assert.match(html, /<select id="set-interval" data-setting="refreshSeconds">[^]*<option value="30" selected>30 seconds<\/option>/);
  assert.match(html, /<select id="set-start" data-setting="startView">[^]*<option value="last" selected>The board you had open<\/option>/);
  assert.match(html, /<label class="set-label" for="set-interval">Refresh interval<\/label>/);
  assert.match(tagWithId(html, "set-autorefresh"), /class="switch is-on" role="switch" id="set-autorefresh" aria-checked="true" data-action="toggle-setting" data-key="autoRefresh">/);
});

test("turning auto-refresh off disables the interval; an older server gets the 30-second hint", () => {
  const cases = [
    [{ autoRefresh: true }, { older: false }, false, false],
    [{ autoRefresh: false }, { older: false }, true, false],
    [{ autoRefresh: true }, { older: true }, false, true],
  ];
  for (const [settings, caps, disabled, hint] of cases) {
    const updates = cardOf(render({ settings: { ...SETTINGS, ...settings }, caps: { settings: true, ...caps } }), "updates");
    assert.equal(/<select id="set-interval"[^>]* disabled>/.test(updates), disabled, JSON.stringify(settings));
    assert.equal(/class="switch is-on"/.test(updates), settings.autoRefresh);
    assert.equal(updates.includes("This server cannot report what changed, so boards refresh every 30 seconds at most."), hint);
  }
});

test("the archiving card follows the server setting's state", () => {
  const cases = [
    // [server, caps, switch shown, on, disabled, error line]
    [{ status: "unavailable", autoArchiveBoards: true }, { settings: false }, false, false, false, ""],
    [{ status: "ready", autoArchiveBoards: true }, { settings: false }, false, false, false, ""],
    [{ status: "idle", autoArchiveBoards: false }, { settings: true }, true, false, true, ""],
    [{ status: "loading", autoArchiveBoards: false }, { settings: true }, true, false, true, ""],
    [{ status: "ready", autoArchiveBoards: true }, { settings: true }, true, true, false, ""],
    [{ status: "error", autoArchiveBoards: false, error: "" }, { settings: true }, true, false, false, "The setting could not be read."],
    [{ status: "ready", autoArchiveBoards: false, error: "Only moderators can change this." }, { settings: true }, true, false, false, "Only moderators can change this."],
  ];
  for (const [server, caps, shown, on, disabled, error] of cases) {
    const html = cardOf(render({ server, caps }), "archiving");
    const label = JSON.stringify(server);
    assert.match(html, /Keep your workspace tidy automatically\./);
    assert.equal(html.includes('id="set-autoarchive"'), shown, label);
    assert.equal(html.includes("Automatic archiving is not available on this server yet."), !shown, label);
    if (!shown) continue;
    const button = tagWithId(html, "set-autoarchive");
    assert.match(button, /data-action="toggle-auto-archive"/);
    assert.equal(button.includes('aria-checked="true"'), on, label);
    assert.equal(/ disabled>$/.test(button), disabled, label);
    assert.match(html, /<label for="set-autoarchive">Archive boards after 7 days without changes<\/label>/);
    assert.match(html, /Current is never archived automatically\.[^]*Applies when every active moderator has this setting on\./);
    assert.equal(html.includes('role="alert"'), Boolean(error), label);
    if (error) assert.match(html, new RegExp(`<p class="set-error" role="alert">${error.replace(".", "\\.")}</p>`));
  }
});

test("the export card's states", () => {
  const cases = [
    // [context, select shown, button text, disabled, message markup]
    [{}, true, "Export CSV", false, ""],
    [{ boards: [] }, false, "Export CSV", true, ""],
    [{ exporting: true }, true, "Preparing", true, ""],
    [{ exportMessage: "Saved launch.csv" }, true, "Export CSV", false, '<p class="hint" role="status">Saved launch.csv</p>'],
    [{ exportMessage: "The board could not be exported.", exportError: true }, true, "Export CSV", false, '<p class="set-error" role="alert">The board could not be exported.</p>'],
  ];
  for (const [context, select, text, disabled, message] of cases) {
    const html = cardOf(render(context), "export");
    const label = JSON.stringify(context);
    assert.equal(html.includes('<select id="set-export-board" data-setting-export aria-label="Board to export">'), select, label);
    assert.equal(html.includes("Choose the board to download. Every task, subtask and note is one row."), select, label);
    assert.equal(html.includes("There are no boards to export."), !select, label);
    assert.ok(html.includes(`data-action="export-csv"${disabled ? " disabled" : ""}>${text}</button>`), label);
    if (message) assert.ok(html.includes(message), label);
    else assert.doesNotMatch(html, /role="(alert|status)"/, label);
  }
  const html = cardOf(render({ exportBoardId: "b2" }), "export");
  assert.match(html, /<option value="b1">Launch<\/option><option value="b2" selected>Old plans \(archived\)<\/option>/);
});

test("the account card on the desktop and in a browser", () => {
  const cases = [
    // [desktop, account, texts that must show, texts that must not]
    [true, { name: "Ana", signedIn: true }, ["Desktop account", "<b class=\"set-value\">Ana</b>", "Stored on this device", 'data-action="sign-in">Desktop sign-in', 'btn-danger-outline" data-action="sign-out">Sign out'], ["Not signed in"]],
    [true, { name: "", signedIn: true }, ["<b class=\"set-value\">Signed in</b>", "Stored on this device", 'data-action="sign-out"'], ["Not signed in"]],
    [true, { name: "Ana" }, ["<b class=\"set-value\">Ana</b>", 'data-action="sign-out"'], []],
    [true, { signedIn: false }, ['<span class="hint">Not signed in</span>', '<span class="hint">None</span>', "Desktop sign-in"], ['data-action="sign-out"', "Stored on this device"]],
    [false, { name: "Ana", email: "ana@evrin.test", signedIn: true, accountUrl: "https://account.evrin.test/me/" }, ["<h2 id=\"set-h-account\">Account</h2>", "You are signed in with your EvrinOffice account.", "ana@evrin.test", 'data-action="sign-out"', '<a class="btn btn-link" href="https://account.evrin.test/me/">Manage account</a>'], ["Desktop sign-in", "Device token"]],
    [false, { signedIn: true }, ["<b class=\"set-value\">EvrinOffice account</b>"], ["Manage account", ">Email<"]],
    [false, { name: "Ana", accountUrl: "javascript:alert(1)" }, ['data-action="sign-out"'], ["Manage account", "javascript:"]],
    [false, {}, ['<span class="hint">Not signed in</span>', '<button type="button" class="btn btn-primary" data-action="sign-in">Sign in</button>'], ['data-action="sign-out"']],
  ];
  for (const [isDesktop, account, present, absent] of cases) {
    const html = cardOf(render({ platform: { isDesktop }, account }), "account");
    const label = `${isDesktop ? "desktop" : "browser"} ${JSON.stringify(account)}`;
    for (const text of present) assert.ok(html.includes(text), `${label}: ${text}`);
    for (const text of absent) assert.ok(!html.includes(text), `${label}: not ${text}`);
  }
});

test("every data text is escaped, in text and in attributes", () => {
  for (const hostile of [IMG, QUOTE]) {
    for (const isDesktop of [true, false]) {
      const html = render({
        platform: { isDesktop },
        boards: [{ boardId: hostile, title: hostile }, { boardId: "b2", title: hostile, archivedAt: "2026-01-01" }],
        exportBoardId: hostile,
        exportMessage: hostile,
        exportError: isDesktop,
        server: { status: "error", autoArchiveBoards: false, error: hostile },
        account: { name: hostile, email: hostile, signedIn: true, accountUrl: `/account/${hostile}` },
        settings: { ...SETTINGS, theme: hostile, refreshSeconds: hostile, startView: hostile, workLayout: hostile },
      });
      assert.doesNotMatch(html, /<img|<svg|" onload|" onerror/, `${hostile} ${isDesktop}`);
      const escaped = hostile.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
      assert.ok(html.includes(`<option value="${escaped}" selected>${escaped}</option>`));
      assert.ok(html.includes(`${escaped} (archived)`));
      if (!isDesktop) assert.ok(html.includes(`href="/account/${escaped}"`));
    }
  }
});

test("the notices switch stands under Updates and shows its setting", () => {
  for (const on of [true, false]) {
    const updates = cardOf(render({ settings: { ...SETTINGS, notifyAttention: on } }), "updates");
    assert.match(tagWithId(updates, "set-notify"),
      new RegExp(`class="switch${on ? " is-on" : ""}" role="switch" id="set-notify" aria-checked="${on}" data-action="toggle-notify">`));
    assert.match(updates, /<label for="set-notify">Notify me when my work needs attention<\/label>/);
  }
});
