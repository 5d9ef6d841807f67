import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { initialState } from "../../../data/store.js";
import { boardRoute, HOME, SETTINGS } from "../../../data/router.js";
import { capabilities } from "../../../model/server.js";
import {
  archivedBanner, attentionKey, offlineLine, pageKey, pageMarkup, validExportBoard, headerModel, openedFor,
} from "../../../views/app/page-view.js";

const BOARD = { boardId: "b1", title: "Garden", memberRole: "moderator", lastChangeAt: "2026-12-01T10:00:00Z" };

function viewState() {
  return {
    query: "",
    archiveOpen: false,
    attentionOpen: new Set(),
    collapsedGroups: new Set(),
    openedByBoard: new Map(),
    team: { selected: null, collapsed: new Set(), query: "" },
    report: { weeks: 4 },
    exporting: { boardId: null, busy: false, message: "", error: false },
  };
}

// A drawing context over a store state; `change` edits the state first.
function context(change = {}, { route = HOME, platform = { isDesktop: false }, mode = "wide" } = {}) {
  const state = { ...initialState(), ...change, route };
  const settings = { get: (key) => ({ workLayout: "columns" })[key], all: () => ({ theme: "system" }) };
  return {
    state,
    route,
    view: viewState(),
    settings,
    viewPrefs: { hideClosed: () => false },
    people: { get: () => ({ status: "loading", people: [], events: [] }) },
    reports: { get: () => ({ status: "loading", report: null }) },
    serverSettings: { ensure: () => ({ status: "ready", autoArchiveBoards: true, error: "" }) },
    platform,
    caps: capabilities(state.boards, state.missing),
    base: "/pellam/",
    now: Date.parse("2026-12-15T10:00:00Z"),
    iconSrc: (url) => url,
    mode,
    taskPage: () => "",
  };
}

describe("what the page shows first", () => {
  const cases = [
    ["signed out, a browser links to the account's sign-in address",
      { needsSignIn: true, account: { signInUrl: "/login/?next=%2Fpellam%2Fx" } }, {},
      [/Sign in to Pellam/, /href="\/login\/\?next=%2Fpellam%2Fx"/], [/data-action="sign-in"/]],
    ["signed out with no address, a browser links to the site's sign-in",
      { needsSignIn: true }, {}, [/href="\/login\/\?next=%2Fpellam%2F"/], []],
    ["signed out on the desktop, a button signs in",
      { needsSignIn: true, boards: [BOARD], ready: true }, { platform: { isDesktop: true } },
      [/<button[^>]*data-action="sign-in"[^>]*>Sign in with EvrinOffice/], [/Garden/]],
    ["before the first read", {}, {}, [/Loading your boards/], [/Waiting for a connection/]],
    ["before the first read, offline", { offline: true }, {}, [/Waiting for a connection/], [/data-offline/]],
    ["Settings is drawn while the first read is out", {}, { route: SETTINGS }, [/about-body/], [/Loading your boards/]],
    ["offline with data, the line sits above the page",
      { offline: true, ready: true, boards: [BOARD], refreshedAt: new Date(2026, 11, 14, 17, 5).toISOString() }, {},
      [/data-offline[^>]*>You are offline\. Showing what Pellam last loaded on \w+ 14 Dec 2026, 17:05\./], []],
    ["an unknown board once boards are known",
      { ready: true, boards: [BOARD] }, { route: boardRoute("gone") },
      [/Board not found/, /It may have been removed, or you may not be a member\./], []],
    ["a stale board gets its line",
      { ready: true, boards: [BOARD], staleBoards: new Set(["b1"]) }, { route: boardRoute("b1") },
      [/data-stale-board/], [/data-offline/]],
    ["a member is told Team is for moderators, without asking the server",
      { ready: true, boards: [{ ...BOARD, memberRole: "member" }] }, { route: boardRoute("b1", { tab: "team" }) },
      [/Team is for the moderators of this board\./], []],
  ];
  for (const [what, change, options, present, absent] of cases) {
    it(what, () => {
      const markup = pageMarkup(context(change, options));
      for (const pattern of present) assert.match(markup, pattern);
      for (const pattern of absent) assert.doesNotMatch(markup, pattern);
    });
  }

  it("escapes a board's title wherever the controller writes it", () => {
    const hostile = { ...BOARD, title: "<img src=x onerror=alert(1)>", archivedAt: "2026-12-01T00:00:00Z",
      archiveSource: "manual", archivedByName: "<b>Eve</b>" };
    const markup = archivedBanner(hostile, true);
    assert.doesNotMatch(markup, /<b>Eve/);
    assert.match(markup, /&lt;b&gt;Eve&lt;\/b&gt;/);
  });
});

describe("archivedBanner", () => {
  const cases = [
    ["an older server names nobody", { }, "This board was archived. It is read only"],
    ["archived automatically", { archiveSource: "auto" }, "This board was archived automatically. It is"],
    ["archived by a named moderator", { archiveSource: "manual", archivedByName: "Ada" }, "This board was archived by Ada. It is"],
    ["archived by someone unnamed", { archiveSource: "manual" }, "This board was archived by a moderator. It is"],
  ];
  for (const [what, fields, text] of cases) {
    it(what, () => assert.ok(archivedBanner({ ...BOARD, archivedAt: "x", ...fields }, false).includes(text)));
  }

  it("offers Restore to a moderator only", () => {
    assert.match(archivedBanner(BOARD, true), /data-action="restore-board" data-board="b1">Restore board</);
    assert.doesNotMatch(archivedBanner(BOARD, false), /restore-board/);
  });
});

describe("offlineLine", () => {
  it("leaves the time out when nothing was ever refreshed", () => {
    assert.match(offlineLine(""), /Showing what Pellam last loaded\. Edits to tasks are kept on this computer and sent when the connection is back; other changes need the connection\./);
  });
});

describe("pageKey", () => {
  const cases = [
    [HOME, "wide", "home::"],
    [SETTINGS, "wide", "settings::"],
    [boardRoute("b1", { tab: "team" }), "wide", "board:b1:team"],
    [boardRoute("b1", { taskId: "t9" }), "wide", "board:b1:work"],
    [boardRoute("b1", { taskId: "t9" }), "docked", "board:b1:work:t9"],
  ];
  for (const [route, mode, key] of cases) {
    it(`${key}`, () => assert.equal(pageKey(route, mode), key));
  }
});

describe("validExportBoard", () => {
  const boards = [{ boardId: "a" }, { boardId: "b" }];
  const cases = [
    ["keeps a chosen board that still exists", "b", HOME, "b"],
    ["falls back to the open board", "gone", boardRoute("b"), "b"],
    ["else to the first board", "gone", HOME, "a"],
    ["else to the first board when the open one is unknown", null, boardRoute("zz"), "a"],
  ];
  for (const [what, chosen, route, expected] of cases) {
    it(what, () => assert.equal(validExportBoard(chosen, boards, route), expected));
  }
  it("gives none without boards", () => assert.equal(validExportBoard("a", [], HOME), null));
});

describe("headerModel", () => {
  it("works out Home's summaries only while the All boards menu is open", () => {
    const closed = headerModel(context({ ready: true, boards: [BOARD] }, { route: boardRoute("b1") }));
    assert.deepEqual(closed.summaries, []);
    const ctx = context({ ready: true, boards: [BOARD] }, { route: boardRoute("b1") });
    ctx.state.ui = { ...ctx.state.ui, menu: "boards" };
    const open = headerModel(ctx);
    assert.equal(open.summaries.length, 1);
    assert.equal(open.moderator, true);
    assert.equal(open.board.boardId, "b1");
  });
});

describe("openedFor", () => {
  const categories = [{ categoryId: "c1" }, { categoryId: "c2" }];
  it("opens the route's category, else the first, the first time a board is asked for", () => {
    const view = viewState();
    assert.deepEqual([...openedFor(view, "b1", boardRoute("b1", { category: "c2" }), categories)], ["c2"]);
    assert.deepEqual([...openedFor(view, "b2", boardRoute("b2"), categories)], ["c1"]);
    assert.deepEqual([...openedFor(view, "b3", boardRoute("b3"), [])], []);
  });
  it("keeps the set the person changed", () => {
    const view = viewState();
    openedFor(view, "b1", boardRoute("b1"), categories).add("c2");
    assert.deepEqual([...openedFor(view, "b1", boardRoute("b1", { category: "c1" }), categories)], ["c1", "c2"]);
  });
});

describe("expanding a page's attention list", () => {
  const blocked = (n) => ({
    itemId: `t${n}`, boardId: "b1", kind: "task", parentId: null, categoryId: "c1", titleMarkdown: `Task ${n}`,
    status: "blocked", statusReason: "", updatedAt: "2026-12-14T10:00:00Z", creator: { account: "ada" },
  });
  const data = {
    ready: true,
    boards: [BOARD],
    categories: [{ categoryId: "c1", boardId: "b1", name: "Work" }],
    itemsByBoard: new Map([["b1", [1, 2, 3, 4, 5, 6].map(blocked)]]),
    loadedBoards: new Set(["b1"]),
  };
  const expanded = (markup) => /data-action="toggle-attention"[^>]*aria-expanded="true"/.test(markup);
  const drawn = (route, open) => {
    const c = context(data, { route });
    for (const key of open) c.view.attentionOpen.add(key);
    return pageMarkup(c);
  };

  it("is a choice of that page alone: Home's leaves the boards' strips folded and back", () => {
    const home = attentionKey(HOME);
    const board = attentionKey(boardRoute("b1"));
    assert.notEqual(home, board);
    assert.equal(attentionKey(boardRoute("b1", { tab: "team" })), board, "a board's tabs share its choice");
    assert.ok(expanded(drawn(HOME, [home])), "Home expanded");
    assert.ok(!expanded(drawn(boardRoute("b1"), [home])), "the board stays folded when Home is expanded");
    assert.ok(expanded(drawn(boardRoute("b1"), [board])), "the board expanded");
    assert.ok(!expanded(drawn(HOME, [board])), "Home stays folded when a board is expanded");
  });
});

describe("edits that could not be sent", () => {
  const pending = [
    { itemId: "t1", title: "Venue <contract>", state: "refused", reason: "The task has been deleted." },
    { itemId: "t2", title: "Waiting", state: "waiting", reason: "" },
    { itemId: "t3", title: "Conflict", state: "conflict", reason: "" },
  ];

  it("a refused one sits above every page with its reason, its text to copy and a way to let it go", () => {
    for (const route of [HOME, boardRoute("b1")]) {
      const c = { ...context({ ready: true, boards: [BOARD], pending }, { route }), unsentText: (id) => `Title: typed for ${id} </textarea>` };
      const markup = pageMarkup(c);
      const panels = markup.match(/<section class="banner banner-warn unsent"[\s\S]*?<\/section>/g) || [];
      assert.equal(panels.length, 1, "only the refused edit gets a panel");
      const [panel] = panels;
      assert.match(panel, /<b>\u201cVenue &lt;contract&gt;\u201d was not saved\.<\/b> The task has been deleted\. Your text is below so that you can copy it\./);
      assert.match(panel, /<textarea id="unsent-t1" class="unsent-text" readonly rows="3">Title: typed for t1 &lt;\/textarea&gt;<\/textarea>/);
      assert.match(panel, /<label class="sr-only" for="unsent-t1">/);
      assert.match(panel, /data-action="dismiss-unsent" data-item="t1"/);
    }
  });

  it("the header model counts only the edits that wait to be sent", () => {
    assert.equal(headerModel(context({ ready: true, boards: [BOARD], pending })).waiting, 1);
  });
});
