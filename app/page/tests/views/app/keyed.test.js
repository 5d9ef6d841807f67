import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { workModel } from "../../../model/work.js";
import { renderWork } from "../../../views/board-work.js";
import { changedParts, splitKeyed } from "../../../views/app/keyed.js";

// Putting the frame and the parts back together must give the markup again, or a patch would
// draw something other than the markup.
function joined(split) {
  return split.gaps.map((gap, at) => gap + (at < split.parts.length ? split.parts[at] : "")).join("");
}

describe("splitting markup into its keyed parts", () => {
  const cases = [
    {
      name: "no keyed element: all frame",
      markup: `<div class="a"><p>text</p></div>`,
      keys: [],
    },
    {
      name: "parts between frame text",
      markup: `<div class="list"><div data-region="row:1">one</div><div data-region="row:2">two</div></div>`,
      keys: ["row:1", "row:2"],
      parts: [`<div data-region="row:1">one</div>`, `<div data-region="row:2">two</div>`],
    },
    {
      name: "a part holding elements of its own name ends at its own closing tag",
      markup: `<div data-region="a"><div><div>x</div></div><div>y</div></div><div>frame</div><div data-region="b">z</div>`,
      keys: ["a", "b"],
      parts: [`<div data-region="a"><div><div>x</div></div><div>y</div></div>`, `<div data-region="b">z</div>`],
    },
    {
      name: "a keyed element inside another belongs to the outer part",
      markup: `<header data-region="head:1"><h2>A</h2><span class="cat-menu" data-region="menu:1"><button>…</button></span></header>`,
      keys: ["head:1"],
    },
    {
      name: "the key need not be the first attribute, and other names are not counted",
      markup: `<article class="wcard" data-region="card:7" data-action="open-task"><articles></articles><div></div></article>tail`,
      keys: ["card:7"],
      parts: [`<article class="wcard" data-region="card:7" data-action="open-task"><articles></articles><div></div></article>`],
    },
    {
      name: "keys are read as the document reads the escaped attribute",
      markup: `<div data-region="card:a&quot;b&amp;c&lt;&#039;">x</div>`,
      keys: [`card:a"b&c<'`],
    },
    {
      name: "a void element is a part of one tag",
      markup: `<p>before</p><img data-region="pic" src="x.png"><p>after</p>`,
      keys: ["pic"],
      parts: [`<img data-region="pic" src="x.png">`],
    },
    {
      name: "escaped data text that reads like a key is text",
      markup: `<p>&lt;div data-region=&quot;row:9&quot;&gt;</p><div data-region="row:1">&lt;/div&gt;</div>`,
      keys: ["row:1"],
      parts: [`<div data-region="row:1">&lt;/div&gt;</div>`],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const split = splitKeyed(c.markup);
      assert.ok(split);
      assert.deepEqual(split.keys, c.keys);
      if (c.parts) assert.deepEqual(split.parts, c.parts);
      assert.equal(split.gaps.length, split.keys.length + 1);
      assert.equal(joined(split), c.markup);
    });
  }

  const refused = [
    { name: "a key seen twice", markup: `<div data-region="a">1</div><div data-region="a">2</div>` },
    { name: "a part left open", markup: `<div data-region="a"><div>1</div>` },
    { name: "a key whose quote never closes", markup: `<div data-region="a>1</div>` },
  ];
  for (const c of refused) {
    it(`refuses ${c.name}, so the whole region is written`, () => assert.equal(splitKeyed(c.markup), null));
  }
});

// A small board drawn the way the page draws it, before and after one change.
const NOW = new Date(2026, 11, 15, 12, 0, 0).toISOString();
const ago = (days) => new Date(Date.parse(NOW) - days * 86400000).toISOString();
const cat = (categoryId, name) => ({ categoryId, boardId: "b1", name });
const task = (itemId, extra = {}) => ({
  itemId,
  boardId: "b1",
  kind: "task",
  parentId: null,
  categoryId: "c1",
  titleMarkdown: `Task ${itemId}`,
  status: "todo",
  statusReason: "",
  // Recent enough that no task is stale: the attention strip holds the blocked task only.
  updatedAt: ago(1),
  creator: { account: "ada" },
  ...extra,
});

const CATEGORIES = [cat("c1", "Design"), cat("c2", "Build")];
const ITEMS = [
  task("a"),
  task("b"),
  task("s1", { parentId: "b" }),
  task("s2", { parentId: "b" }),
  task("n", { kind: "note" }),
  task("c", { categoryId: "c2", status: "blocked", statusReason: "Waiting" }),
  task("d", { categoryId: "c2" }),
];
const CONTEXT = {
  base: "/pellam/",
  now: NOW,
  iconSrc: (url) => url,
  mode: "wide",
  layout: "columns",
  renameCategory: true,
  reorder: true,
  deleteCategory: true,
  canMoveTask: () => true,
  menu: null,
  collapsed: new Set(),
  opened: new Set(["c1", "c2"]),
  attentionAll: false,
};
const LAYOUTS = {
  Columns: { layout: "columns" },
  List: { layout: "list" },
  accordion: { mode: "docked" },
};

function drawn(items, context, categories = CATEGORIES) {
  return splitKeyed(renderWork(workModel(categories, items, { now: NOW, showCompleted: true }), { ...CONTEXT, ...context }));
}

const edit = (id, change) => ITEMS.map((item) => (item.itemId === id ? { ...item, ...change } : item));

describe("what a redraw of the work view writes", () => {
  it("keys every card, row, head and the attention strip in each layout", () => {
    assert.deepEqual(drawn(ITEMS, LAYOUTS.Columns).keys,
      ["attention", "head:c1", "card:a", "card:b", "card:n", "head:c2", "card:c", "card:d"]);
    assert.deepEqual(drawn(ITEMS, LAYOUTS.List).keys,
      ["attention", "head:c1", "row:a", "row:b", "row:s1", "row:s2", "row:n", "head:c2", "row:c", "row:d"]);
    assert.deepEqual(drawn(ITEMS, LAYOUTS.accordion).keys,
      ["attention", "head:c1", "menu:c1", "card:a", "card:b", "card:n", "head:c2", "menu:c2", "card:c", "card:d"]);
  });

  // Each row: a change, and the parts each layout must rewrite (null: the whole work view).
  const cases = [
    {
      name: "a task's new title",
      after: () => drawn.bind(null, edit("a", { titleMarkdown: "Renamed" })),
      Columns: ["card:a"], List: ["row:a"], accordion: ["card:a"],
    },
    {
      name: "a subtask's new title rewrites its parent's card, and only its own List row",
      after: () => drawn.bind(null, edit("s2", { titleMarkdown: "Renamed" })),
      Columns: ["card:b"], List: ["row:s2"], accordion: ["card:b"],
    },
    {
      name: "a task in the attention strip",
      after: () => drawn.bind(null, edit("c", { titleMarkdown: "Renamed" })),
      Columns: ["attention", "card:c"], List: ["attention", "row:c"], accordion: ["attention", "card:c"],
    },
    {
      name: "a category's menu opened",
      after: () => (context) => drawn(ITEMS, { ...context, menu: "cat:c2" }),
      Columns: ["head:c2"], List: ["head:c2"], accordion: ["menu:c2"],
    },
    {
      name: "the open task changed",
      after: () => (context) => drawn(ITEMS, { ...context, selectedId: "d" }),
      Columns: ["card:d"], List: ["row:d"], accordion: ["card:d"],
    },
    {
      name: "a task moved to another category",
      after: () => drawn.bind(null, edit("a", { categoryId: "c2" })),
      Columns: null, List: null, accordion: null,
    },
    {
      name: "a task added",
      after: () => drawn.bind(null, [...ITEMS, task("e", { categoryId: "c2" })]),
      Columns: null, List: null, accordion: null,
    },
    {
      name: "a task removed",
      after: () => drawn.bind(null, ITEMS.filter((item) => item.itemId !== "d")),
      Columns: null, List: null, accordion: null,
    },
    {
      name: "a category renamed",
      after: () => (context) => drawn(ITEMS, context, [cat("c1", "Design"), cat("c2", "Making")]),
      Columns: null, List: ["head:c2"], accordion: ["head:c2", "menu:c2"],
    },
    {
      name: "the categories in another order",
      after: () => (context) => drawn(ITEMS, context, [CATEGORIES[1], CATEGORIES[0]]),
      Columns: null, List: null, accordion: null,
    },
    {
      name: "another layout",
      after: () => (context) => drawn(ITEMS, { ...context, layout: context.layout === "list" ? "columns" : "list", mode: "wide" }),
      Columns: null, List: null, accordion: null,
    },
  ];
  for (const c of cases) {
    for (const [layout, context] of Object.entries(LAYOUTS)) {
      it(`${c.name}, in ${layout}`, () => {
        const before = drawn(ITEMS, context);
        const after = c.after()(context);
        const changed = changedParts(before, after);
        assert.deepEqual(changed && changed.map((at) => after.keys[at]), c[layout]);
      });
    }
  }

  it("a subtask finished under Hide completed rewrites its card and the count in its head", () => {
    const model = (items) => workModel(CATEGORIES, items, { now: NOW, showCompleted: false });
    const split = (items, layout) => splitKeyed(renderWork(model(items), { ...CONTEXT, layout }));
    const finished = edit("s1", { status: "done" });
    const before = split(ITEMS, "columns");
    const after = split(finished, "columns");
    assert.deepEqual(changedParts(before, after).map((at) => after.keys[at]), ["head:c1", "card:b"]);
    assert.match(after.parts[after.keys.indexOf("head:c1")], /1 closed hidden/);
    // In List the subtask's own row leaves the table: the layout changed.
    assert.equal(changedParts(split(ITEMS, "list"), split(finished, "list")), null);
  });

  it("nothing changed writes nothing, and a markup without keys is never patched", () => {
    assert.deepEqual(changedParts(drawn(ITEMS, LAYOUTS.Columns), drawn(ITEMS, LAYOUTS.Columns)), []);
    assert.equal(changedParts(splitKeyed("<p>a</p>"), splitKeyed("<p>b</p>")), null);
    assert.equal(changedParts(null, drawn(ITEMS, LAYOUTS.Columns)), null);
  });

  it("titles written to look like keys and closing tags stay inside their own part", () => {
    const hostile = `</article></div><div data-region="card:a">"><article data-region="card:d">`;
    const before = drawn(ITEMS, LAYOUTS.Columns);
    const after = drawn(edit("b", { titleMarkdown: hostile }), LAYOUTS.Columns);
    assert.deepEqual(after.keys, before.keys);
    assert.deepEqual(changedParts(before, after).map((at) => after.keys[at]), ["card:b"]);
  });
});
