import { describe, it } from "node:test";
import assert from "node:assert/strict";

import {
  ATTENTION_LIMIT, ATTENTION_LIMIT_DOCKED, TAB_LABELS, attentionLimit, liveState, renderHeader, renderLive,
} from "../../views/frame.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

const NOW = "2026-12-15T12:00:00Z";
const CAPS = { people: true, report: true, keepActive: true };

const board = (extra = {}) => ({
  boardId: "b1",
  title: "Launch",
  memberRole: "moderator",
  lastChangeAt: "2026-12-15T11:00:00Z",
  ...extra,
});

const boardRouteOf = (extra = {}) => ({ level: "board", boardId: "b1", tab: "work", layout: null, category: null, taskId: null, ...extra });

// A wide header on a moderated board of a desktop window, with whatever a case changes.
function model(extra = {}) {
  return {
    route: boardRouteOf(),
    mode: "wide",
    board: board(),
    platform: { isDesktop: true },
    base: "/pellam/",
    query: "",
    menu: null,
    layout: "columns",
    caps: CAPS,
    hideClosed: false,
    hasCategories: true,
    connection: { kind: "online", text: "" },
    needsSignIn: false,
    account: { name: "ada", email: "ada@example.test", signedIn: true },
    moderator: true,
    taskPage: false,
    summaries: [],
    updatedAt: "2026-12-15T11:00:00Z",
    now: NOW,
    ...extra,
  };
}

const HOME = { level: "home" };
const SETTINGS = { level: "settings" };
const tabNames = (html) => find(html, { cls: "tab" }).map((tab) => tab.attrs.get("data-tab"));

describe("the live status", () => {
  const cases = [
    { name: "online reads Live", connection: { kind: "online", text: "ignored" }, signedOut: false, kind: "online", text: "Live" },
    { name: "an error keeps its own words", connection: { kind: "error", text: "Offline" }, signedOut: false, kind: "error", text: "Offline" },
    { name: "no kind is waiting", connection: { kind: "", text: "" }, signedOut: false, kind: "wait", text: "Connecting" },
    { name: "no connection at all is waiting", connection: null, signedOut: false, kind: "wait", text: "Connecting" },
    { name: "signed out wins over online", connection: { kind: "online", text: "" }, signedOut: true, kind: "error", text: "Signed out" },
  ];
  for (const c of cases) {
    it(c.name, () => {
      assert.deepEqual(liveState(c.connection, c.signedOut), { kind: c.kind, text: c.text });
      const html = renderLive(c.connection, c.signedOut);
      const [live] = find(html, { attrs: { id: "live" } });
      assert.equal(live.name, "span");
      assert.deepEqual(live.classes, ["live", `live-${c.kind}`]);
      assert.equal(live.attrs.get("role"), "status");
      assert.equal(live.attrs.get("title"), c.text);
      assert.ok(has(html, { tag: "i" }));
      assert.equal(text(find(html, { cls: "live-text" }).length ? html : ""), c.text);
    });
  }

  it("escapes a connection text", () => {
    assertInert(renderLive({ kind: "error", text: NASTY[0] }, false), [NASTY[0]]);
  });
});

describe("the constants", () => {
  it("names the tabs and the attention limits", () => {
    assert.deepEqual({ ...TAB_LABELS }, { work: "Work", team: "Team", reports: "Reports" });
    assert.equal(ATTENTION_LIMIT, 4);
    assert.equal(ATTENTION_LIMIT_DOCKED, 3);
    assert.equal(attentionLimit("wide"), 4);
    assert.equal(attentionLimit("docked"), 3);
  });
});

describe("the header's variants", () => {
  it("docked with a task open: only the caption row on the desktop, nothing in a browser", () => {
    const desktop = renderHeader(model({ mode: "docked", taskPage: true, route: boardRouteOf({ taskId: "t1" }) }));
    assert.deepEqual(find(desktop, { tag: "header" })[0].classes, ["hdr", "hdr-docked"]);
    assert.ok(has(desktop, { cls: "caption", attrs: { "data-kv-caption-host": true, "data-kv-caption-drag": true } }));
    assert.equal(text(desktop), "Pellam");
    assert.ok(has(desktop, { cls: "caption-undock", attrs: { "data-action": "undock", "aria-label": "Undock: return to the full window", title: "Undock" } }));
    assert.ok(!has(desktop, { cls: "hdr-row1" }));
    assert.ok(!has(desktop, { cls: "hdr-row2" }));
    const browser = renderHeader(model({ mode: "docked", taskPage: true, platform: { isDesktop: false } }));
    assert.equal(browser, "");
  });

  for (const route of [HOME, SETTINGS]) {
    it(`a docked browser on ${route.level}: the brand row with search and account buttons`, () => {
      const html = renderHeader(model({ mode: "docked", platform: { isDesktop: false }, route, board: null }));
      assert.ok(!has(html, { cls: "caption" }), "a browser has no caption row");
      assert.ok(has(html, { tag: "div", cls: ["hdr-row1", "hdr-row1-docked"] }));
      assert.ok(has(html, { cls: "brand", attrs: { "data-action": "go-home", "aria-label": "Pellam home" } }));
      assert.ok(has(html, { attrs: { "data-action": "focus-search", "aria-label": "Find work" } }));
      assert.ok(has(html, { cls: "avatar-btn" }));
      assert.ok(has(html, { cls: "search-host", attrs: { hidden: true } }));
      assert.ok(has(html, { tag: "label", cls: ["search", "search-docked"] }));
      assert.ok(!has(html, { attrs: { id: "live" } }));
    });
  }

  it("docked on the desktop's Home: the caption and the hidden search host only", () => {
    const html = renderHeader(model({ mode: "docked", route: HOME, board: null }));
    assert.ok(has(html, { cls: "caption" }));
    assert.ok(has(html, { cls: "search-host", attrs: { hidden: true } }));
    assert.ok(!has(html, { cls: "hdr-row1" }));
    assert.ok(!has(html, { cls: "avatar-btn" }));
  });

  it("docked on a board: compact row, the stamp on its own line, no account button or layout switch", () => {
    const html = renderHeader(model({ mode: "docked" }));
    assert.equal(find(html, { cls: "caption-title" }).length, 1);
    assert.match(html, /<span class="caption-title" data-kv-caption-drag>Pellam<\/span>/);
    assert.ok(has(html, { cls: ["hdr-row1", "hdr-row1-docked"] }));
    assert.ok(has(html, { cls: "allboards" }));
    assert.ok(has(html, { tag: "h1", cls: "board-name" }));
    assert.ok(has(html, { cls: "hide-closed", attrs: { "aria-label": "Hide completed", title: "Hide completed" } }));
    assert.ok(!has(html, { cls: "hc-label" }), "docked, Hide completed is an icon button");
    assert.ok(has(html, { attrs: { "data-action": "focus-search" } }));
    assert.ok(has(html, { attrs: { id: "live" } }));
    assert.ok(!has(html, { cls: "avatar-btn" }));
    assert.ok(!has(html, { cls: "brand" }), "the desktop's caption carries the mark");
    assert.ok(has(html, { cls: "hdr-row-updated" }));
    assert.ok(has(html, { cls: ["hdr-updated", "hdr-updated-docked"] }));
    assert.ok(has(html, { cls: "hdr-row2" }));
    assert.ok(!has(html, { cls: "seg" }));
    assert.equal(count(html, { cls: "hide-closed" }), 1, "the second row has no Hide completed of its own");
    assert.ok(html.indexOf("hdr-row-updated") < html.indexOf("hdr-row2"));
  });

  it("docked on a board in a browser leads with the small mark link", () => {
    const html = renderHeader(model({ mode: "docked", platform: { isDesktop: false } }));
    assert.ok(has(html, { tag: "a", cls: ["brand", "brand-mark"], attrs: { "data-action": "go-home" } }));
    assert.ok(!has(html, { cls: "caption" }));
  });

  it("docked Settings on the desktop is headed Settings", () => {
    const html = renderHeader(model({ mode: "docked", route: SETTINGS, board: null }));
    assert.match(text(html), /Settings/);
    assert.ok(!has(html, { cls: "hdr-row2" }));
    assert.ok(!has(html, { cls: "hide-closed" }));
  });

  it("wide on a moderated board: tabs, stamp, Hide completed, layout switch and board menu", () => {
    const html = renderHeader(model());
    assert.deepEqual(tabNames(html), ["work", "team", "reports"]);
    assert.ok(has(html, { tag: "nav", cls: "tabs", attrs: { role: "tablist", "aria-label": "Board sections" } }));
    assert.ok(has(html, { cls: "hdr-updated", attrs: { "data-updated": "2026-12-15T11:00:00.000Z" } }));
    assert.ok(has(html, { cls: "hide-closed", attrs: { "aria-pressed": "false" } }));
    assert.ok(has(html, { cls: "hc-label" }));
    assert.ok(has(html, { cls: "seg", attrs: { role: "group", "aria-label": "Layout" } }));
    assert.ok(has(html, { cls: "is-on", attrs: { "data-layout": "columns", "aria-pressed": "true" } }));
    assert.ok(has(html, { cls: ["more-wrap", "board-menu"] }));
    assert.ok(has(html, { cls: "avatar-btn", attrs: { "aria-label": "Account menu" } }));
    assert.ok(has(html, { cls: "caption" }), "the desktop keeps its caption in the wide mode too");
    assert.match(html, /caption-title" data-kv-caption-drag>EvrinPellam</);
  });

  it("wide on a board without moderator rights: only Work and no board menu", () => {
    const html = renderHeader(model({ moderator: false }));
    assert.deepEqual(tabNames(html), ["work"]);
    assert.ok(!has(html, { cls: "board-menu" }));
  });

  const tabCases = [
    { name: "no people routes hide Team", caps: { ...CAPS, people: false }, tabs: ["work", "reports"] },
    { name: "no report route hides Reports", caps: { ...CAPS, report: false }, tabs: ["work", "team"] },
    { name: "neither leaves Work", caps: { ...CAPS, people: false, report: false }, tabs: ["work"] },
  ];
  for (const c of tabCases) {
    it(c.name, () => assert.deepEqual(tabNames(renderHeader(model({ caps: c.caps }))), c.tabs));
  }

  it("tabs link to the board's route with the layout and category, and Work is active while a task is open", () => {
    const html = renderHeader(model({ route: boardRouteOf({ tab: "team", layout: "list", category: "c 1" }) }));
    const team = find(html, { attrs: { "data-tab": "team" } })[0];
    assert.equal(team.attrs.get("href"), "/pellam/b/b1/team?layout=list&category=c%201");
    assert.ok(team.classes.includes("is-active"));
    assert.equal(team.attrs.get("aria-selected"), "true");
    assert.ok(!has(html, { cls: "seg" }), "Team has no layout switch");

    const open = renderHeader(model({ taskPage: true, route: boardRouteOf({ taskId: "t9" }) }));
    assert.deepEqual(find(open, { cls: "is-active", attrs: { role: "tab" } }).map((t) => t.attrs.get("data-tab")), ["work"]);
    assert.ok(has(open, { cls: "seg" }), "a task open on Work keeps the layout switch");
  });

  it("a board with no categories has no Hide completed or layout switch, wide or docked", () => {
    for (const mode of ["wide", "docked"]) {
      const html = renderHeader(model({ mode, hasCategories: false }));
      assert.ok(!has(html, { cls: "hide-closed" }), mode);
      assert.ok(!has(html, { cls: "seg" }), mode);
    }
  });

  it("Hide completed on is pressed", () => {
    const html = renderHeader(model({ hideClosed: true }));
    assert.ok(has(html, { cls: ["hide-closed", "is-on"], attrs: { "aria-pressed": "true", "data-action": "toggle-hide-closed" } }));
  });

  it("the search box reads for the whole suite off a board and for work elsewhere", () => {
    const cases = [
      { route: HOME, board: null, mode: "wide", words: "Find a board or task" },
      { route: SETTINGS, board: null, mode: "wide", words: "Find a board or task" },
      { route: boardRouteOf(), board: board(), mode: "wide", words: "Find work" },
      { route: SETTINGS, board: null, mode: "docked", words: "Find work" },
    ];
    for (const c of cases) {
      const html = renderHeader(model(c));
      const [input] = find(html, { tag: "input", attrs: { id: "search" } });
      assert.equal(input.attrs.get("placeholder"), c.words, `${c.route.level} ${c.mode}`);
      assert.equal(input.attrs.get("aria-label"), c.words);
      assert.equal(input.attrs.get("type"), "search");
      assert.equal(input.attrs.get("autocomplete"), "off");
    }
  });

  it("the search box is a combobox over the results pop-up, expanded while the text is not blank", () => {
    const cases = [
      { name: "wide on a board, empty", extra: {}, expanded: "false" },
      { name: "wide with text", extra: { query: "roof" }, expanded: "true" },
      { name: "blanks show no pop-up", extra: { query: "   " }, expanded: "false" },
      { name: "docked host with text", extra: { mode: "docked", query: "roof" }, expanded: "true" },
      { name: "docked browser Home", extra: { mode: "docked", route: HOME, board: null, platform: { isDesktop: false } }, expanded: "false" },
    ];
    for (const c of cases) {
      const html = renderHeader(model(c.extra));
      const boxes = find(html, { tag: "input", attrs: { id: "search" } });
      assert.equal(boxes.length, 1, c.name);
      const [box] = boxes;
      assert.equal(box.attrs.get("role"), "combobox", c.name);
      assert.equal(box.attrs.get("aria-autocomplete"), "list", c.name);
      assert.equal(box.attrs.get("aria-controls"), "search-pop", c.name);
      assert.equal(box.attrs.get("aria-expanded"), c.expanded, c.name);
      assert.ok(!box.attrs.has("aria-activedescendant"), `${c.name}: no option is active in fresh markup`);
    }
  });

  it("the wide header off a board shows the crumb and no second row", () => {
    const html = renderHeader(model({ route: HOME, board: null }));
    assert.equal(find(html, { cls: "crumb" }).length, 1);
    assert.match(text(html), /Home/);
    assert.ok(!has(html, { cls: "hdr-row2" }));
    assert.ok(!has(html, { cls: "allboards" }));
  });

  it("the stamp turns stale and counts down to the archive", () => {
    const html = renderHeader(model({
      board: board({ lastChangeAt: "2026-12-10T12:00:00Z", archivesAt: "2026-12-17T12:00:00Z" }),
      updatedAt: "2026-12-10T12:00:00Z",
    }));
    const [stamp] = find(html, { cls: "hdr-updated" });
    assert.ok(stamp.classes.includes("is-stale"));
    assert.match(text(html), /Updated 5 days ago\. Archives in 2 days/);
    const none = renderHeader(model({ updatedAt: null }));
    assert.ok(!has(none, { cls: "hdr-updated" }), "no update time, no stamp");
  });
});

describe("the header's menus", () => {
  const boardItems = (html) => find(html, { cls: "menu-item" }).map((item) => item.attrs.get("data-action"));

  it("the board menu offers its actions in order", () => {
    const html = renderHeader(model({ menu: "board", board: board({ keepActive: true }) }));
    assert.ok(has(html, { cls: ["menu", "menu-board"], attrs: { "aria-label": "Board actions" } }));
    assert.deepEqual(boardItems(html), ["add-category", "rename-board", "toggle-keep-active", "archive-board"]);
    const [keep] = find(html, { attrs: { "data-action": "toggle-keep-active" } });
    assert.equal(keep.attrs.get("role"), "menuitemcheckbox");
    assert.equal(keep.attrs.get("aria-checked"), "true");
    assert.match(text(html), /Never archive this board automatically/);
  });

  const menuCases = [
    { name: "the Current board keeps its name", board: board({ title: " current " }), caps: CAPS, items: ["add-category", "toggle-keep-active", "archive-board"] },
    { name: "a server that cannot keep boards active", board: board(), caps: { ...CAPS, keepActive: false }, items: ["add-category", "rename-board", "archive-board"] },
    { name: "an archived board can only be restored", board: board({ archivedAt: "2026-12-01T00:00:00Z" }), caps: CAPS, items: ["restore-board"] },
  ];
  for (const c of menuCases) {
    it(c.name, () => assert.deepEqual(boardItems(renderHeader(model({ menu: "board", board: c.board, caps: c.caps }))), c.items));
  }

  it("the All boards menu lists the boards with the open one marked", () => {
    const summaries = [
      { board: board({ boardId: "b2", title: "Other" }), progress: 40, updatedAt: "2026-12-15T10:00:00Z" },
      { board: board(), progress: 62, updatedAt: "2026-12-15T11:00:00Z" },
    ];
    const html = renderHeader(model({ menu: "boards", summaries }));
    const [button] = find(html, { cls: "allboards" });
    assert.equal(button.attrs.get("aria-expanded"), "true");
    assert.equal(button.attrs.get("data-menu"), "boards");
    assert.ok(has(html, { cls: ["menu", "menu-boards"], attrs: { role: "menu", "aria-label": "Boards" } }));
    assert.ok(has(html, { cls: "menu-home", attrs: { role: "menuitem", "data-action": "go-home" } }));
    const links = find(html, { attrs: { "data-action": "open-board" } });
    assert.deepEqual(links.map((link) => link.attrs.get("data-board")), ["b2", "b1"]);
    assert.ok(!links[0].classes.includes("is-current"));
    assert.ok(links[1].classes.includes("is-current"));
    assert.equal(links[1].attrs.get("aria-current"), "true");
    // Items of a menu without the item role are not read out as its choices.
    assert.deepEqual(links.map((link) => link.attrs.get("role")), ["menuitem", "menuitem"], "board links are menu items");
    assert.equal(count(html, { attrs: { "data-icon": "check" } }), 1);
    assert.match(text(html), /Other Updated 2h ago 40%/);
  });

  it("the account menu names the account and offers Sign out", () => {
    const html = renderHeader(model({ menu: "account" }));
    assert.ok(has(html, { cls: ["menu", "menu-account"], attrs: { "aria-label": "Account" } }));
    assert.match(text(html), /ada ada@example\.test Settings Sign out/);
    assert.ok(has(html, { attrs: { "data-action": "open-settings", role: "menuitem" } }));
    assert.ok(has(html, { cls: "avatar", attrs: { style: "--s:34px" } }));
  });

  const nameless = [
    { platform: { isDesktop: true }, words: "Desktop account" },
    { platform: { isDesktop: false }, words: "EvrinOffice account" },
  ];
  for (const c of nameless) {
    it(`an account with no name shows the person icon and "${c.words}"`, () => {
      const html = renderHeader(model({ menu: "account", platform: c.platform, account: { name: "", email: "", signedIn: true } }));
      const button = html.slice(html.indexOf('class="avatar-btn"'));
      assert.match(button, /^[^]*?data-icon="user"/);
      assert.ok(!has(html, { cls: "avatar" }));
      assert.match(text(html), new RegExp(`${c.words} Settings Sign out`));
    });
  }

  it("signed out: the live status says so in red and the menu offers Sign in", () => {
    const html = renderHeader(model({ menu: "account", needsSignIn: true, account: null }));
    assert.ok(has(html, { attrs: { id: "live", class: "live live-error", title: "Signed out" } }));
    assert.ok(has(html, { attrs: { "data-action": "sign-in" } }));
    assert.ok(!has(html, { attrs: { "data-action": "sign-out" } }));
  });
});

describe("the header escapes every data text", () => {
  for (const nasty of NASTY) {
    it(`shows ${nasty} as text`, () => {
      const summaries = [{ board: board({ boardId: nasty, title: nasty }), progress: 10, updatedAt: NOW }];
      const shared = {
        board: board({ boardId: nasty, title: nasty }),
        route: boardRouteOf({ boardId: nasty, category: nasty, layout: "list" }),
        account: { name: nasty, email: nasty },
        query: nasty,
        connection: { kind: "error", text: nasty },
        summaries,
        base: "/pellam/",
      };
      for (const menu of ["boards", "account", "board"]) {
        const html = renderHeader(model({ ...shared, menu }));
        assertInert(html, [nasty]);
      }
      const docked = renderHeader(model({ ...shared, mode: "docked" }));
      assertInert(docked, [nasty]);
    });
  }
});

describe("the live status counts the edits waiting to be sent", () => {
  const cases = [
    [{ kind: "error", text: "Offline" }, false, 3, "Offline · 3 changes waiting"],
    [{ kind: "error", text: "Offline" }, false, 1, "Offline · 1 change waiting"],
    [{ kind: "online", text: "" }, false, 2, "Live · 2 changes waiting"],
    [{ kind: "error", text: "Offline" }, false, 0, "Offline"],
    // Nothing is sent for nobody: signed out says only that.
    [{ kind: "error", text: "Offline" }, true, 2, "Signed out"],
  ];
  for (const [connection, signedOut, waiting, shown] of cases) {
    it(shown, () => {
      const html = renderLive(connection, signedOut, waiting);
      assert.equal(text(html), shown);
      assert.equal(find(html, { attrs: { id: "live" } })[0].attrs.get("title"), shown);
    });
  }
});
