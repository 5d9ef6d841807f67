import { test } from "node:test";
import assert from "node:assert/strict";
import { csvCell, boardCsv, csvFileName, CSV_COLUMNS } from "../../model/export.js";

test("csvCell makes formula starts inert and quotes what needs it", async (t) => {
  const rows = [
    [null, ""],
    [undefined, ""],
    [0, "0"],
    [false, "false"],
    ["plain", "plain"],
    ["=SUM(A1:A9)", "'=SUM(A1:A9)"],
    ["+44 20", "'+44 20"],
    ["-1", "'-1"],
    ["@cmd", "'@cmd"],
    ["\tx", "'\tx"],
    ["\rx", "\"'\rx\""],
    ["\nx", "\"'\nx\""],
    ["\0x", "'\0x"],
    ["a,b", "\"a,b\""],
    ['say "hi"', '"say ""hi"""'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ["line\r\nbreak", "\"line\r\nbreak\""],
    ["a=b", "a=b"],
  ];
  for (const [value, cell] of rows) {
    await t.test(JSON.stringify(value), () => assert.equal(csvCell(value), cell));
  }
});

const board = { boardId: "b1", title: "Launch, v2" };
const categories = [{ categoryId: "c1", name: "Doing" }, { categoryId: "c9", name: "Elsewhere" }];

test("boardCsv writes one row per item with a byte order mark and CRLF line ends", () => {
  const items = [
    {
      itemId: "t1", kind: "task", categoryId: "c1", parentId: null, titleMarkdown: "=cmd|' /C calc'!A0",
      status: "inprogress", statusReason: "", percentComplete: 33.6, dueAt: "2026-10-28T17:00:00Z", priority: 4,
      flagged: true, descriptionMarkdown: "first line\nsecond", creator: { accountId: "1", account: "ada", override: "Bot" },
      createdAt: "2026-10-01T00:00:00Z", updatedBy: { account: "ben", override: "" }, updatedAt: "2026-10-02T00:00:00Z",
    },
    {
      itemId: "s1", kind: "task", categoryId: "c1", parentId: "t1", titleMarkdown: 'Say "yes"', status: "blocked",
      statusReason: "Waiting", percentComplete: null, dueAt: null, priority: 7, flagged: false, createdBy: "chloe",
    },
    { itemId: "n1", kind: "note", categoryId: "gone", parentId: "missing", titleMarkdown: "Note", status: "todo", percentComplete: 50, priority: 2 },
  ];
  const text = boardCsv(board, categories, items);
  assert.ok(text.startsWith("\uFEFF"));
  assert.ok(text.endsWith("\r\n"));
  const lines = text.slice(1).split("\r\n");
  assert.equal(lines.pop(), "", "the last line is ended too");
  assert.equal(lines[0], CSV_COLUMNS.join(","));
  assert.equal(lines[1], [
    '"Launch, v2"', "Doing", "Task", "", "'=cmd|' /C calc'!A0", "In progress", "", "34", "2026-10-28T17:00:00Z",
    "Highest", "Yes", '"first line\nsecond"', "'@Bot (ada)", "2026-10-01T00:00:00Z", "ben", "2026-10-02T00:00:00Z", "t1",
  ].join(","));
  assert.equal(lines[2], ['"Launch, v2"', "Doing", "Subtask", "'=cmd|' /C calc'!A0", '"Say ""yes"""', "Blocked", "Waiting", "", "", "", "", "", "chloe", "", "", "", "s1"].join(","));
  assert.equal(lines[3], ['"Launch, v2"', "", "Note", "", "Note", "", "", "", "", "", "", "", "", "", "", "", "n1"].join(","));
  assert.equal(lines.length, 4);
});

test("boardCsv of a board with no items is the mark and the header line", () => {
  assert.equal(boardCsv(board, categories, []), `\uFEFF${CSV_COLUMNS.join(",")}\r\n`);
});

test("csvFileName", async (t) => {
  const rows = [
    [{ title: "  Launch plan: Q4 (draft)!  " }, "launch-plan-q4-draft.csv"],
    [{ title: "?!… —" }, "board.csv"],
    [{ title: "Café Übersicht 2026" }, "caf-bersicht-2026.csv"],
    [{ title: "" }, "board.csv"],
    [{}, "board.csv"],
    [null, "board.csv"],
  ];
  for (const [b, name] of rows) {
    await t.test(JSON.stringify(b), () => assert.equal(csvFileName(b), name));
  }
});
