// How recently a board changed, and the exact time a hover shows.

import { nowMs, shortMonth, timeOf } from "../core.js";
import { DAY_MS, STALE_DAYS } from "./attention.js";

const MINUTE_MS = 60000;
const HOUR_MS = 3600000;
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// Every figure is rounded down, so three days is never said of less than three days.
export function relativeTime(value, now) {
  const at = timeOf(value);
  if (!Number.isFinite(at)) return "";
  const since = Math.max(0, nowMs(now) - at);
  if (since < MINUTE_MS) return "just now";
  if (since < HOUR_MS) return `${Math.floor(since / MINUTE_MS)} min ago`;
  if (since < DAY_MS) return `${Math.floor(since / HOUR_MS)}h ago`;
  const days = Math.floor(since / DAY_MS);
  return days === 1 ? "1 day ago" : `${days} days ago`;
}

export function archivesWords(days) {
  if (days === null || days === undefined) return "";
  if (days === 0) return "Archives soon";
  return `Archives in ${days} ${days === 1 ? "day" : "days"}`;
}

export function freshness(board, updatedAt, { now } = {}) {
  const at = timeOf(updatedAt);
  if (!Number.isFinite(at)) return null;
  const ms = nowMs(now);
  const stale = Math.max(0, ms - at) / DAY_MS >= STALE_DAYS;
  // The server owns the idle period; the page only counts down to the time it names.
  const archivesAt = board && !board.archivedAt ? timeOf(board.archivesAt) : NaN;
  const archivesIn = stale && Number.isFinite(archivesAt)
    ? Math.max(0, Math.ceil((archivesAt - ms) / DAY_MS))
    : null;
  return {
    at: new Date(at).toISOString(),
    label: `Updated ${relativeTime(at, ms)}`,
    stale,
    archivesIn,
    archivesText: archivesWords(archivesIn),
  };
}

const pad = (number) => String(number).padStart(2, "0");

export function exactTime(value) {
  const ms = timeOf(value);
  if (!Number.isFinite(ms)) return "";
  const date = new Date(ms);
  return `${WEEKDAYS[date.getDay()]} ${date.getDate()} ${shortMonth(date)} ${date.getFullYear()}, `
    + `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
