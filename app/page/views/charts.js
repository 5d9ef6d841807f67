// The Reports charts as inline vector drawings. Every colour comes from a class that the style
// sheet paints with the theme tokens, so a theme change recolours a chart without a redraw.
// Report dates are whole days at midnight universal time, so every date here is read in UTC.

import { escapeHtml } from "../core.js";
import { DAY_MS, niceAxis } from "../model/report.js";
import { plural } from "./parts/format.js";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// Coordinates are written with one decimal so the markup stays short and steady.
const r1 = (value) => Math.round(value * 10) / 10;

const timeOfDate = (value) => (value instanceof Date ? value.getTime() : Number(value));

export function shortDate(time) {
  const ms = timeOfDate(time);
  if (!Number.isFinite(ms)) return "";
  const date = new Date(ms);
  return `${date.getUTCDate()} ${MONTHS[date.getUTCMonth()]}`;
}

export function longDate(time) {
  const ms = timeOfDate(time);
  if (!Number.isFinite(ms)) return "";
  return `${WEEKDAYS[new Date(ms).getUTCDay()]} ${shortDate(ms)}`;
}

// One tick a week from the start; the end is added when it would otherwise stand unmarked more
// than two days past the last tick.
export function dateTicks(from, to) {
  const start = timeOfDate(from);
  const end = timeOfDate(to);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return [];
  const ticks = [];
  for (let time = start; time <= end; time += 7 * DAY_MS) ticks.push(time);
  if (!ticks.length || end - ticks[ticks.length - 1] > 2 * DAY_MS) ticks.push(end);
  return ticks;
}

// Sizes may be passed one by one or as an object: lineChart(series, { width, height }).
function sizes(first, second, defaults) {
  if (first && typeof first === "object") return { ...defaults, ...first };
  const [a, b] = Object.keys(defaults);
  return {
    [a]: Number(first) > 0 ? Number(first) : defaults[a],
    [b]: Number(second) > 0 ? Number(second) : defaults[b],
  };
}

function tipParts(lines) {
  return {
    tip: escapeHtml(lines.join("\n")),
    label: escapeHtml(lines.join(", ")),
  };
}

// The band that catches the pointer for one mark: from halfway to the mark before to halfway to
// the mark after, never narrower than 24 pixels.
function hitBand(x, before, after, left, right) {
  let from = before === null ? left : (before + x) / 2;
  let to = after === null ? right : (x + after) / 2;
  if (to - from < 24) {
    from = x - 12;
    to = x + 12;
  }
  return { from: r1(from), width: r1(to - from) };
}

export function progressChartLabel(series) {
  const points = series?.points || [];
  if (!points.length) return "Board progress over time: no data recorded in this period";
  const first = points[0];
  const last = points[points.length - 1];
  let text = `Board progress over time: ${Math.round(first.percent)}% on ${shortDate(first.time)}`;
  if (last !== first) text += ` to ${Math.round(last.percent)}% on ${shortDate(last.time)}`;
  const gaps = (series.gaps || []).length;
  if (gaps) text += `, with ${gaps} ${gaps === 1 ? "gap" : "gaps"} where no data was recorded`;
  return text;
}

export function pointTip(point) {
  const lines = [`${Math.round(point.percent)}%`, `Overall progress, ${longDate(point.time)}`];
  if (point.total !== null && point.total !== undefined && point.total !== "") {
    lines.push(`${point.done ?? 0} of ${point.total} done`);
  }
  return lines;
}

export function lineChart(series, width, height) {
  const size = sizes(width, height, { width: 760, height: 300 });
  const W = size.width;
  const H = size.height;
  const left = 52;
  const right = W - 24;
  const top = 30;
  const bottom = H - 38;
  const from = Number(series?.from);
  const to = Number(series?.to);
  const points = series?.points || [];
  const start = Number.isFinite(from) ? from : points.length ? points[0].time : 0;
  const end = Number.isFinite(to) ? to : points.length ? points[points.length - 1].time : start;
  const span = Math.max(end - start, DAY_MS);
  const inner = Math.max(right - left - 52, 1);
  const xOf = (time) => r1(left + 26 + ((time - start) / span) * inner);
  const yOf = (percent) => r1(bottom - (Math.max(0, Math.min(100, percent)) / 100) * (bottom - top));
  const parts = [];

  for (const level of [0, 25, 50, 75, 100]) {
    const y = yOf(level);
    parts.push(
      `<line class="ch-grid" x1="${left}" y1="${y}" x2="${right}" y2="${y}"/>` +
      `<text class="ch-axis" x="${left - 10}" y="${y}" text-anchor="end" dominant-baseline="middle">${level}%</text>`,
    );
  }
  // Every week keeps its grid line; on a narrow chart of a long period only every k-th date is
  // written, as on the bar chart, so that the labels never run into each other.
  const every = labelEvery(((7 * DAY_MS) / span) * inner);
  let lastLabel = -Infinity;
  dateTicks(start, end).forEach((tick, i) => {
    const x = xOf(tick);
    const weekly = (tick - start) % (7 * DAY_MS) === 0;
    const labelled = weekly ? i % every === 0 : x - lastLabel >= 46;
    if (labelled) lastLabel = x;
    parts.push(
      `<line class="ch-grid ch-grid-date" x1="${x}" y1="${top}" x2="${x}" y2="${bottom}"/>` +
      (labelled ? `<text class="ch-axis" x="${x}" y="${H - 12}" text-anchor="middle">${escapeHtml(shortDate(tick))}</text>` : ""),
    );
  });
  for (const gap of series?.gaps || []) {
    const x1 = xOf(gap.from);
    const x2 = xOf(gap.to);
    const wide = r1(x2 - x1);
    parts.push(`<rect class="ch-gap" x="${x1}" y="${top}" width="${Math.max(0, wide)}" height="${r1(bottom - top)}"/>`);
    if (wide > 110) {
      parts.push(`<text class="ch-gap-label" x="${r1((x1 + x2) / 2)}" y="${top + 22}" text-anchor="middle">No data recorded</text>`);
    }
  }
  // A gap is never bridged: each segment is drawn on its own.
  for (const segment of series?.segments || []) {
    if (!segment || segment.length < 2) continue;
    const line = segment.map((point, i) => `${i ? "L" : "M"}${xOf(point.time)} ${yOf(point.percent)}`).join("");
    const base = yOf(0);
    const first = xOf(segment[0].time);
    const last = xOf(segment[segment.length - 1].time);
    parts.push(
      `<path class="ch-area" d="${line}L${last} ${base}L${first} ${base}Z"/>` +
      `<path class="ch-line" d="${line}"/>`,
    );
  }
  const xs = points.map((point) => xOf(point.time));
  const labelAll = points.length <= 8;
  points.forEach((point, i) => {
    const x = xs[i];
    const y = yOf(point.percent);
    const band = hitBand(x, i ? xs[i - 1] : null, i < xs.length - 1 ? xs[i + 1] : null, left, right);
    const { tip, label } = tipParts(pointTip(point));
    let value = "";
    const isLast = i === points.length - 1;
    if (labelAll || i === 0 || isLast) {
      const anchor = labelAll ? "middle" : i === 0 ? "start" : "end";
      value = `<text class="ch-value" x="${x}" y="${r1(y - 11)}" text-anchor="${anchor}">${Math.round(point.percent)}%</text>`;
    }
    parts.push(
      `<g class="ch-pt" tabindex="0" role="img" data-tip="${tip}" aria-label="${label}">` +
      `<rect class="ch-hit" x="${band.from}" y="${top}" width="${band.width}" height="${r1(bottom - top)}"/>` +
      `<line class="ch-hover" x1="${x}" y1="${top}" x2="${x}" y2="${bottom}"/>` +
      `<circle class="ch-dot" cx="${x}" cy="${y}" r="4.5"/>` +
      value +
      `</g>`,
    );
  });
  // A labelled group rather than an image: assistive technology skips the parts of an image,
  // and every mark must be reachable with its own label.
  return (
    `<svg class="chart chart-line" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}" role="group" ` +
    `aria-label="${escapeHtml(progressChartLabel(series))}">${parts.join("")}</svg>`
  );
}

// How many slots lie between two week labels so that labels stand at least 46 pixels apart.
export function labelEvery(slot) {
  if (!(slot > 0)) return 1;
  return Math.max(1, Math.ceil(46 / slot - 1e-9));
}

// A bar with a rounded top and a square foot.
function barPath(x, y, width, height, radius) {
  const r = r1(radius);
  const foot = r1(y + height);
  const right = r1(x + width);
  return (
    `M${r1(x)} ${foot}V${r1(y + r)}` +
    (r > 0 ? `Q${r1(x)} ${r1(y)} ${r1(x + r)} ${r1(y)}H${r1(right - r)}Q${right} ${r1(y)} ${right} ${r1(y + r)}`
      : `H${right}`) +
    `V${foot}Z`
  );
}

export function barChartLabel(weeks) {
  const list = weeks || [];
  const total = list.reduce((sum, week) => sum + (Number(week.count) || 0), 0);
  return `Done per week: ${total} completed over ${plural(list.length, "week")}`;
}

export function barChart(weeks, width, height) {
  const size = sizes(width, height, { width: 760, height: 260 });
  const W = size.width;
  const H = size.height;
  const left = 44;
  const right = W - 20;
  const top = 26;
  const bottom = H - 36;
  const list = weeks || [];
  const counts = list.map((week) => Math.max(0, Number(week.count) || 0));
  const axis = niceAxis(Math.max(0, ...counts));
  const yOf = (value) => r1(bottom - (value / axis.top) * (bottom - top));
  const parts = [];
  for (const tick of axis.ticks) {
    const y = yOf(tick);
    parts.push(
      `<line class="ch-grid" x1="${left}" y1="${y}" x2="${right}" y2="${y}"/>` +
      `<text class="ch-axis" x="${left - 10}" y="${y}" text-anchor="end" dominant-baseline="middle">${tick}</text>`,
    );
  }
  const slot = list.length ? (right - left) / list.length : 0;
  const every = labelEvery(slot);
  list.forEach((week, i) => {
    const count = counts[i];
    const slotLeft = left + i * slot;
    const centre = slotLeft + slot / 2;
    const barWidth = Math.min(slot * 0.55, 120);
    const x = centre - barWidth / 2;
    const { tip, label } = tipParts([`${count} completed`, `Week of ${shortDate(week.time)}`]);
    let bar;
    let valueY;
    if (count > 0) {
      const y = yOf(count);
      const barHeight = bottom - y;
      const radius = Math.min(4, barWidth / 2, barHeight);
      bar = `<path class="ch-bar" d="${barPath(x, y, barWidth, barHeight, radius)}"/>`;
      valueY = y - 8;
    } else {
      bar = `<rect class="ch-bar ch-bar-zero" x="${r1(x)}" y="${r1(bottom - 2)}" width="${r1(barWidth)}" height="2"/>`;
      valueY = bottom - 2 - 8;
    }
    const weekLabel = i % every === 0
      ? `<text class="ch-axis" x="${r1(centre)}" y="${H - 12}" text-anchor="middle">${escapeHtml(shortDate(week.time))}</text>`
      : "";
    parts.push(
      `<g class="ch-week" tabindex="0" role="img" data-tip="${tip}" aria-label="${label}">` +
      `<rect class="ch-hit" x="${r1(slotLeft)}" y="${top}" width="${r1(slot)}" height="${r1(bottom - top)}"/>` +
      bar +
      `<text class="ch-value" x="${r1(centre)}" y="${r1(valueY)}" text-anchor="middle">${count}</text>` +
      weekLabel +
      `</g>`,
    );
  });
  return (
    `<svg class="chart chart-bars" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}" role="group" ` +
    `aria-label="${escapeHtml(barChartLabel(list))}">${parts.join("")}</svg>`
  );
}

export function ring(percent, size, stroke) {
  const measures = sizes(size, stroke, { size: 48, stroke: 7 });
  const S = measures.size;
  const T = measures.stroke;
  const radius = r1((S - T) / 2);
  const centre = r1(S / 2);
  const held = Math.max(0, Math.min(100, Number(percent) || 0));
  const circumference = 2 * Math.PI * radius;
  const length = r1((held / 100) * circumference);
  // The arc starts at the top and runs clockwise: the circle's own start (3 o'clock) turned back
  // by a quarter. A zero arc is left out, as round ends would still draw a dot.
  const arc = length > 0
    ? `<circle class="ring-arc" cx="${centre}" cy="${centre}" r="${radius}" stroke-width="${T}" ` +
      `stroke-dasharray="${length} ${r1(circumference + T)}" transform="rotate(-90 ${centre} ${centre})"/>`
    : "";
  return (
    `<svg class="ring" viewBox="0 0 ${S} ${S}" width="${S}" height="${S}" aria-hidden="true" focusable="false">` +
    `<circle class="ring-track" cx="${centre}" cy="${centre}" r="${radius}" stroke-width="${T}"/>` +
    arc +
    `</svg>`
  );
}
