// Short texts the views share: how long ago, counted nouns, sentence fragments, percentages.

import { nowMs, timeOf } from "../../core.js";

const MINUTE = 60 * 1000;

// Units round down, so "3 days ago" never means less than the three days after which work
// counts as stale.
export function updatedAgo(time, now) {
  const at = timeOf(time);
  if (!Number.isFinite(at)) return "";
  const minutes = Math.max(0, Math.floor((nowMs(now) - at) / MINUTE));
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? "1 day ago" : `${days} days ago`;
}

export function plural(count, one, many = `${one}s`) {
  return `${count} ${count === 1 ? one : many}`;
}

// Lowers a text's first letter to continue a sentence, unless it begins an acronym or a
// name written in capitals ("API down").
export function lowerFirst(text) {
  const value = text === null || text === undefined ? "" : String(text);
  if (value.length < 2) return value.toLowerCase();
  if (/[A-Z]/.test(value[1])) return value;
  return value[0].toLowerCase() + value.slice(1);
}

export function percentText(value) {
  if (value === null || value === undefined || value === "") return "";
  const number = Number(value);
  if (!Number.isFinite(number)) return "";
  return `${Math.round(number)}%`;
}
