// A board as CSV text that a spreadsheet opens safely, and its file name.

import { PRIORITY_NAMES } from "./server.js";
import { statusLabel } from "./status.js";
import { creatorOf, identityLabel, toActor } from "./identity.js";

export const CSV_COLUMNS = Object.freeze([
  "Board", "Category", "Type", "Parent", "Title", "Status", "Status reason",
  "Percent complete", "Due", "Priority", "Flagged", "Notes", "Created by",
  "Created", "Updated by", "Updated", "Item id",
]);

// A spreadsheet runs a cell that starts with one of these as a formula (or, for
// the control characters, strips them and looks again), so such a cell is
// prefixed with a quote.
const FORMULA_START = /^[=+\-@\t\r\n\0]/;
const NEEDS_QUOTES = /["\r\n,]/;

export function csvCell(value) {
  if (value === null || value === undefined) return "";
  let text = String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  if (NEEDS_QUOTES.test(text)) text = `"${text.replaceAll('"', '""')}"`;
  return text;
}

const textOr = (value) => (value === null || value === undefined ? "" : value);

function priorityName(value) {
  const n = typeof value === "number" ? value : Number.NaN;
  return Number.isInteger(n) && n >= 0 && n < PRIORITY_NAMES.length ? PRIORITY_NAMES[n] : "";
}

function percentCell(value) {
  if (value === null || value === undefined || value === "") return "";
  const n = Number(value);
  return Number.isFinite(n) ? String(Math.round(n)) : "";
}

function row(board, categoryNames, byId, item) {
  const note = item.kind === "note";
  const hasParent = item.parentId !== null && item.parentId !== undefined && item.parentId !== "";
  const parent = hasParent ? byId.get(String(item.parentId)) : null;
  const creator = creatorOf(item);
  const updater = toActor(item.updatedBy);
  return [
    textOr(board?.title),
    categoryNames.get(String(item.categoryId)) ?? "",
    note ? "Note" : hasParent ? "Subtask" : "Task",
    parent ? textOr(parent.titleMarkdown) : "",
    textOr(item.titleMarkdown),
    note ? "" : statusLabel(item.status),
    textOr(item.statusReason),
    note ? "" : percentCell(item.percentComplete),
    textOr(item.dueAt),
    note ? "" : priorityName(item.priority),
    item.flagged === true ? "Yes" : "",
    textOr(item.descriptionMarkdown),
    creator ? identityLabel(creator) : "",
    textOr(item.createdAt),
    updater ? identityLabel(updater) : "",
    textOr(item.updatedAt),
    textOr(item.itemId),
  ];
}

const line = (cells) => `${cells.map(csvCell).join(",")}\r\n`;

export function boardCsv(board, categories, items) {
  const list = Array.isArray(items) ? items.filter(Boolean) : [];
  const categoryNames = new Map();
  for (const c of Array.isArray(categories) ? categories : []) {
    if (c && !categoryNames.has(String(c.categoryId))) categoryNames.set(String(c.categoryId), textOr(c.name));
  }
  const byId = new Map(list.map((item) => [String(item.itemId), item]));
  // The byte order mark makes spreadsheets read the file as UTF-8.
  let text = `\uFEFF${line(CSV_COLUMNS)}`;
  for (const item of list) text += line(row(board, categoryNames, byId, item));
  return text;
}

export function csvFileName(board) {
  const title = typeof board?.title === "string" && board.title ? board.title : "board";
  const slug = title.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-+|-+$/g, "").toLowerCase();
  return `${slug || "board"}.csv`;
}
