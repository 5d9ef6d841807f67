import { test } from "node:test";
import assert from "node:assert/strict";
import { progressSeries, weeklyDone, niceAxis, reportModel } from "../../model/report.js";

const t0 = (day) => Date.parse(`${day}T00:00:00Z`);
const sample = (date, progressPercent, extra = {}) => ({ date, progressPercent, total: 10, done: 4, ...extra });

test("progressSeries breaks the line only where more than seven days pass without a sample", async (t) => {
  const period = { from: "2026-10-01", to: "2026-10-29" };
  const rows = [
    {
      name: "seven days apart are joined",
      samples: [sample("2026-10-01", 10), sample("2026-10-08T12:00:00Z", 20), sample("2026-10-15", 30),
        sample("2026-10-22", 40), sample("2026-10-29", 50)],
      segments: [5], gaps: [],
    },
    {
      name: "eight days apart are split",
      samples: [sample("2026-10-01", 10), sample("2026-10-09", 20), sample("2026-10-16", 30), sample("2026-10-23", 40), sample("2026-10-29", 45)],
      segments: [1, 4], gaps: [["2026-10-01", "2026-10-09"]],
    },
    {
      name: "unknown days are not samples, and a late first and early last sample leave gaps at the ends",
      samples: [sample("2026-10-12", null), sample("2026-10-17", 60), sample("2026-10-10", 55), sample("2026-10-15"), sample("2026-10-11", "")],
      segments: [2], gaps: [["2026-10-01", "2026-10-10"], ["2026-10-17", "2026-10-29"]],
    },
    {
      name: "samples outside the period are left out",
      samples: [sample("2026-09-30", 5), sample("2026-10-01", 10), sample("2026-10-05", 12), sample("2026-10-30", 99)],
      segments: [2], gaps: [["2026-10-05", "2026-10-29"]],
    },
    { name: "no samples is one gap over the whole period", samples: [], segments: [], gaps: [["2026-10-01", "2026-10-29"]] },
  ];
  for (const row of rows) {
    await t.test(row.name, () => {
      const s = progressSeries({ ...period, samples: row.samples });
      assert.equal(s.from, t0("2026-10-01"));
      assert.equal(s.to, t0("2026-10-29"));
      assert.deepEqual(s.segments.map((seg) => seg.length), row.segments);
      assert.deepEqual(s.gaps, row.gaps.map(([a, b]) => ({ from: t0(a), to: t0(b) })));
      assert.deepEqual(s.points, s.segments.flat(), "segments hold every point once, in time order");
      for (let i = 1; i < s.points.length; i += 1) assert.ok(s.points[i - 1].time <= s.points[i].time);
    });
  }
});

test("progressSeries points carry the sample's figures and a custom gap", () => {
  const s = progressSeries(
    { from: "2026-10-01", to: "2026-10-05", samples: [sample("2026-10-01T08:00:00Z", "12.5", { total: 8, done: 1 }), sample("2026-10-04", 30)] },
    { gapDays: 2 },
  );
  assert.deepEqual(s.points[0], { date: "2026-10-01", time: t0("2026-10-01"), percent: 12.5, total: 8, done: 1 });
  assert.deepEqual(s.gaps, [{ from: t0("2026-10-01"), to: t0("2026-10-04") }]);
});

test("weeklyDone lists every week of the period from its first Monday", async (t) => {
  const rows = [
    {
      name: "from a Wednesday to the Tuesday 27 days later",
      report: { from: "2026-12-02", to: "2026-12-29", completions: [{ weekStart: "2026-12-14", count: 3 }, { weekStart: "2026-12-28T00:00:00Z", count: "2" }] },
      weeks: [["2026-12-07", 0], ["2026-12-14", 3], ["2026-12-21", 0], ["2026-12-28", 2]],
    },
    {
      name: "a Monday start keeps that day; a completion outside the weeks is still listed",
      report: { from: "2026-12-07", to: "2026-12-20", completions: [{ weekStart: "2026-11-30", count: 4 }, { weekStart: "2026-12-14", count: "lots" }] },
      weeks: [["2026-11-30", 4], ["2026-12-07", 0], ["2026-12-14", 0]],
    },
    { name: "a period ending on its Monday includes it", report: { from: "2026-12-06", to: "2026-12-07" }, weeks: [["2026-12-07", 0]] },
  ];
  for (const row of rows) {
    await t.test(row.name, () => {
      const weeks = weeklyDone(row.report);
      assert.deepEqual(weeks.map((w) => [w.weekStart, w.count]), row.weeks);
      for (const w of weeks) assert.equal(w.time, t0(w.weekStart));
    });
  }
  assert.equal(new Date(t0("2026-12-02")).getUTCDay(), 3, "the fixture starts on a Wednesday");
});

test("niceAxis", async (t) => {
  const rows = [
    [3, 3, [0, 1, 2, 3]],
    [4, 4, [0, 1, 2, 3, 4]],
    [0, 1, [0, 1]],
    [2.2, 3, [0, 1, 2, 3]],
    [37, 40, [0, 10, 20, 30, 40]],
    [5, 6, [0, 2, 4, 6]],
    [101, 150, [0, 50, 100, 150]],
    [1000, 1000, [0, 500, 1000]],
  ];
  for (const [max, top, ticks] of rows) {
    await t.test(String(max), () => {
      const axis = niceAxis(max);
      assert.equal(axis.top, top);
      assert.deepEqual(axis.ticks, ticks);
    });
  }
});

test("reportModel takes counts, progress and the overdue list from the items", () => {
  const now = new Date("2026-10-20T12:00:00Z");
  const items = [
    { itemId: "a", kind: "task", status: "done", effectiveProgressPercent: 100, categoryId: "c1" },
    { itemId: "b", kind: "task", status: "blocked", effectiveProgressPercent: 0, dueAt: "2026-10-18T09:00:00Z", categoryId: "c2" },
    { itemId: "c", kind: "task", status: "todo", effectiveProgressPercent: 50, dueAt: "2026-10-10T09:00:00Z", categoryId: "c1", parentId: "a" },
    { itemId: "d", kind: "task", status: "done", effectiveProgressPercent: null, dueAt: "2026-10-01T09:00:00Z" },
    { itemId: "n", kind: "note", status: "todo", dueAt: "2026-10-01T09:00:00Z", categoryId: "c1" },
  ];
  const names = { c1: "Doing", c2: "Waiting" };
  const model = reportModel({ from: "2026-10-01", to: "2026-10-28", samples: [sample("2026-10-02", 5)] }, items,
    { now, categoryName: (id) => names[id] });
  assert.equal(model.total, 4);
  assert.equal(model.done, 2);
  assert.equal(model.progress, 50);
  assert.deepEqual(model.breakdown.map((b) => b.count).reduce((a, b) => a + b, 0), 4);
  assert.deepEqual(model.breakdown.filter((b) => b.count).map((b) => [b.status, b.count]),
    [["todo", 1], ["blocked", 1], ["done", 2]]);
  assert.equal(model.breakdown.length, 9);
  assert.deepEqual(model.overdue.map((o) => [o.item.itemId, o.category]), [["c", "Doing"], ["b", "Waiting"]]);
  assert.deepEqual(model.period, { from: "2026-10-01", to: "2026-10-28" });
  assert.equal(model.series.points.length, 1);
  assert.equal(model.weeks.length, 4);
});

test("reportModel without tasks shows the last sample's progress", async (t) => {
  const rows = [
    [[sample("2026-10-09", 64), sample("2026-10-02", 20)], 64],
    [[sample("2026-10-02", 20), sample("2026-10-09", null)], 0],
    [[], 0],
  ];
  for (const [samples, progress] of rows) {
    await t.test(JSON.stringify(samples.map((s) => s.progressPercent)), () => {
      const note = { itemId: "n", kind: "note", status: "todo" };
      assert.equal(reportModel({ from: "2026-10-01", to: "2026-10-28", samples }, [note], { now: new Date() }).progress, progress);
    });
  }
});
