import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { homeModel } from "../../model/summary.js";
import { renderArchiveFold, renderAttention, renderHome } from "../../views/home.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

// Local noon, so "yesterday" and calendar dates read the same in every time zone.
const NOW = new Date(2026, 11, 15, 12, 0, 0).toISOString();
const HOUR = 3600000;
const ago = (hours) => new Date(Date.parse(NOW) - hours * HOUR).toISOString();

let serial = 0;
const task = (boardId, extra = {}) => {
  serial += 1;
  return {
    itemId: `t${serial}`,
    boardId,
    kind: "task",
    parentId: null,
    categoryId: "c1",
    titleMarkdown: `Task ${serial}`,
    status: "todo",
    statusReason: "",
    updatedAt: ago(1),
    ...extra,
  };
};

const CONTEXT = { base: "/pellam/", now: NOW, iconSrc: (url) => url, archiveOpen: false, attentionAll: false, mode: "wide", headerSearch: true };

// One board with `n` blocked tasks, so Home's attention list has n entries.
function blockedHome(n) {
  const board = { boardId: "b1", title: "Launch", lastChangeAt: ago(1) };
  const items = Array.from({ length: n }, (_, at) => task("b1", { status: "blocked", statusReason: `Reason ${at}` }));
  return homeModel([board], new Map([["b1", items]]), { now: NOW });
}

describe("Home's attention card", () => {
  const cases = [
    { name: "wide shows four of five", entries: 5, mode: "wide", all: false, rows: 4, toggle: "Show 1 more" },
    { name: "docked shows three of five", entries: 5, mode: "docked", all: false, rows: 3, toggle: "Show 2 more" },
    { name: "all of them while asked", entries: 5, mode: "wide", all: true, rows: 5, toggle: "Show fewer" },
    { name: "four fit without a button", entries: 4, mode: "wide", all: false, rows: 4, toggle: null },
    { name: "three fit docked without a button", entries: 3, mode: "docked", all: false, rows: 3, toggle: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const html = renderAttention(blockedHome(c.entries).attention, { ...CONTEXT, mode: c.mode, attentionAll: c.all });
      assert.equal(count(html, { cls: "att-row" }), c.rows);
      const toggles = find(html, { cls: "att-toggle" });
      if (c.toggle === null) {
        assert.equal(toggles.length, 0);
      } else {
        assert.equal(toggles.length, 1);
        assert.equal(toggles[0].attrs.get("data-action"), "toggle-attention");
        assert.equal(toggles[0].attrs.get("aria-expanded"), String(c.all));
        assert.ok(text(html).endsWith(c.toggle), text(html));
      }
    });
  }

  it("with nothing to do says so", () => {
    const html = renderAttention([], CONTEXT);
    assert.ok(has(html, { tag: "section", cls: ["card", "attention"], attrs: { "aria-label": "Attention across all boards" } }));
    assert.equal(text(html), "Attention across all boards Nothing needs you.");
  });

  it("a row names the kind, the board, the actor and the detail with its first letter lowered", () => {
    const board = { boardId: "b1", title: "Launch", lastChangeAt: ago(1) };
    const items = [
      task("b1", { itemId: "a", titleMarkdown: "Ship", status: "blocked", statusReason: "Waiting on legal", updatedBy: { account: "ada" } }),
      task("b1", { itemId: "b", titleMarkdown: "Deploy", status: "failed", statusReason: "API down" }),
      task("b1", { itemId: "c", titleMarkdown: "Print", dueAt: ago(30), icon: { kind: "builtin", name: "printer" } }),
    ];
    const model = homeModel([board], new Map([["b1", items]]), { now: NOW });
    const html = renderAttention(model.attention, CONTEXT);
    const rows = find(html, { cls: "att-row" });
    assert.deepEqual(rows.map((row) => row.classes[1]), ["kind-blocked", "kind-failed", "kind-overdue"]);
    assert.deepEqual(rows.map((row) => row.attrs.get("data-item")), ["a", "b", "c"]);
    assert.equal(rows[0].attrs.get("href"), "/pellam/b/b1/t/a");
    assert.equal(rows[0].attrs.get("data-action"), "open-task");
    assert.match(text(html), /Blocked · Launch · ada Ship: waiting on legal/);
    assert.match(text(html), /Failed · Launch Deploy: API down/, "an acronym keeps its capitals");
    assert.match(text(html), /Overdue · Launch Print: due yesterday/);
    assert.equal(count(html, { cls: "ticon-plain" }), 2, "tasks without icons get the plain square");
    assert.ok(has(html, { cls: ["mark", "mark-overdue"] }));
  });
});

describe("Home's board rows", () => {
  it("follow the model's order with counts, progress and a bar", () => {
    const boards = [
      { boardId: "old", title: "Old", lastChangeAt: ago(30) },
      { boardId: "new", title: "New", lastChangeAt: ago(1) },
    ];
    const items = new Map([
      ["new", [task("new", { status: "inprogress", effectiveProgressPercent: 50 }), task("new", { status: "done", effectiveProgressPercent: 100 })]],
      ["old", []],
    ]);
    const html = renderHome(homeModel(boards, items, { now: NOW }), CONTEXT);
    const rows = find(html, { cls: "board-row" });
    assert.deepEqual(rows.map((row) => row.attrs.get("data-board")), ["new", "old"]);
    assert.equal(rows[0].attrs.get("data-action"), "open-board");
    assert.equal(rows[0].attrs.get("href"), "/pellam/b/new/work");
    assert.ok(has(html, { attrs: { role: "img", "aria-label": "75% complete" } }));
    const counts = find(html, { cls: "br-count" }).slice(0, 4);
    assert.deepEqual(counts.map((c) => c.classes.includes("is-zero")), [false, true, true, false]);
    assert.match(text(html), /New 75% · Updated 1h ago In progress 1 Blocked 0 Failed 0 Done 1/);
  });

  it("a stale board says Stale, with the countdown only when the server names an archive time", () => {
    const cases = [
      { archivesAt: ago(-48), expect: /Stale · Archives in 2 days/ },
      { archivesAt: undefined, expect: /Stale(?! ·)/ },
    ];
    for (const c of cases) {
      const board = { boardId: "s", title: "Sleepy", lastChangeAt: ago(24 * 5), archivesAt: c.archivesAt };
      const html = renderHome(homeModel([board], new Map(), { now: NOW }), CONTEXT);
      assert.ok(has(html, { cls: ["br-updated", "is-stale"] }));
      assert.match(text(html), c.expect);
    }
    const fresh = renderHome(homeModel([{ boardId: "f", title: "Fresh", lastChangeAt: ago(2) }], new Map(), { now: NOW }), CONTEXT);
    assert.ok(!has(fresh, { cls: "br-stale" }));
  });

  it("lists at most two urgent rows with their own wording", () => {
    const cases = [
      { item: { status: "paused", statusReason: "Holiday" }, words: "Pause: holiday" },
      { item: { status: "failed", statusReason: "" }, words: "Pause" },
      { item: { dueAt: ago(24 * 4) }, words: "Pause: due 4 days ago" },
      { item: { updatedAt: ago(24 * 10 + 20) }, words: "Pause: no update for 10 days" },
    ];
    for (const c of cases) {
      const board = { boardId: "u", title: "Urgent", lastChangeAt: ago(1) };
      const html = renderHome(homeModel([board], new Map([["u", [task("u", { titleMarkdown: "Pause", ...c.item })]]]), { now: NOW }), CONTEXT);
      const urgent = html.slice(html.indexOf('<ul class="br-urgent"'));
      assert.equal(text(urgent.slice(0, urgent.indexOf("</ul>"))), c.words);
    }
    const many = Array.from({ length: 4 }, () => task("u", { status: "failed" }));
    const html = renderHome(homeModel([{ boardId: "u", title: "U" }], new Map([["u", many]]), { now: NOW }), CONTEXT);
    assert.equal(count(html, { cls: "br-urg" }), 2);
  });

  it("with no active board offers a new one", () => {
    const html = renderHome(homeModel([], new Map(), { now: NOW }), CONTEXT);
    assert.match(text(html), /No boards yet A board holds categories, tasks and subtasks\. New board$/);
    assert.equal(count(html, { attrs: { "data-action": "new-board" } }), 2);
    assert.ok(!has(html, { cls: "fold" }));
  });
});

describe("Home's page head", () => {
  const cases = [
    { name: "wide", ctx: { mode: "wide" }, words: /^Your boards Sorted by last updated New board/, find: false, primary: true },
    { name: "docked on the desktop", ctx: { mode: "docked", headerSearch: false }, words: /^Home New board All active boards · Sorted by last updated/, find: true, primary: false },
    { name: "docked in a browser", ctx: { mode: "docked", headerSearch: true }, words: /^Home New board All active boards/, find: false, primary: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const html = renderHome(homeModel([], new Map(), { now: NOW }), { ...CONTEXT, ...c.ctx });
      assert.match(text(html), c.words);
      assert.equal(has(html, { attrs: { "data-action": "focus-search", "aria-label": "Find a board or task" } }), c.find);
      const [head] = find(html, { cls: "page-head" });
      assert.equal(head.classes.includes("page-head-docked"), c.ctx.mode === "docked");
      assert.equal(find(html, { attrs: { "data-action": "new-board" } })[0].classes.includes("btn-primary"), c.primary);
    });
  }
});

describe("the archived fold", () => {
  const archived = (extra) => ({ boardId: "a", title: "Gone", archivedAt: new Date(2026, 11, 3, 10, 0, 0).toISOString(), ...extra });
  const notes = [
    { name: "an older server says only when", board: archived({}), note: "Archived, 3 Dec" },
    { name: "archived by the server", board: archived({ archiveSource: "auto" }), note: "Archived automatically, 3 Dec" },
    { name: "archived by someone named", board: archived({ archiveSource: "manual", archivedByName: "Ada" }), note: "Archived by Ada, 3 Dec" },
    { name: "archived by someone unnamed", board: archived({ archiveSource: "manual", archivedByName: "" }), note: "Archived by a moderator, 3 Dec" },
  ];
  for (const c of notes) {
    it(c.name, () => {
      const html = renderArchiveFold([c.board], CONTEXT);
      assert.equal(text(html.slice(html.indexOf('<span class="fold-note"'))).replace(/ Restore$/, ""), c.note);
    });
  }

  it("counts the boards, opens on request and offers Restore to moderators only", () => {
    const boards = [archived({ boardId: "m", memberRole: "moderator" }), archived({ boardId: "r", memberRole: "member" })];
    const shut = renderArchiveFold(boards, CONTEXT);
    const [fold] = find(shut, { tag: "details" });
    assert.deepEqual(fold.classes, ["card", "fold"]);
    assert.equal(fold.attrs.get("data-fold"), "archive");
    assert.ok(!fold.attrs.has("open"));
    assert.match(text(shut), /^Archived boards \(2\)/);
    assert.deepEqual(find(shut, { attrs: { "data-action": "restore-board" } }).map((b) => b.attrs.get("data-board")), ["m"]);
    assert.ok(find(renderArchiveFold(boards, { ...CONTEXT, archiveOpen: true }), { tag: "details" })[0].attrs.has("open"));
    assert.equal(renderArchiveFold([], CONTEXT), "");
  });

  it("sits under the rows on Home, newest archive first", () => {
    const boards = [
      { boardId: "live", title: "Live", lastChangeAt: ago(1) },
      archived({ boardId: "older", archivedAt: "2026-11-01T10:00:00Z" }),
      archived({ boardId: "newer", archivedAt: "2026-12-01T10:00:00Z" }),
    ];
    const html = renderHome(homeModel(boards, new Map(), { now: NOW }), CONTEXT);
    assert.deepEqual(find(html, { cls: "fold-link" }).map((link) => link.attrs.get("data-board")), ["newer", "older"]);
    assert.ok(html.indexOf("board-row") < html.indexOf("data-fold"));
  });
});

describe("Home escapes every data text", () => {
  for (const nasty of NASTY) {
    it(`shows ${nasty} as text`, () => {
      const boards = [
        { boardId: nasty, title: nasty, lastChangeAt: ago(1), memberRole: "moderator" },
        { boardId: `${nasty}2`, title: nasty, archivedAt: ago(5), archiveSource: "manual", archivedByName: nasty, memberRole: "moderator" },
      ];
      const items = [task(nasty, {
        itemId: nasty,
        titleMarkdown: nasty,
        status: "blocked",
        statusReason: nasty,
        updatedBy: { account: nasty, override: nasty },
        icon: { kind: "image", url: nasty },
      })];
      const html = renderHome(homeModel(boards, new Map([[nasty, items]]), { now: NOW }), { ...CONTEXT, archiveOpen: true });
      assertInert(html, [nasty]);
    });
  }
});
