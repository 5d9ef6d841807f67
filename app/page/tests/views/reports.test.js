import { test } from "node:test";
import assert from "node:assert/strict";
import { gapNote, renderReportState, renderReports, shareOf } from "../../views/reports.js";
import { reportModel } from "../../model/report.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

const NOW = new Date("2026-10-28T12:00:00Z");
const board = { boardId: "b1", title: "Launch" };
const report = {
  from: "2026-10-01",
  to: "2026-10-28",
  samples: [
    { date: "2026-10-01", progressPercent: 10, total: 4, done: 0 },
    { date: "2026-10-05", progressPercent: 25, total: 4, done: 1 },
    { date: "2026-10-20", progressPercent: 50 },
  ],
  completions: [{ weekStart: "2026-10-12", count: 2 }],
};
const categories = { c1: "Build", c2: "Ship" };
const items = [
  { itemId: "t1", boardId: "b1", kind: "task", status: "done", categoryId: "c1", titleMarkdown: "Done one", effectiveProgressPercent: 100 },
  { itemId: "t2", boardId: "b1", kind: "task", status: "todo", categoryId: "c2", titleMarkdown: "Later", dueAt: "2026-10-27T12:00:00Z", effectiveProgressPercent: 0 },
  { itemId: "t3", boardId: "b1", kind: "task", status: "blocked", categoryId: "c1", titleMarkdown: "Sooner", dueAt: "2026-10-20T12:00:00Z", icon: { kind: "builtin", name: "bug" }, effectiveProgressPercent: 0 },
  { itemId: "n1", boardId: "b1", kind: "note", categoryId: "c1", titleMarkdown: "A note" },
];
const modelOf = (r = report, list = items) =>
  reportModel(r, list, { now: NOW, categoryName: (id) => categories[id] ?? "" });
const render = (context = {}, model = modelOf()) =>
  renderReports(model, { base: "/pellam/", now: NOW, mode: "wide", board, weeks: 4, ...context });

// What a person reads in one card: its text, without the chart's axis and value labels.
const sectionText = (html, cls) => {
  const start = html.lastIndexOf("<", html.indexOf(`class="card rp-card ${cls}"`));
  const card = html.slice(start, html.indexOf("</section>", start));
  return text(card.replace(/<svg class="chart[^]*?<\/svg>/g, ""));
};

test("tiles: progress, done of all tasks, and overdue in red only above zero", () => {
  const html = render();
  const tiles = text(html.slice(html.lastIndexOf("<", html.indexOf('class="rp-tiles"')), html.lastIndexOf("<", html.indexOf('class="rp-cols"'))));
  assert.equal(tiles, "Overall progress 33% Done 1 of 3 items Overdue 2");
  assert.ok(has(html, { cls: ["rp-tile-value", "is-overdue"] }));
  const calm = render({}, modelOf(report, [items[0]]));
  assert.match(text(calm), /Done 1 of 1 item Overdue 0/);
  assert.ok(!has(calm, { cls: "is-overdue" }));
  // A zero is washed out like every other zero count: here the overdue tile, and with no tasks done, Done too.
  assert.deepEqual(find(calm, { cls: "rp-tile" }).map((t) => t.classes.includes("is-zero")), [false, false, true]);
  assert.deepEqual(find(render({}, modelOf(report, [items[1]])), { cls: "rp-tile" }).map((t) => t.classes.includes("is-zero")), [false, true, false]);
  // A board with no tasks shows the last sample's progress.
  assert.match(text(render({}, modelOf(report, []))), /Overall progress 50%/);
});

test("the period select offers the four periods and keeps the chosen one", () => {
  const cases = [[2, "2"], [12, "12"], [5, "4"], [undefined, "4"]];
  for (const [weeks, chosen] of cases) {
    const html = render({ weeks });
    const options = find(html, { tag: "option" });
    assert.deepEqual(options.map((o) => o.attrs.get("value")), ["2", "4", "8", "12"]);
    assert.deepEqual(options.filter((o) => o.attrs.has("selected")).map((o) => o.attrs.get("value")), [chosen], String(weeks));
  }
  assert.match(text(render()), /Period Last 2 weeks Last 4 weeks Last 8 weeks Last 12 weeks/);
  assert.ok(has(render(), { tag: "select", attrs: { id: "report-weeks", "aria-label": "Period" } }));
});

test("progress over time: chart, gap note and its table", () => {
  const progress = sectionText(render(), "rp-progress");
  assert.match(progress, /No data was recorded for some stretches of this period; the line stops there\./);
  assert.match(progress, /Show as table Hide table Date Progress Done Thu 1 Oct 10% 0 of 4 Mon 5 Oct 25% 1 of 4 Tue 20 Oct 50%$/);
  const empty = sectionText(render({}, modelOf({ ...report, samples: [] })), "rp-progress");
  assert.match(empty, /No data was recorded for part of this period/);
  assert.match(empty, /No data recorded in this period$/);
  const cases = [[[], ""], [[{}], "No data was recorded for part of this period; the line stops there."],
    [[{}, {}], "No data was recorded for some stretches of this period; the line stops there."]];
  for (const [gaps, note] of cases) assert.equal(gapNote(gaps), note);
});

test("done per week: bars and a table row for every week", () => {
  const weekly = sectionText(render(), "rp-weekly");
  assert.equal(weekly,
    "Done per week Show as table Hide table Week Completed Week of Mon 5 Oct 0 Week of Mon 12 Oct 2 Week of Mon 19 Oct 0 Week of Mon 26 Oct 0");
});

test("the breakdown lists every status, with shares to two decimals and no fill at zero", () => {
  const html = render({}, modelOf(report, [
    ...items,
    { itemId: "t4", kind: "task", status: "todo", categoryId: "c1", titleMarkdown: "x" },
    { itemId: "t5", kind: "task", status: "todo", categoryId: "c1", titleMarkdown: "y" },
    { itemId: "t6", kind: "task", status: "todo", categoryId: "c1", titleMarkdown: "z" },
  ]));
  const rows = find(html, { cls: "rp-st" });
  assert.deepEqual(rows.map((r) => r.attrs.get("data-status")),
    ["todo", "inprogress", "paused", "blocked", "done", "failed", "cancelled", "skipped", "abandoned"]);
  assert.deepEqual(rows.map((r) => r.classes.includes("is-zero")), [false, true, true, false, false, true, true, true, true]);
  assert.deepEqual(find(html, { tag: "i" }).map((i) => i.attrs.get("style")),
    ["width:66.67%", "width:16.67%", "width:16.67%"]);
  assert.match(sectionText(html, "rp-breakdown"), /^Status breakdown Total: 6 items To do 4 In progress 0/);
  const cases = [[1, 3, 33.33], [2, 3, 66.67], [0, 3, 0], [3, 0, 0], [5, 5, 100]];
  for (const [n, all, share] of cases) assert.equal(shareOf(n, all), share, `${n} of ${all}`);
});

test("the overdue list: soonest first, linked to the task, or nothing overdue", () => {
  const html = render();
  const links = find(html, { tag: "a", cls: "rp-od" });
  assert.deepEqual(links.map((a) => [a.attrs.get("data-item"), a.attrs.get("data-board"), a.attrs.get("data-action"), a.attrs.get("href")]), [
    ["t3", "b1", "open-task", "/pellam/b/b1/t/t3"],
    ["t2", "b1", "open-task", "/pellam/b/b1/t/t2"],
  ]);
  const overdue = sectionText(html, "rp-overdue");
  assert.match(overdue, /^Overdue \(2\) Sooner Build Due 8 days ago Later Ship Due yesterday Counts include tasks and subtasks\.$/);
  // The built-in icon, and a plain square for a task without one.
  assert.equal(count(html, { cls: "ticon-line" }), 1);
  assert.equal(count(html, { cls: "ticon-plain" }), 1);
  const none = sectionText(render({}, modelOf(report, [items[0]])), "rp-overdue");
  assert.equal(none, "Overdue (0) Nothing is overdue. Counts include tasks and subtasks.");
});

test("docked, the page is one column with smaller charts and the breakdown second", () => {
  const order = (html) => find(html, { tag: "section", cls: "rp-card" }).map((s) => s.classes[2]);
  assert.deepEqual(order(render()), ["rp-progress", "rp-weekly", "rp-breakdown", "rp-overdue"]);
  const docked = render({ mode: "docked" });
  assert.deepEqual(order(docked), ["rp-progress", "rp-breakdown", "rp-weekly", "rp-overdue"]);
  assert.ok(has(docked, { cls: ["reports", "rp-docked"] }));
  const sizes = (html) => find(html, { tag: "svg", cls: "chart" }).map((s) => s.attrs.get("viewBox"));
  assert.deepEqual(sizes(render()), ["0 0 780 300", "0 0 780 260"]);
  assert.deepEqual(sizes(docked), ["0 0 380 280", "0 0 380 240"]);
});

test("every data text is escaped, in text and in attributes", () => {
  const [nasty, quote] = NASTY;
  const evil = [{
    itemId: quote, boardId: quote, kind: "task", status: "todo", categoryId: "c", titleMarkdown: nasty,
    dueAt: "2026-10-27T12:00:00Z", icon: { kind: "image", url: quote },
  }];
  const model = reportModel(report, evil, { now: NOW, categoryName: () => nasty });
  const html = renderReports(model, { base: "/pellam/", now: NOW, mode: "wide", board: { boardId: quote, title: nasty }, weeks: 4 });
  assertInert(html);
  const link = find(html, { tag: "a", cls: "rp-od" })[0];
  assert.equal(link.attrs.get("data-item"), quote);
  assert.equal(link.attrs.get("data-board"), quote);
  assert.equal(find(html, { tag: "img" })[0].attrs.get("src"), quote);
});

test("the Reports states", () => {
  const cases = [
    ["forbidden", "Reports are for the moderators of this board."],
    ["unavailable", "Reports is not available on this server yet."],
    ["error", "The report for Launch could not be loaded."],
    ["loading", "Loading the report"],
  ];
  for (const [kind, sentence] of cases) {
    const html = renderReportState(kind, board);
    assert.equal(text(html), `Reports ${sentence}`, kind);
    assert.ok(has(html, { tag: "section", cls: ["card", "empty-card"] }), kind);
  }
  assertInert(renderReportState("error", { title: NASTY[0] }), [NASTY[0]]);
});
