// What the Reports tab draws. The server's report supplies only the history
// (dated progress samples and weekly completions); counts, progress and the
// overdue list come from the loaded items so that they agree with Home and Team.

import { overallCompletion, overdueItems, statusCounts, tasksOnly, timeOf } from "../core.js";
import { STATUS_ORDER } from "./status.js";

export const WEEK_CHOICES = Object.freeze([2, 4, 8, 12]);
export const DEFAULT_WEEKS = 4;
export const GAP_DAYS = 7;
export const DAY_MS = 86400000;

// Report dates are whole days: the UTC midnight of their first ten characters.
export function dayTime(value) {
  if (value === null || value === undefined) return Number.NaN;
  const day = String(value).slice(0, 10);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return Number.NaN;
  return Date.parse(`${day}T00:00:00Z`);
}

const dayText = (time) => new Date(time).toISOString().slice(0, 10);

const isSet = (value) => value !== null && value !== undefined && value !== "";

// A day without a sample is unknown, not zero and not the last value, so the
// line breaks wherever more than gapDays pass without one. `from` and `to` are
// times (ms); each gap is { from, to } in times too; segments are point lists.
export function progressSeries(report, { gapDays = GAP_DAYS } = {}) {
  const from = dayTime(report?.from);
  const to = dayTime(report?.to);
  const limit = gapDays * DAY_MS;
  const points = [];
  for (const sample of Array.isArray(report?.samples) ? report.samples : []) {
    if (!sample || !isSet(sample.progressPercent)) continue;
    const percent = Number(sample.progressPercent);
    const time = dayTime(sample.date);
    if (!Number.isFinite(percent) || Number.isNaN(time)) continue;
    if (!(from <= time && time <= to)) continue;
    points.push({ date: String(sample.date).slice(0, 10), time, percent, total: sample.total, done: sample.done });
  }
  points.sort((a, b) => a.time - b.time);
  if (!points.length) return { from, to, points, segments: [], gaps: [{ from, to }] };

  const segments = [];
  const gaps = [];
  if (points[0].time - from > limit) gaps.push({ from, to: points[0].time });
  let current = [points[0]];
  for (let i = 1; i < points.length; i += 1) {
    const prev = points[i - 1];
    const point = points[i];
    if (point.time - prev.time > limit) {
      segments.push(current);
      gaps.push({ from: prev.time, to: point.time });
      current = [point];
    } else {
      current.push(point);
    }
  }
  segments.push(current);
  const last = points[points.length - 1];
  if (to - last.time > limit) gaps.push({ from: last.time, to });
  return { from, to, points, segments, gaps };
}

export function weeklyDone(report) {
  const counts = new Map();
  for (const entry of Array.isArray(report?.completions) ? report.completions : []) {
    const time = dayTime(entry?.weekStart);
    if (Number.isNaN(time)) continue;
    const n = Number(entry.count);
    const key = dayText(time);
    counts.set(key, (counts.get(key) ?? 0) + (Number.isFinite(n) && entry.count !== null ? n : 0));
  }
  const weeks = [];
  const seen = new Set();
  const from = dayTime(report?.from);
  const to = dayTime(report?.to);
  if (!Number.isNaN(from) && !Number.isNaN(to)) {
    // getUTCDay: Sunday 0, Monday 1; a Monday stays itself.
    const toMonday = (8 - new Date(from).getUTCDay()) % 7;
    for (let time = from + toMonday * DAY_MS; time <= to; time += 7 * DAY_MS) {
      const weekStart = dayText(time);
      seen.add(weekStart);
      weeks.push({ weekStart, time, count: counts.get(weekStart) ?? 0 });
    }
  }
  for (const [weekStart, count] of counts) {
    if (!seen.has(weekStart)) weeks.push({ weekStart, time: dayTime(weekStart), count });
  }
  return weeks.sort((a, b) => a.time - b.time);
}

export function niceAxis(max, { steps = 4 } = {}) {
  const m = Number(max);
  const top = Math.max(1, Math.ceil(Number.isFinite(m) ? m : 0));
  if (top <= 4) {
    return { top, step: 1, ticks: Array.from({ length: top + 1 }, (_, i) => i) };
  }
  const raw = top / Math.max(1, steps);
  let magnitude = 10 ** Math.floor(Math.log10(raw));
  if (magnitude * 10 <= raw) magnitude *= 10;
  const step = [1, 2, 5, 10].map((f) => f * magnitude).find((s) => s >= raw);
  const axisTop = Math.ceil(top / step) * step;
  const ticks = [];
  for (let t = 0; t <= axisTop; t += step) ticks.push(t);
  return { top: axisTop, step, ticks };
}

function lastSamplePercent(report) {
  const samples = (Array.isArray(report?.samples) ? report.samples : [])
    .filter(Boolean)
    .map((sample, index) => ({ sample, index, time: dayTime(sample.date) }))
    .sort((a, b) => (a.time - b.time) || (a.index - b.index));
  const last = samples[samples.length - 1]?.sample;
  if (!last || !isSet(last.progressPercent)) return 0;
  const n = Number(last.progressPercent);
  return Number.isFinite(n) ? n : 0;
}

export function reportModel(report, items, { now = new Date(), categoryName = () => "" } = {}) {
  const list = Array.isArray(items) ? items.filter(Boolean) : [];
  const tasks = tasksOnly(list);
  const counts = statusCounts(tasks);
  // Every overdue item has a readable due time, so the sort needs no fallback.
  const overdue = overdueItems(list, now)
    .sort((a, b) => timeOf(a.dueAt) - timeOf(b.dueAt))
    .map((item) => ({ item, category: categoryName(item.categoryId) ?? "" }));
  return {
    progress: tasks.length ? overallCompletion(tasks) : lastSamplePercent(report),
    total: tasks.length,
    done: tasks.filter((item) => item.status === "done").length,
    counts,
    breakdown: STATUS_ORDER.map((status) => ({ status, count: counts[status] ?? 0 })),
    overdue,
    series: progressSeries(report),
    weeks: weeklyDone(report),
    period: { from: report?.from, to: report?.to },
  };
}
