import { test } from "node:test";
import assert from "node:assert/strict";
import {
  latestChange, boardUpdatedAt, urgentItems, boardSummary, homeModel, archivedRows, inArchiveFold,
} from "../../model/summary.js";

const NOW = new Date("2026-10-28T12:00:00Z");
const ago = (hours) => new Date(NOW.getTime() - hours * 3600000).toISOString();
const task = (itemId, extra = {}) => ({ itemId, kind: "task", status: "todo", parentId: null, updatedAt: ago(1), ...extra });

test("latestChange and boardUpdatedAt", () => {
  const items = [task("a", { updatedAt: ago(5) }), task("b", { updatedAt: ago(2), updatedBy: { account: " Bo " } })];
  assert.deepEqual(latestChange(items), { at: ago(2), by: { account: "Bo", override: "" } });
  assert.equal(latestChange([task("x", { updatedAt: null })]), null);
  const cases = [
    [{ lastChangeAt: ago(10), updatedAt: ago(20) }, items, ago(10)],
    [{ updatedAt: ago(20) }, items, ago(2)],
    [{ updatedAt: ago(20), createdAt: ago(30) }, [], ago(20)],
    [{ createdAt: ago(30) }, [], ago(30)],
    [{}, [], null],
    [null, [], null],
  ];
  for (const [board, list, expected] of cases) assert.equal(boardUpdatedAt(board, list), expected, JSON.stringify(board));
});

test("urgentItems puts failed first and includes paused work", () => {
  const items = [
    task("paused", { status: "paused", updatedAt: ago(24) }),
    task("idle", { updatedAt: ago(24 * 7) }),
    { itemId: "note", kind: "note", status: "blocked" },
    task("fine"),
  ];
  assert.deepEqual(urgentItems(items, { now: NOW }).map((row) => [row.item.itemId, row.kind]),
    [["paused", "paused"], ["idle", "stale"]]);
  const mixed = [
    task("blocked-old", { status: "blocked", updatedAt: ago(5) }),
    task("blocked-new", { status: "blocked", updatedAt: ago(1) }),
    task("failed", { status: "failed" }),
    task("paused-idle", { status: "paused", updatedAt: ago(80) }),
  ];
  assert.deepEqual(urgentItems(mixed, { now: NOW, limit: 4 }).map((row) => [row.item.itemId, row.kind]),
    [["failed", "failed"], ["blocked-new", "blocked"], ["blocked-old", "blocked"], ["paused-idle", "stale"]]);
  assert.equal(urgentItems(mixed, { now: NOW }).length, 2);
});

test("boardSummary counts tasks and subtasks once and leaves notes out", () => {
  const board = { boardId: "b" };
  const items = [
    task("a", { status: "done", effectiveProgressPercent: 100 }),
    task("a1", { parentId: "a", status: "blocked", effectiveProgressPercent: 0 }),
    { itemId: "n", kind: "note", status: "todo", effectiveProgressPercent: 5 },
  ];
  const summary = boardSummary(board, items, { now: NOW });
  assert.equal(summary.total, 2);
  assert.equal(summary.progress, 50);
  assert.equal(summary.counts.done, 1);
  assert.equal(summary.counts.todo, 0);
  assert.equal(summary.attention[0].board, board);
  assert.equal(summary.items, items);
  assert.equal(boardSummary(board, undefined, { now: NOW }).total, 0);
});

test("archivedRows and homeModel", () => {
  const boards = [
    { boardId: "old", lastChangeAt: ago(50) },
    { boardId: "new", lastChangeAt: ago(1) },
    { boardId: "never" },
    { boardId: "arch1", archivedAt: ago(100) },
    { boardId: "arch2", archivedAt: ago(10) },
    { boardId: "arch3", archivedAt: "not a time" },
  ];
  assert.equal(inArchiveFold(boards[3]), true);
  assert.deepEqual(archivedRows(boards).map((b) => b.boardId), ["arch2", "arch1", "arch3"]);
  const itemsByBoard = new Map([
    ["old", [task("o1", { status: "blocked", boardId: "old" }), task("o2", { status: "blocked", boardId: "old" })]],
    ["new", [task("n1", { updatedAt: ago(100) })]],
    ["arch1", [task("x", { status: "failed", boardId: "arch1" })]],
  ]);
  const home = homeModel(boards, itemsByBoard, { now: NOW });
  assert.deepEqual(home.summaries.map((s) => s.board.boardId), ["new", "old", "never"]);
  assert.deepEqual(home.attention.map((e) => [e.item.itemId, e.kind, e.board.boardId]),
    [["o1", "blocked", "old"], ["n1", "stale", "new"], ["o2", "blocked", "old"]]);
  assert.deepEqual(home.archived.map((b) => b.boardId), ["arch2", "arch1", "arch3"]);
  // A plain object of lists works as well as a Map.
  assert.equal(homeModel(boards, Object.fromEntries(itemsByBoard), { now: NOW }).attention.length, 3);
});

test("urgent rows and archived boards keep the input order among equal and unreadable times", async () => {
  const { urgentItems: urgentOf, archivedRows: archivedOf } = await import("../../model/summary.js");
  const now = Date.parse("2026-10-28T12:00:00Z");
  const items = [
    { itemId: "a", kind: "task", status: "paused", updatedAt: "garbage" },
    { itemId: "b", kind: "task", status: "blocked", updatedAt: "2026-10-27T00:00:00Z" },
    { itemId: "c", kind: "task", status: "paused", updatedAt: "2026-10-27T10:00:00Z" },
    { itemId: "d", kind: "task", status: "blocked", updatedAt: "2026-10-27T00:00:00Z" },
    { itemId: "e", kind: "task", status: "paused", updatedAt: "2026-10-27T10:00:00Z" },
    { itemId: "f", kind: "task", status: "failed", updatedAt: null },
  ];
  assert.deepEqual(urgentOf(items, { now, limit: 10 }).map((row) => row.item.itemId), ["f", "b", "d", "c", "e", "a"]);

  const archived = [
    { boardId: "x", archivedAt: "never" },
    { boardId: "y", archivedAt: "2026-10-02T00:00:00Z" },
    { boardId: "w", archivedAt: "2026-10-02T00:00:00Z" },
    { boardId: "v", archivedAt: "2026-10-09T00:00:00Z" },
  ];
  assert.deepEqual(archivedOf(archived).map((board) => board.boardId), ["v", "y", "w", "x"]);
});
