import { test } from "node:test";
import assert from "node:assert/strict";
import {
  escapeHtml, workRank, byWorkState, completionChange, subtreeIds, isCurrentBoard,
  boardRenameRefusal, isOverdue, overdueItems, overallCompletion, isActive, statusCounts,
  percentIsSet, changedFields, formatDueDate, dateTimeInputValue, STATUS_KEYS, statusLabels,
  FINISHED_STATUSES, TERMINAL_STATUSES,
} from "../core.js";

test("escapeHtml escapes the five characters once and treats null as empty", () => {
  assert.equal(escapeHtml(null), "");
  assert.equal(escapeHtml(undefined), "");
  assert.equal(escapeHtml(`<a href="x">Tom & 'Jo'</a>`),
    "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#039;Jo&#039;&lt;/a&gt;");
  assert.equal(escapeHtml("&lt;"), "&amp;lt;");
  assert.equal(escapeHtml(0), "0");
});

test("status sets and labels", () => {
  assert.equal(STATUS_KEYS.length, 9);
  assert.deepEqual(Object.keys(statusLabels), [...STATUS_KEYS]);
  assert.deepEqual([...FINISHED_STATUSES].sort(), ["abandoned", "cancelled", "done", "skipped"]);
  assert.ok(TERMINAL_STATUSES.has("failed") && !FINISHED_STATUSES.has("failed"));
});

test("workRank and byWorkState regroup stably", () => {
  const rows = [
    { id: 1, status: "done" }, { id: 2, status: "todo" }, { id: 3, status: "paused" },
    { id: 4, status: "todo" }, { id: 5, status: "abandoned" }, { id: 6, status: "blocked" },
  ];
  assert.deepEqual(byWorkState(rows).map((row) => row.id), [2, 4, 6, 3, 1, 5]);
  assert.deepEqual(rows.map(workRank), [2, 0, 1, 0, 2, 0]);
  assert.deepEqual(byWorkState([]), []);
});

test("completionChange reopens a done item and finishes anything else", () => {
  assert.deepEqual(completionChange({ status: "done", percentComplete: 100 }),
    { status: "todo", percentComplete: null });
  for (const status of ["todo", "failed", "cancelled"]) {
    assert.deepEqual(completionChange({ status }), { status: "done" });
  }
});

test("subtreeIds walks breadth first in the items' order", () => {
  const items = [
    { itemId: "a", parentId: null }, { itemId: "b", parentId: "a" }, { itemId: "c", parentId: "b" },
    { itemId: "d", parentId: "a" }, { itemId: "e", parentId: null },
  ];
  assert.deepEqual(subtreeIds(items, "a"), ["a", "b", "d", "c"]);
  assert.deepEqual(subtreeIds(items, "e"), ["e"]);
  // A cycle in a malformed answer must not loop.
  assert.deepEqual(subtreeIds([{ itemId: "x", parentId: "y" }, { itemId: "y", parentId: "x" }], "x"), ["x", "y"]);
});

test("boardRenameRefusal checks in its order", () => {
  const plain = { title: "Work" };
  const current = { title: " current " };
  const archived = { title: "Old", archivedAt: "2026-01-01T00:00:00Z" };
  const cases = [
    [plain, "   ", "Give the board a name"],
    [plain, "x".repeat(121), "A board name can be at most 120 characters."],
    [plain, "😀".repeat(120), ""], // 120 code points, 240 UTF-16 units
    [current, "Other", "The Current board keeps its name. Make another board for other work."],
    [current, "x".repeat(121), "A board name can be at most 120 characters."],
    [plain, " CURRENT ", "Current is the name of each account's default board, so no other board can take it."],
    [archived, "Current", "Current is the name of each account's default board, so no other board can take it."],
    [archived, "New", "This board is archived. Restore it to rename it."],
    [{ ...current, archivedAt: "2026-01-01T00:00:00Z" }, "Other", "The Current board keeps its name. Make another board for other work."],
    [plain, "  New name ", ""],
  ];
  for (const [board, title, expected] of cases) {
    assert.equal(boardRenameRefusal(board, title), expected, `${board.title} -> ${title}`);
  }
  assert.equal(isCurrentBoard(null), false);
  assert.equal(isCurrentBoard({ title: "CURRENT" }), true);
});

test("overdue follows the due instant and skips terminal work", () => {
  const now = new Date("2026-10-28T12:00:00Z");
  const cases = [
    [{ dueAt: "2026-10-28T11:59:00Z", status: "todo" }, true],
    [{ dueAt: "2026-10-28T12:00:00Z", status: "todo" }, false],
    [{ dueAt: "2026-10-27T00:00:00Z", status: "failed" }, false],
    [{ dueAt: "2026-10-27T00:00:00Z", status: "done" }, false],
    [{ dueAt: null, status: "todo" }, false],
    [{ dueAt: "not a date", status: "todo" }, false],
  ];
  for (const [item, expected] of cases) assert.equal(isOverdue(item, now), expected, JSON.stringify(item));
  const note = { kind: "note", dueAt: "2026-01-01T00:00:00Z", status: "todo" };
  assert.deepEqual(overdueItems([note, cases[0][0]], now), [cases[0][0]]);
});

test("overallCompletion averages set values, halves up", () => {
  assert.equal(overallCompletion([{ effectiveProgressPercent: null }, {}]), 0);
  assert.equal(overallCompletion([]), 0);
  assert.equal(overallCompletion([{ effectiveProgressPercent: 50 }, { effectiveProgressPercent: 51 }, {}]), 51);
  assert.equal(overallCompletion([{ effectiveProgressPercent: 0 }, { effectiveProgressPercent: 100 }, { effectiveProgressPercent: null }]), 50);
});

test("isActive and statusCounts leave notes out", () => {
  const items = [
    { kind: "task", status: "blocked" }, { kind: "task", status: "done" },
    { kind: "note", status: "todo" }, { kind: "task", status: "weird" }, { kind: "task", status: "blocked" },
  ];
  assert.deepEqual(items.map(isActive), [true, false, false, true, true]);
  const counts = statusCounts(items);
  assert.equal(counts.blocked, 2);
  assert.equal(counts.done, 1);
  assert.equal(counts.todo, 0);
  assert.equal(Object.keys(counts).length, 9);
});

test("percentIsSet", () => {
  const cases = [[null, false], [undefined, false], ["", false], ["  ", false], ["abc", false],
    [0, true], ["0", true], ["62.5", true], [Infinity, false]];
  for (const [value, expected] of cases) assert.equal(percentIsSet(value), expected, String(value));
});

test("changedFields returns only real changes", () => {
  const item = {
    titleMarkdown: "Write", descriptionMarkdown: "", status: "todo", statusReason: "",
    percentComplete: null, priority: 2, dueAt: "2026-10-28T17:00:00.000Z", flagged: false,
  };
  const same = {
    titleMarkdown: "  Write ", descriptionMarkdown: "", status: "todo", statusReason: "",
    percentComplete: "", priority: "2", dueAt: dateTimeInputValue(item.dueAt), flagged: false,
  };
  assert.deepEqual(changedFields(item, same), {});
  // The same instant written with an offset is no change.
  assert.deepEqual(changedFields({ ...item, dueAt: "2026-10-28T18:00:00+01:00" }, same), {});
  // Missing percentage counts as null.
  const { percentComplete, ...noPercent } = item;
  assert.equal(percentComplete, null);
  assert.deepEqual(changedFields(noPercent, same), {});

  const cases = [
    [{ titleMarkdown: " New " }, { titleMarkdown: "New" }],
    [{ descriptionMarkdown: " " }, { descriptionMarkdown: " " }],
    [{ status: "done" }, { status: "done" }],
    [{ percentComplete: "40" }, { percentComplete: 40 }],
    [{ priority: "4" }, { priority: 4 }],
    [{ dueAt: "" }, { dueAt: null }],
    [{ flagged: true }, { flagged: true }],
  ];
  for (const [change, expected] of cases) {
    assert.deepEqual(changedFields(item, { ...same, ...change }), expected, JSON.stringify(change));
  }
  assert.deepEqual(changedFields({ ...item, dueAt: null }, { ...same, dueAt: "2026-10-28T17:00" }),
    { dueAt: new Date("2026-10-28T17:00").toISOString() });
  assert.deepEqual(changedFields({ ...item, percentComplete: 30 }, { ...same, percentComplete: "" }),
    { percentComplete: null });
});

test("formatDueDate and dateTimeInputValue use the local zone in the British order", () => {
  const local = new Date(2026, 9, 28, 17, 5);
  assert.equal(formatDueDate(local.toISOString()), "28 Oct 2026, 17:05");
  assert.equal(formatDueDate(new Date(2026, 0, 3, 9, 0).toISOString()), "3 Jan 2026, 09:00");
  assert.equal(dateTimeInputValue(local.toISOString()), "2026-10-28T17:05");
  for (const bad of ["not a date", "", null, undefined, {}]) {
    assert.equal(formatDueDate(bad), "");
    assert.equal(dateTimeInputValue(bad), "");
  }
});
