// Finding boards by name and tasks by title or notes across every loaded board, and the
// pop-up of results under the header's search box.

import { escapeHtml, isNote } from "../core.js";
import { boardById, itemsOf } from "../data/store.js";
import { lineIcon, taskIcon } from "./parts/icon.js";
import { statusSymbol } from "./parts/status-symbol.js";
import { SEARCH_LIMIT, SEARCH_POP_ID } from "./frame.js";

const e = escapeHtml;
const lower = (value) => String(value ?? "").toLocaleLowerCase();

// Each task's searched text, lower-cased, kept beside the task object: lower-casing five
// thousand titles with their notes on every key in the search box took most of a keystroke in
// the desktop window's engine (30-60 ms, against 1 ms in Chromium). The title and notes it was
// made from are kept with it, so a task changed in place is lower-cased afresh.
const searchedText = new WeakMap();

function haystack(item) {
  const title = item.titleMarkdown ?? "";
  const notes = item.descriptionMarkdown ? String(item.descriptionMarkdown) : "";
  const kept = searchedText.get(item);
  if (kept && kept.title === title && kept.notes === notes) return kept.text;
  const text = lower(`${title} ${notes}`);
  searchedText.set(item, { title, notes, text });
  return text;
}

export function searchResults(state, query, { limit = SEARCH_LIMIT } = {}) {
  const needle = lower(String(query ?? "").trim());
  if (!needle) return [];
  const results = [];
  for (const board of state?.boards || []) {
    if (board && lower(board.title).includes(needle)) results.push({ type: "board", board });
  }
  for (const boardId of state?.loadedBoards || []) {
    const board = boardById(state, boardId);
    for (const item of itemsOf(state, boardId)) {
      if (!item || typeof item !== "object" || isNote(item)) continue;
      if (haystack(item).includes(needle)) {
        results.push({ type: "task", item, board });
      }
    }
  }
  return results.slice(0, Math.max(0, limit));
}

// What a result opens, as its row's action and data attributes carry it: Enter in the search box
// and a click on the row both go by this.
export function resultTarget(result) {
  if (result?.type === "board") return { action: "open-board", board: String(result.board?.boardId ?? ""), item: null };
  const item = result?.item || {};
  return { action: "open-task", board: String(item.boardId ?? result?.board?.boardId ?? ""), item: String(item.itemId ?? "") };
}

// Each row is keyed by its place, so a key that changes the results while the pop-up keeps its
// place and its number of rows rewrites only the rows whose result changed, and the pop-up
// itself stays: the desktop window's engine repainted the whole window each time a new pop-up
// took the old one's place (Chromium repaints the pop-up alone).
const rowKey = (at) => ` data-region="sr:${at}"`;

// The rows are options of a listbox that the search box drives with the arrows while keeping
// the focus, so they stay out of the Tab order; the pointer still clicks them.
function row(result, at, iconSrc) {
  const cls = `sr-row${at === 0 ? " is-first" : ""}`;
  const target = resultTarget(result);
  const open = `<button type="button" class="${cls}" id="sr-${at}"${rowKey(at)} role="option" aria-selected="false" tabindex="-1"`
    + ` data-action="${target.action}" data-board="${e(target.board)}"`;
  if (result.type === "board") {
    const board = result.board || {};
    return `${open}>`
      + `<span class="sr-lead">${lineIcon("folder", 20)}</span><span class="sr-title">${e(board.title ?? "")}</span>`
      + `<span class="sr-where">Board</span></button>`;
  }
  const item = result.item || {};
  const lead = (item.icon && taskIcon(item.icon, 20, iconSrc)) || statusSymbol(item.status, 20);
  return `${open} data-item="${e(target.item)}">`
    + `<span class="sr-lead">${lead}</span><span class="sr-title">${e(item.titleMarkdown ?? "")}</span>`
    + `<span class="sr-where">${e(result.board?.title ?? "")}</span></button>`;
}

export function renderSearchResults(results, { query = "", iconSrc, rect } = {}) {
  if (!String(query ?? "").trim()) return "";
  const box = rect || { top: 0, bottom: 0, left: 0, width: 0 };
  const top = Math.round(Number(box.bottom) + 6 || 6);
  const left = Math.round(Number(box.left) || 0);
  const width = Math.max(320, Math.round(Number(box.width) || 0));
  const list = results || [];
  const body = list.length
    ? list.map((result, at) => row(result, at, iconSrc)).join("")
    // A listbox must hold options, so the line is one that cannot be picked.
    : `<p class="sr-none"${rowKey("none")} role="option" aria-disabled="true" aria-selected="false">Nothing found</p>`;
  return `<div class="search-pop" id="${SEARCH_POP_ID}" role="listbox" aria-label="Search results"`
    + ` style="top:${top}px;left:${left}px;width:${width}px">${body}</div>`;
}
