import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { workModel } from "../../model/work.js";
import {
  DOCKED_ATTENTION_LIMIT, countText, renderBoardAttention, renderCard, renderWork,
} from "../../views/board-work.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

// Local noon, so "yesterday" and calendar dates read the same in every time zone.
const NOW = new Date(2026, 11, 15, 12, 0, 0).toISOString();
const HOUR = 3600000;
const ago = (hours) => new Date(Date.parse(NOW) - hours * HOUR).toISOString();

const cat = (categoryId, name = categoryId) => ({ categoryId, boardId: "b1", name });
const item = (itemId, extra = {}) => ({
  itemId,
  boardId: "b1",
  kind: "task",
  parentId: null,
  categoryId: "c1",
  titleMarkdown: `Task ${itemId}`,
  status: "todo",
  statusReason: "",
  updatedAt: ago(2),
  creator: { account: "ada" },
  ...extra,
});

const CONTEXT = {
  base: "/pellam/",
  now: NOW,
  iconSrc: (url) => url,
  mode: "wide",
  layout: "columns",
  layoutParam: null,
  category: null,
  selectedId: null,
  readOnly: false,
  renameCategory: true,
  reorder: true,
  deleteCategory: true,
  canMoveTask: () => true,
  menu: null,
  collapsed: new Set(),
  opened: new Set(),
  attentionAll: false,
};

const READ_ONLY = { readOnly: true, renameCategory: false, reorder: false, deleteCategory: false, canMoveTask: undefined };

function draw(categories, items, context = {}, { showCompleted = true } = {}) {
  const model = workModel(categories, items, { now: NOW, showCompleted });
  return renderWork(model, { ...CONTEXT, ...context });
}

const THREE = [cat("c1", "Design"), cat("c2", "Build"), cat("c3", "Ship")];
const SOME_WORK = [item("a", { categoryId: "c1" }), item("b", { categoryId: "c2" }), item("c", { categoryId: "c3" })];
const LAYOUTS = [
  { name: "Columns", context: { layout: "columns" }, vertical: false },
  { name: "List", context: { layout: "list" }, vertical: true },
  { name: "the accordion", context: { mode: "docked", opened: new Set(["c1", "c2", "c3"]) }, vertical: true },
];

describe("the count text", () => {
  const cases = [
    { group: { taskCount: 1, hiddenCount: 0 }, text: "1 task" },
    { group: { taskCount: 3, hiddenCount: 0 }, text: "3 tasks" },
    { group: { taskCount: 0, hiddenCount: 2 }, text: "0 tasks · 2 closed hidden" },
  ];
  for (const c of cases) it(c.text, () => assert.equal(countText(c.group), c.text));
});

describe("a board with no categories", () => {
  it("shows its attention and the card that offers a first category", () => {
    const html = draw([], [item("x", { status: "blocked", categoryId: null })]);
    assert.match(text(html), /^1 item needs attention .* No categories yet A category groups tasks, such as one product or one stage\. Add category$/);
    assert.ok(has(html, { cls: "btn-primary", attrs: { "data-action": "add-category" } }));
    assert.ok(!has(html, { cls: "switcher" }));
    assert.ok(!has(html, { cls: "columns" }));
  });

  it("read-only, the card has no button", () => {
    const html = draw([], [], READ_ONLY);
    assert.match(text(html), /No categories yet/);
    assert.ok(!has(html, { attrs: { "data-action": "add-category" } }));
  });
});

describe("Columns", () => {
  it("draws the switcher and one column per category, the route's category picked", () => {
    const html = draw(THREE, SOME_WORK, { category: "c2" });
    assert.ok(has(html, { cls: ["work", "work-columns"] }));
    const chips = find(html, { cls: "chip", attrs: { "data-action": "pick-category" } });
    assert.deepEqual(chips.map((chip) => [chip.attrs.get("data-category"), chip.classes.includes("is-active"), chip.attrs.get("aria-pressed")]),
      [["c1", false, "false"], ["c2", true, "true"], ["c3", false, "false"]]);
    assert.ok(has(html, { cls: ["chip", "chip-add"], attrs: { "data-action": "add-category" } }));
    const cols = find(html, { tag: "section", cls: "wcol" });
    assert.deepEqual(cols.map((col) => col.attrs.get("id")), ["col-c1", "col-c2", "col-c3"]);
    assert.deepEqual(cols.map((col) => col.classes.includes("is-picked")), [false, true, false]);
    assert.equal(cols[0].attrs.get("aria-label"), "Design");
    assert.ok(has(html, { cls: "columns", attrs: { "data-keep-scroll": "columns", tabindex: "-1" } }));
    assert.ok(has(html, { cls: "wcol-body", attrs: { "data-keep-scroll": "col-c2" } }));
    assert.equal(count(html, { cls: "wadd", attrs: { "data-action": "add-task" } }), 3);
    assert.ok(!has(html, { cls: "add-category" }), "Columns has its own add chip");
  });

  it("picks the first category when the route names none or an unknown one", () => {
    for (const category of [null, "gone"]) {
      const html = draw(THREE, SOME_WORK, { category });
      assert.deepEqual(find(html, { cls: "is-picked" }).map((col) => col.attrs.get("data-category")), ["c1"]);
    }
  });

  it("a card carries its title, progress, status, bar, creator and updated time", () => {
    const html = draw([cat("c1")], [item("a", {
      titleMarkdown: "Write copy",
      status: "inprogress",
      effectiveProgressPercent: 40,
      evrinListLinked: true,
      icon: { kind: "builtin", name: "star" },
      updatedAt: ago(3),
    })], { selectedId: "a", layoutParam: "columns", category: "c1" });
    const [card] = find(html, { tag: "article", cls: "wcard" });
    assert.ok(card.classes.includes("is-selected"));
    assert.ok(card.classes.includes("has-icon"));
    assert.equal(card.attrs.get("data-action"), "open-task");
    assert.equal(card.attrs.get("data-status"), "inprogress");
    assert.equal(find(html, { cls: "wc-title" })[0].attrs.get("href"), "/pellam/b/b1/t/a?layout=columns&category=c1");
    assert.ok(has(html, { cls: ["wbar", "tone-blue"], attrs: { role: "img", "aria-label": "40% complete" } }));
    assert.ok(has(html, { cls: "wr-link", attrs: { title: "Linked to EvrinList" } }));
    assert.match(text(html), /Write copy 40% In progress .*ada · Updated 3h ago EvrinList/);
  });

  it("a card's bar says when no percentage is set", () => {
    const html = draw([cat("c1")], [item("a", { effectiveProgressPercent: null, percentComplete: 80 })]);
    assert.ok(has(html, { cls: "wbar", attrs: { "aria-label": "No percentage set" } }));
  });

  const reasonCases = [
    { status: "blocked", reason: "Waiting on legal", shows: true },
    { status: "paused", reason: "  ", shows: false },
    { status: "inprogress", reason: "Half way", shows: false },
  ];
  for (const c of reasonCases) {
    it(`a ${c.status} card ${c.shows ? "shows" : "hides"} the reason "${c.reason}"`, () => {
      const html = draw([cat("c1")], [item("a", { status: c.status, statusReason: c.reason })]);
      assert.equal(has(html, { cls: "wc-reason" }), c.shows);
    });
  }

  it("an overdue card says when it was due; a finished one does not", () => {
    const late = draw([cat("c1")], [item("a", { dueAt: ago(30) })]);
    assert.match(text(late), /Due yesterday/);
    assert.ok(has(late, { cls: ["mark", "mark-overdue"] }));
    const done = draw([cat("c1")], [item("a", { dueAt: ago(30), status: "done" })]);
    assert.doesNotMatch(text(done), /Due /);
  });

  it("subtasks hang under the card depth first, notes as plain rows", () => {
    const items = [
      item("p"),
      item("s1", { parentId: "p", status: "paused", statusReason: "Holiday" }),
      item("s2", { parentId: "s1", titleMarkdown: "Deep" }),
      item("n", { parentId: "p", kind: "note", titleMarkdown: "A note" }),
    ];
    const html = renderCard(workModel([cat("c1")], items, { now: NOW }).groups[0].roots[0], CONTEXT);
    assert.equal(count(html, { tag: "ul", cls: "wchildren" }), 2);
    assert.equal(count(html, { tag: "li", cls: "wnode" }), 3);
    assert.deepEqual(find(html, { cls: "wrow" }).map((row) => row.classes[1]), ["wrow-note", "wrow-child", "wrow-child"]);
    assert.match(text(html), /A note Task s1 .*Holiday Deep/);
    assert.equal((html.match(/<ul/g) || []).length, (html.match(/<\/ul>/g) || []).length, "lists are closed");
    assert.equal((html.match(/<li/g) || []).length, (html.match(/<\/li>/g) || []).length, "list items are closed");
  });

  it("a top-level note is a plain row, not a card", () => {
    const html = draw([cat("c1")], [item("n", { kind: "note", titleMarkdown: "Read me" })]);
    assert.ok(!has(html, { cls: "wcard" }));
    assert.ok(has(html, { cls: "wrow-note" }));
    assert.match(text(html), /0 tasks/);
  });

  it("a very deep chain of subtasks draws without running out of stack", () => {
    const items = [item("d0")];
    for (let at = 1; at < 10000; at += 1) items.push(item(`d${at}`, { parentId: `d${at - 1}` }));
    const html = draw([cat("c1")], items);
    assert.equal(count(html, { tag: "li", cls: "wnode" }), 9999);
  });
});

describe("Hide completed", () => {
  it("a category whose work is all finished says Nothing open and counts what is hidden", () => {
    const items = [item("a", { status: "done" }), item("b", { status: "cancelled" }), item("c", { status: "done", parentId: "a" })];
    for (const layout of ["columns", "list"]) {
      const html = draw([cat("c1")], items, { layout }, { showCompleted: false });
      assert.match(text(html), /Nothing open/, layout);
      assert.match(text(html), /0 tasks · 3 closed hidden/, layout);
    }
  });

  it("an empty category says No tasks yet", () => {
    assert.match(text(draw([cat("c1")], [], {}, { showCompleted: false })), /No tasks yet/);
  });

  it("List shows the count in the group head only while something is hidden", () => {
    const items = [item("a"), item("b", { status: "done" })];
    assert.ok(has(draw([cat("c1")], items, { layout: "list" }, { showCompleted: false }), { cls: "lg-hidden" }));
    assert.ok(!has(draw([cat("c1")], items, { layout: "list" }, { showCompleted: true }), { cls: "lg-hidden" }));
  });

  it("a parent's Updated counts a hidden subtask's latest change, on cards and List rows", () => {
    const items = [
      item("p", { updatedAt: ago(8 * 24) }),
      item("shut", { parentId: "p", status: "done", updatedAt: ago(1) }),
    ];
    for (const layout of ["columns", "list"]) {
      for (const showCompleted of [true, false]) {
        const html = text(draw([cat("c1")], items, { layout }, { showCompleted }));
        const where = `${layout}, closed work ${showCompleted ? "shown" : "hidden"}`;
        // Cards say "Updated 1h ago"; List rows have an Updated column of their own.
        assert.match(html, /Task p .*?1h ago/, where);
        assert.doesNotMatch(html, /8 days ago/, where);
      }
    }
  });

  it("a finished parent with an open subtask stays, with only that subtask", () => {
    const items = [item("p", { status: "done" }), item("open", { parentId: "p" }), item("shut", { parentId: "p", status: "done" })];
    const html = draw([cat("c1")], items, {}, { showCompleted: false });
    assert.deepEqual(find(html, { attrs: { "data-action": "open-task" } }).map((row) => row.attrs.get("data-item")), ["p", "open"]);
  });
});

describe("the category menu", () => {
  const menuItems = (html) => find(html, { cls: "menu-item" }).map((entry) =>
    `${entry.attrs.get("data-action")}${entry.attrs.has("disabled") ? ":off" : ""}`);

  it("one category that holds work offers only Rename", () => {
    const html = draw([cat("c1")], [item("a")], { menu: "cat:c1" });
    assert.deepEqual(menuItems(html), ["rename-category"]);
    assert.ok(!has(html, { cls: "menu-sep" }));
  });

  it("one empty category offers Rename and Delete", () => {
    const html = draw([cat("c1")], [], { menu: "cat:c1" });
    assert.deepEqual(menuItems(html), ["rename-category", "delete-category"]);
    assert.equal(count(html, { cls: "menu-sep" }), 1);
    assert.ok(has(html, { cls: ["menu-item", "menu-danger"] }));
  });

  it("a read-only board has no menu at all", () => {
    assert.ok(!has(draw(THREE, SOME_WORK, READ_ONLY), { cls: "cat-more" }));
  });

  it("with nothing allowed there is no button", () => {
    assert.ok(!has(draw(THREE, SOME_WORK, { renameCategory: false, reorder: false, deleteCategory: false }), { cls: "cat-more" }));
  });

  for (const layout of LAYOUTS) {
    it(`in ${layout.name} the Move items are disabled at the ends and worded for the layout`, () => {
      const [earlier, later] = layout.vertical ? ["Move up", "Move down"] : ["Move left", "Move right"];
      const expected = {
        c1: ["rename-category", "move-category:off", "move-category", "delete-category"],
        c2: ["rename-category", "move-category", "move-category", "delete-category"],
        c3: ["rename-category", "move-category", "move-category:off", "delete-category"],
      };
      for (const id of ["c1", "c2", "c3"]) {
        const html = draw(THREE, SOME_WORK, { ...layout.context, menu: `cat:${id}` });
        assert.deepEqual(menuItems(html), expected[id], id);
        assert.equal(count(html, { cls: "menu-sep" }), 2);
        const moves = find(html, { attrs: { "data-action": "move-category" } });
        assert.deepEqual(moves.map((m) => [m.attrs.get("data-category"), m.attrs.get("data-to")]), [[id, "earlier"], [id, "later"]]);
        const menuText = text(html.slice(html.indexOf('<div class="menu menu-cat"')));
        assert.ok(menuText.startsWith(`Rename… ${earlier} ${later} Delete category…`), menuText);
      }
    });
  }

  it("its button names the category and says whether it is open", () => {
    const html = draw(THREE, SOME_WORK, { menu: "cat:c2" });
    const buttons = find(html, { cls: "cat-more" });
    assert.deepEqual(buttons.map((b) => b.attrs.get("aria-expanded")), ["false", "true", "false"]);
    assert.equal(buttons[1].attrs.get("aria-label"), "Build actions");
    assert.equal(buttons[1].attrs.get("data-menu"), "cat:c2");
    assert.ok(has(html, { cls: ["menu", "menu-cat"], attrs: { "aria-label": "Build" } }));
  });
});

describe("List", () => {
  it("has a header row and one folding group per category", () => {
    const html = draw(THREE, SOME_WORK, { layout: "list", collapsed: new Set(["c2"]) });
    assert.ok(has(html, { cls: "list", attrs: { role: "table", "aria-label": "Work" } }));
    assert.equal(count(html, { attrs: { role: "columnheader" } }), 6);
    assert.equal(text(html.slice(html.indexOf('<div class="lhead"'), html.indexOf("<section"))), "Work Status Progress Updated Created by");
    const toggles = find(html, { cls: "lg-toggle" });
    assert.deepEqual(toggles.map((t) => t.attrs.get("aria-expanded")), ["true", "false", "true"]);
    assert.deepEqual(find(html, { cls: "lrow" }).map((row) => row.attrs.get("data-item")), ["a", "c"], "a folded group hides its rows");
    assert.equal(count(html, { cls: "lgroup-foot" }), 2, "and its add button");
    assert.ok(has(html, { cls: "add-category", attrs: { "data-action": "add-category" } }));
  });

  it("is a table whose groups are row groups and whose every line is a row", () => {
    // A table holding headings and buttons outside rows is not read as a table at all.
    const html = draw(THREE, SOME_WORK, { layout: "list" });
    assert.equal(count(html, { cls: "lgroup", attrs: { role: "rowgroup" } }), 3);
    assert.equal(count(html, { cls: "lgroup-head", attrs: { role: "row" } }), 3);
    assert.equal(count(html, { cls: "lgroup-foot", attrs: { role: "row" } }), 3);
    assert.equal(count(html, { cls: "lg-cell", attrs: { role: "cell" } }), 6, "one cell in each head and foot");
    const empty = draw([cat("c1")], [], { layout: "list" });
    assert.equal(count(empty, { cls: "lg-line", attrs: { role: "row" } }), 1, "the empty line is a row too");
    assert.ok(has(empty, { cls: "wempty" }));
  });

  it("indents by depth, capped at level four", () => {
    const items = [item("d0")];
    for (let at = 1; at <= 6; at += 1) items.push(item(`d${at}`, { parentId: `d${at - 1}` }));
    const html = draw([cat("c1")], items, { layout: "list" });
    const rows = find(html, { cls: "lrow" });
    assert.deepEqual(rows.map((row) => row.classes[1]), ["depth-0", "depth-1", "depth-2", "depth-3", "depth-4", "depth-4", "depth-4"]);
    assert.deepEqual(rows.map((row) => row.classes.includes("is-child")), [false, true, true, true, true, true, true]);
  });

  it("a subtask's Status cell shows only a reason status", () => {
    const items = [
      item("p", { icon: { kind: "builtin", name: "rocket" } }),
      item("busy", { parentId: "p", status: "inprogress" }),
      item("wait", { parentId: "p", status: "paused", statusReason: "Holiday" }),
      item("n", { parentId: "p", kind: "note" }),
    ];
    const html = draw([cat("c1")], items, { layout: "list" });
    const cells = (id) => {
      const start = html.indexOf(`data-item="${id}"`);
      const row = html.slice(start, html.indexOf('<div class="lc lc-chev"', start));
      const status = row.slice(row.indexOf('class="lc lc-status"'), row.indexOf('class="lc lc-progress"'));
      return { status, row };
    };
    assert.ok(cells("p").status.includes('data-status="todo"'), "a top-level task always shows its status");
    assert.ok(!cells("busy").status.includes("data-status"), "in progress below the top: empty");
    assert.ok(cells("wait").status.includes("pill tint-amber"));
    assert.match(text(`<x ${cells("wait").status}`), /Paused Holiday/);
    assert.ok(!cells("n").status.includes("data-status"), "a note has no status");
    assert.doesNotMatch(text(`<x ${cells("n").row.slice(cells("n").row.indexOf('class="lc lc-creator"'))}`), /ada/);
    assert.equal(count(html, { cls: "wbar" }), 1, "only the top-level row has a bar");
  });
});

describe("the accordion", () => {
  it("is drawn whenever the mode is docked, with open sections showing their work", () => {
    const html = draw(THREE, SOME_WORK, { mode: "docked", layout: "list", opened: new Set(["c2"]) });
    assert.ok(!has(html, { cls: "list" }));
    const heads = find(html, { cls: "acc-head" });
    assert.deepEqual(heads.map((h) => [h.attrs.get("data-category"), h.attrs.get("aria-expanded")]), [["c1", "false"], ["c2", "true"], ["c3", "false"]]);
    assert.ok(heads.every((h) => h.classes.includes("has-menu")));
    assert.deepEqual(find(html, { tag: "section", cls: "acc" }).map((s) => s.classes.includes("is-open")), [false, true, false]);
    assert.deepEqual(find(html, { cls: "wcard" }).map((c) => c.attrs.get("data-item")), ["b"]);
    assert.ok(has(html, { cls: ["wadd", "wadd-dashed"], attrs: { "data-category": "c2" } }));
    assert.match(text(html), /Design 1 task/);
  });

  it("carries no category drag attributes", () => {
    const html = draw(THREE, SOME_WORK, { mode: "docked", opened: new Set(["c1"]), canMoveTask: undefined });
    assert.ok(!/data-drag-category|data-drop-category|draggable/.test(html));
  });
});

describe("dragging", () => {
  it("reordering adds category drag and drop attributes on the right axes", () => {
    const columns = draw(THREE, SOME_WORK);
    assert.equal(count(columns, { cls: "wcol-head", attrs: { draggable: "true", "data-drag-category": true } }), 3);
    assert.equal(count(columns, { cls: "chip", attrs: { "data-drag-category": true, "data-axis": "x" } }), 3);
    assert.equal(count(columns, { cls: "wcol", attrs: { "data-drop-category": true, "data-axis": "x" } }), 3);
    const list = draw(THREE, SOME_WORK, { layout: "list" });
    assert.equal(count(list, { cls: "lgroup-head", attrs: { draggable: "true" } }), 3);
    assert.equal(count(list, { cls: "lgroup", attrs: { "data-drop-category": true, "data-axis": "y" } }), 3);
    const fixed = draw(THREE, SOME_WORK, { reorder: false });
    assert.ok(!/data-drag-category|data-drop-category/.test(fixed));
  });

  it("only the tasks the test allows can be dragged, and only top-level List rows", () => {
    const items = [item("yes"), item("no"), item("child", { parentId: "yes" }), item("n", { kind: "note" })];
    const allow = (candidate) => candidate.itemId !== "no";
    for (const layout of ["columns", "list"]) {
      const html = draw([cat("c1")], items, { layout, canMoveTask: allow });
      assert.deepEqual(find(html, { attrs: { "data-drag-item": true } }).map((el) => el.attrs.get("data-drag-item")), ["yes"], layout);
    }
    assert.ok(!has(draw([cat("c1")], items, { canMoveTask: undefined }), { attrs: { "data-drag-item": true } }));
  });
});

describe("read-only boards", () => {
  for (const layout of LAYOUTS) {
    it(`${layout.name} offers nothing to add, move or drag`, () => {
      const html = draw(THREE, SOME_WORK, { ...layout.context, ...READ_ONLY, canMoveTask: () => true });
      for (const action of ["add-task", "add-category", "toggle-menu"]) {
        assert.ok(!has(html, { attrs: { "data-action": action } }), action);
      }
      assert.ok(!/draggable|data-drag-|data-drop-/.test(html));
      assert.ok(has(html, { attrs: { "data-action": "open-task" } }), "the work still opens");
    });
  }
});

describe("the board's attention", () => {
  const blocked = (id, extra = {}) => item(id, { status: "blocked", statusReason: "API down", ...extra });

  it("three blocked and one overdue give two cells, the blocked one counting two more", () => {
    const items = [blocked("b1"), blocked("b2"), blocked("b3"), item("o", { dueAt: ago(30) })];
    const html = draw([cat("c1")], items);
    const cells = find(html, { cls: "wa-cell" });
    assert.deepEqual(cells.map((c) => c.classes[1]), ["kind-blocked", "kind-overdue"]);
    assert.deepEqual(find(html, { cls: "wa-more" }).length, 1);
    assert.match(text(html), /^4 items need attention Blocked · Task b\d \+2 API down · Updated 2h ago Overdue · Task o due yesterday · Updated 2h ago Show all 4/);
    assert.ok(has(html, { cls: "wa-all", attrs: { "data-action": "toggle-attention", "aria-expanded": "false" } }));
    assert.ok(!has(html, { cls: "wa-row" }));
  });

  it("shows every entry under the strip while asked", () => {
    const items = [blocked("b1"), blocked("b2"), item("o", { dueAt: ago(30) })];
    const html = draw([cat("c1")], items, { attentionAll: true });
    assert.equal(count(html, { cls: "wa-row" }), 3);
    assert.match(text(html), /Show fewer/);
  });

  it("one entry reads in the singular, with no button", () => {
    const html = draw([cat("c1")], [blocked("b1")]);
    assert.match(text(html), /^1 item needs attention/);
    assert.ok(!has(html, { cls: "wa-all" }));
  });

  it("docked, the first three stack with a button for the rest", () => {
    const items = Array.from({ length: 5 }, (_, at) => blocked(`x${at}`, { updatedBy: { account: "bo", override: "bot" } }));
    const entries = workModel([cat("c1")], items, { now: NOW }).attention;
    const html = renderBoardAttention(entries, { ...CONTEXT, mode: "docked" });
    assert.equal(DOCKED_ATTENTION_LIMIT, 3);
    assert.ok(has(html, { cls: ["wattn", "wattn-stack"], attrs: { "aria-label": "Needs attention" } }));
    assert.equal(count(html, { cls: "wa-row" }), 3);
    assert.match(text(html), /^Needs attention \(5\)/);
    assert.match(text(html), /@bot \(bo\) · API down · Updated 2h ago/);
    assert.match(text(html), /Show 2 more$/);
    const all = renderBoardAttention(entries, { ...CONTEXT, mode: "docked", attentionAll: true });
    assert.equal(count(all, { cls: "wa-row" }), 5);
    assert.match(text(all), /Show fewer$/);
  });

  it("with nothing to do says so", () => {
    assert.equal(renderBoardAttention([], CONTEXT), '<p class="wattn-none" data-region="attention">Nothing needs you.</p>');
  });
});

describe("the Work tab escapes every data text", () => {
  for (const nasty of NASTY) {
    for (const layout of LAYOUTS) {
      it(`shows ${nasty} as text in ${layout.name}`, () => {
        const categories = [{ categoryId: nasty, boardId: "b1", name: nasty }, cat("c2")];
        const actor = { account: nasty, override: nasty };
        const items = [
          item(nasty, { categoryId: nasty, titleMarkdown: nasty, status: "blocked", statusReason: nasty, creator: actor, updatedBy: actor, boardId: nasty, icon: { kind: "image", url: nasty } }),
          item("kid", { parentId: nasty, categoryId: nasty, titleMarkdown: nasty, status: "paused", statusReason: nasty, creator: actor }),
        ];
        const html = draw(categories, items, {
          ...layout.context,
          opened: new Set([nasty]),
          menu: `cat:${nasty}`,
          category: nasty,
          layoutParam: "list",
          attentionAll: true,
        });
        assertInert(html, [nasty]);
      });
    }
  }
});

describe("the mark of an edit not sent yet", () => {
  const items = [item("a"), item("b"), item("c", { parentId: "a" })];
  for (const layout of ["columns", "list"]) {
    it(`shows on the tasks that wait, and only there (${layout})`, () => {
      const html = draw([cat("c1")], items, { layout, unsent: new Set(["b", "c"]) });
      const marked = find(html, { attrs: { "data-unsent-mark": "" } });
      assert.equal(marked.length, 2);
      assert.equal((text(html).match(/Not sent yet/g) || []).length, 2);
      assert.doesNotMatch(text(draw([cat("c1")], items, { layout })), /Not sent yet/);
    });
  }
});
