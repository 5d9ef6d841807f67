import { test } from "node:test";
import assert from "node:assert/strict";
import {
  barChart, dateTicks, labelEvery, lineChart, longDate, ring, shortDate,
} from "../../views/charts.js";
import { progressSeries, weeklyDone } from "../../model/report.js";
import { count, find, text } from "../support/markup.js";

const day = (iso) => Date.parse(`${iso}T00:00:00Z`);
const DAY = 86400000;

test("short and long dates are the British day and month in universal time", () => {
  const cases = [
    ["2026-10-01T00:00:00Z", "1 Oct", "Thu 1 Oct"],
    // Late in the day in universal time is still that day, whatever the local zone.
    ["2026-12-31T23:59:00Z", "31 Dec", "Thu 31 Dec"],
    ["2027-01-04T00:00:00Z", "4 Jan", "Mon 4 Jan"],
  ];
  for (const [iso, short, long] of cases) {
    assert.equal(shortDate(Date.parse(iso)), short, iso);
    assert.equal(longDate(Date.parse(iso)), long, iso);
  }
  assert.equal(shortDate(Number.NaN), "");
});

test("date ticks fall every 7 days, with the end added when it stands well apart", () => {
  const cases = [
    // from, to, expected ticks
    ["2026-10-01", "2026-10-29", ["1 Oct", "8 Oct", "15 Oct", "22 Oct", "29 Oct"]],
    // Two days past the last tick is close enough to leave unmarked.
    ["2026-10-01", "2026-10-24", ["1 Oct", "8 Oct", "15 Oct", "22 Oct"]],
    ["2026-10-01", "2026-10-25", ["1 Oct", "8 Oct", "15 Oct", "22 Oct", "25 Oct"]],
    ["2026-10-01", "2026-10-01", ["1 Oct"]],
    // A period that ends before it starts still marks its end.
    ["2026-10-05", "2026-10-01", ["1 Oct"]],
  ];
  for (const [from, to, expected] of cases) {
    assert.deepEqual(dateTicks(day(from), day(to)).map(shortDate), expected, `${from} to ${to}`);
  }
});

const numbers = (tags, name) => tags.map((t) => Number(t.attrs.get(name)));

test("the line chart marks ticks, shades gaps with their label and never bridges a gap", () => {
  const report = {
    from: "2026-09-01",
    to: "2026-10-27",
    samples: [
      { date: "2026-09-01", progressPercent: 10, total: 10, done: 1 },
      { date: "2026-09-05", progressPercent: 20, total: 10, done: 2 },
      // Nine days without a sample: a gap, narrower than its label on this chart.
      { date: "2026-09-14", progressPercent: 30 },
      { date: "2026-09-20", progressPercent: 35, total: 20, done: 7 },
      // Then nothing for over five weeks: a wide gap to the end.
    ],
  };
  const series = progressSeries(report);
  const svg = lineChart(series);
  // 56 days: ticks on days 0, 7, ... 56.
  const dateLines = find(svg, { tag: "line", cls: "ch-grid-date" });
  assert.equal(dateLines.length, 9);
  const xs = numbers(dateLines, "x1");
  const steps = xs.slice(1).map((x, i) => Math.round((x - xs[i]) * 10) / 10);
  assert.ok(steps.every((step) => Math.abs(step - steps[0]) <= 0.2), `even steps ${steps}`);
  // Inset 26 pixels from the plot's left edge (52) at the period's start.
  assert.equal(xs[0], 78);
  assert.equal(xs[xs.length - 1], 760 - 24 - 26);

  const gaps = find(svg, { tag: "rect", cls: "ch-gap" });
  assert.equal(gaps.length, 2);
  // The short gap is too narrow for its label; the long one has it.
  assert.equal(count(svg, { tag: "text", cls: "ch-gap-label" }), 1);
  assert.ok(Number(gaps[0].attrs.get("width")) <= 110);
  assert.ok(Number(gaps[1].attrs.get("width")) > 110);

  const lines = find(svg, { tag: "path", cls: "ch-line" });
  assert.equal(lines.length, 2, "one line per segment");
  for (const line of lines) assert.equal((line.attrs.get("d").match(/M/g) || []).length, 1);
  assert.equal(count(svg, { tag: "path", cls: "ch-area" }), 2);

  const label = find(svg, { tag: "svg" })[0].attrs.get("aria-label");
  assert.equal(label, "Board progress over time: 10% on 1 Sep to 35% on 20 Sep, with 2 gaps where no data was recorded");
  // Every coordinate has at most one decimal.
  assert.doesNotMatch(svg, /="-?\d+\.\d\d/);
});

test("each point carries its tooltip, label and hit band", () => {
  const series = progressSeries({
    from: "2026-10-01",
    to: "2026-10-08",
    samples: [
      { date: "2026-10-01", progressPercent: 40, total: 5, done: 2 },
      { date: "2026-10-02", progressPercent: 60, total: null, done: null },
    ],
  });
  const points = find(lineChart(series), { tag: "g", cls: "ch-pt" });
  assert.deepEqual(points.map((p) => p.attrs.get("data-tip")), [
    "40%\nOverall progress, Thu 1 Oct\n2 of 5 done",
    "60%\nOverall progress, Fri 2 Oct",
  ]);
  assert.deepEqual(points.map((p) => p.attrs.get("aria-label")), [
    "40%, Overall progress, Thu 1 Oct, 2 of 5 done",
    "60%, Overall progress, Fri 2 Oct",
  ]);
  assert.ok(points.every((p) => p.attrs.get("tabindex") === "0"));
  // Two points a day apart on a week's span sit close: each band is still 24 pixels wide.
  const bands = find(lineChart(series), { tag: "rect", cls: "ch-hit" });
  for (const band of bands) assert.ok(Number(band.attrs.get("width")) >= 24);
});

test("values stand on every point up to 8, then only on the first and the last", () => {
  const samples = (n) => Array.from({ length: n }, (_, i) => ({
    date: new Date(day("2026-10-01") + i * DAY).toISOString().slice(0, 10), progressPercent: i * 5,
  }));
  const cases = [[1, ["middle"]], [8, Array(8).fill("middle")], [9, ["start", "end"]]];
  for (const [n, anchors] of cases) {
    const svg = lineChart(progressSeries({ from: "2026-10-01", to: "2026-10-20", samples: samples(n) }));
    assert.deepEqual(find(svg, { tag: "text", cls: "ch-value" }).map((t) => t.attrs.get("text-anchor")), anchors, `${n} points`);
  }
  const single = lineChart(progressSeries({ from: "2026-10-01", to: "2026-10-05", samples: samples(1) }));
  assert.equal(count(single, { tag: "path", cls: "ch-line" }), 0, "one point draws no line");
  assert.equal(find(single, { tag: "svg" })[0].attrs.get("aria-label"), "Board progress over time: 0% on 1 Oct");
});

test("a period with no samples is one gap band over the whole period", () => {
  const svg = lineChart(progressSeries({ from: "2026-10-01", to: "2026-10-29", samples: [] }), 380, 280);
  const gaps = find(svg, { tag: "rect", cls: "ch-gap" });
  assert.equal(gaps.length, 1);
  assert.equal(Number(gaps[0].attrs.get("x")), 52 + 26);
  assert.equal(Number(gaps[0].attrs.get("width")), 380 - 24 - 26 - 78);
  assert.match(text(svg), /No data recorded/);
  assert.equal(find(svg, { tag: "svg" })[0].attrs.get("aria-label"), "Board progress over time: no data recorded in this period");
  assert.equal(count(svg, { tag: "g", cls: "ch-pt" }), 0);
});

const twelveWeeks = () => weeklyDone({
  from: "2026-08-03",
  to: "2026-10-25",
  completions: [{ weekStart: "2026-08-10", count: 3 }, { weekStart: "2026-10-19", count: 7 }],
});

test("bar labels thin out when slots are narrow", () => {
  const weeks = twelveWeeks();
  assert.equal(weeks.length, 12);
  const cases = [
    // width, labelled weeks
    [780, 12],
    [380, 6],
  ];
  for (const [width, labelled] of cases) {
    const svg = barChart(weeks, width, 240);
    const groups = svg.split('<g class="ch-week"').slice(1);
    assert.equal(groups.length, 12);
    const withLabel = groups.filter((group) => /class="ch-axis"/.test(group)).length;
    assert.equal(withLabel, labelled, `${width} wide`);
    // The first week always keeps its label.
    assert.match(groups[0], /class="ch-axis"[^>]*>3 Aug</);
  }
  const cases2 = [[59.7, 1], [46, 1], [45.9, 2], [26.3, 2], [15, 4], [0, 1]];
  for (const [slot, every] of cases2) assert.equal(labelEvery(slot), every, `slot ${slot}`);
});

test("bars: a zero week is a flat rule under a 0, the axis is nice and the chart says its total", () => {
  const weeks = twelveWeeks();
  const svg = barChart(weeks);
  assert.equal(count(svg, { tag: "rect", cls: "ch-bar-zero" }), 10);
  assert.equal(count(svg, { tag: "path", cls: "ch-bar" }), 2);
  const values = find(svg, { tag: "text", cls: "ch-value" });
  assert.equal(values.length, 12);
  assert.match(svg, /class="ch-value"[^>]*>0</);
  // 7 at most: every whole number would pass 4, so the axis runs 0, 2, 4, 6, 8.
  const axis = svg.split("<g")[0];
  assert.deepEqual([...axis.matchAll(/class="ch-axis"[^>]*>(\d+)</g)].map((m) => m[1]), ["0", "2", "4", "6", "8"]);
  assert.equal(find(svg, { tag: "svg" })[0].attrs.get("aria-label"), "Done per week: 10 completed over 12 weeks");
  const tips = find(svg, { tag: "g", cls: "ch-week" }).map((g) => g.attrs.get("data-tip"));
  assert.equal(tips[1], "3 completed\nWeek of 10 Aug");
  assert.equal(tips[0], "0 completed\nWeek of 3 Aug");

  const one = barChart([{ time: day("2026-10-05"), count: 1 }]);
  assert.equal(find(one, { tag: "svg" })[0].attrs.get("aria-label"), "Done per week: 1 completed over 1 week");
  // A bar is at most 120 pixels wide, whatever its slot.
  const d = find(one, { tag: "path", cls: "ch-bar" })[0].attrs.get("d");
  const xs = [...d.matchAll(/[MLHQ](-?[\d.]+)/g)].map((m) => Number(m[1]));
  assert.ok(Math.max(...xs) - Math.min(...xs) <= 120.1, d);
});

test("the ring's arc is the held percentage of its circumference", () => {
  const cases = [[50, 0.5], [100, 1], [150, 1], [25, 0.25]];
  for (const [percent, share] of cases) {
    const svg = ring(percent);
    const arc = find(svg, { tag: "circle", cls: "ring-arc" })[0];
    const r = Number(arc.attrs.get("r"));
    const length = Number(arc.attrs.get("stroke-dasharray").split(" ")[0]);
    assert.ok(Math.abs(length - share * 2 * Math.PI * r) < 0.1, `${percent}%`);
    assert.equal(r, (48 - 7) / 2);
  }
  for (const empty of [0, -20, null, "x"]) {
    assert.equal(count(ring(empty), { tag: "circle", cls: "ring-arc" }), 0, String(empty));
    assert.equal(count(ring(empty), { tag: "circle", cls: "ring-track" }), 1);
  }
  assert.equal(find(ring(30, 44, 7), { tag: "svg" })[0].attrs.get("width"), "44");
});

test("a long period on a narrow line chart keeps every weekly line but spaces its dates", () => {
  const series = progressSeries({ from: "2026-09-21", to: "2026-12-14", samples: [] });
  const cases = [
    // width, grid lines, labels
    [780, 13, 13],
    [380, 13, 5],
  ];
  for (const [width, lines, labels] of cases) {
    const svg = lineChart(series, width, 280);
    assert.equal(count(svg, { tag: "line", cls: "ch-grid-date" }), lines, `${width} wide`);
    const dates = find(svg, { tag: "text", cls: "ch-axis" }).filter((t) => t.attrs.get("text-anchor") === "middle");
    assert.equal(dates.length, labels, `${width} wide`);
    const xs = numbers(dates, "x");
    for (let i = 1; i < xs.length; i += 1) assert.ok(xs[i] - xs[i - 1] >= 46, `${width}: ${xs}`);
  }
});

test("charts are labelled groups whose marks each carry a label", () => {
  const series = progressSeries({ from: "2026-10-01", to: "2026-10-08", samples: [{ date: "2026-10-02", progressPercent: 5 }] });
  for (const svg of [lineChart(series), barChart(weeklyDone({ from: "2026-10-05", to: "2026-10-11", completions: [] }))]) {
    const root = find(svg, { tag: "svg" })[0];
    // Marks inside an image would be hidden from assistive technology.
    assert.equal(root.attrs.get("role"), "group");
    assert.ok(root.attrs.get("aria-label"));
    const marks = find(svg, { tag: "g", attrs: { tabindex: "0" } });
    assert.equal(marks.length, 1);
    assert.ok(marks.every((mark) => mark.attrs.get("role") === "img" && mark.attrs.get("aria-label")));
  }
});
