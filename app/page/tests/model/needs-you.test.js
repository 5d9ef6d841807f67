import { test } from "node:test";
import assert from "node:assert/strict";
import { needsYou, noticeKey, noticeOf, noticeKind, NOTICE_TITLE_CHARS } from "../../model/needs-you.js";

const BEFORE = Date.parse("2026-10-28T12:00:00Z");
const AFTER = BEFORE + 5000;
const at = (ms) => new Date(ms).toISOString();

const ME = { accountId: "7", name: "Ana" };
const ana = { account: "Ana", override: "" };
const anaAgent = { account: "Ana", override: "helper" };
const bo = { account: "Bo", override: "" };
const byAna = { account: "Ana", override: "", accountId: "7" };
const byBo = { account: "Bo", override: "", accountId: "8" };

// A task as the server sends it; `changed` moves its time and revision as a real write does.
function task(extra = {}) {
  return {
    itemId: "t1",
    kind: "task",
    status: "inprogress",
    titleMarkdown: "Ship the brochure",
    creator: byAna,
    updatedBy: ana,
    updatedAt: at(BEFORE - 60000),
    entityRevision: 1,
    dueAt: null,
    ...extra,
  };
}
const changed = (item, extra) => ({ ...item, updatedAt: at(AFTER - 1000), entityRevision: item.entityRevision + 1, ...extra });

const read = (items, ms, boardId = "b1") => ({ itemsByBoard: new Map([[boardId, items]]), at: ms });
const kindsOf = (entries) => entries.map((entry) => `${entry.item.itemId}:${entry.kind}`);

test("what is new since the last read, for the person's own tasks", () => {
  const mine = task();
  const bosTask = task({ creator: byBo, updatedBy: bo });
  const dueSoon = task({ dueAt: at(BEFORE + 2000) });
  const cases = [
    // name, item before (or null), item after, expected
    ["another account blocks a task the person created", mine, changed(mine, { status: "blocked", updatedBy: bo }), ["t1:blocked"]],
    ["another account fails it", mine, changed(mine, { status: "failed", updatedBy: bo }), ["t1:failed"]],
    ["the person blocks it themselves", mine, changed(mine, { status: "blocked", updatedBy: ana }), []],
    ["an agent under the person's account is another hand", mine, changed(mine, { status: "blocked", updatedBy: anaAgent }), ["t1:blocked"]],
    ["someone else's task blocked by its owner", bosTask, changed(bosTask, { status: "blocked", updatedBy: bo }), []],
    ["someone else's task the person changed last",
      task({ creator: byBo, updatedBy: ana }), changed(task({ creator: byBo }), { status: "blocked", updatedBy: bo }), ["t1:blocked"]],
    ["already blocked: a new reason is no news",
      task({ status: "blocked" }), changed(task({ status: "blocked" }), { statusReason: "waiting", updatedBy: bo }), []],
    ["a task unblocked is no news", task({ status: "blocked" }), changed(mine, { status: "todo", updatedBy: bo }), []],
    ["the due time passes between the reads", dueSoon, dueSoon, ["t1:overdue"]],
    ["the due time had passed before", task({ dueAt: at(BEFORE - 1) }), task({ dueAt: at(BEFORE - 1) }), []],
    ["the person moves their own due date into the past", mine, changed(mine, { dueAt: at(BEFORE - 1000) }), []],
    ["another account moves it into the past", mine, changed(mine, { dueAt: at(BEFORE - 1000), updatedBy: bo }), ["t1:overdue"]],
    // Blocked already heads the attention list for it; passing the due date adds nothing.
    ["a blocked task passes its due time", task({ status: "blocked", dueAt: at(BEFORE + 2000) }),
      task({ status: "blocked", dueAt: at(BEFORE + 2000) }), []],
    ["an overdue task is then blocked", task({ dueAt: at(BEFORE - 1) }),
      changed(task({ dueAt: at(BEFORE - 1) }), { status: "blocked", updatedBy: bo }), ["t1:blocked"]],
    ["a finished task is never overdue", task({ status: "done", dueAt: at(BEFORE + 2000) }),
      task({ status: "done", dueAt: at(BEFORE + 2000) }), []],
    ["a note is not work", task({ kind: "note" }), changed(task({ kind: "note" }), { status: "blocked", updatedBy: bo }), []],
    ["a new task the person created, blocked before the read", null, task({ status: "blocked", updatedBy: bo }), ["t1:blocked"]],
    ["a new task someone else created blocked", null, task({ status: "blocked", creator: byBo, updatedBy: bo }), []],
    ["an older server's creator text names the person",
      task({ creator: null, createdBy: " Ana ", updatedBy: bo }),
      changed(task({ creator: null, createdBy: "Ana" }), { status: "failed", updatedBy: bo }), ["t1:failed"]],
    // Ids decide when both sides have one: another account may carry the same name.
    ["another account of the same name", task({ creator: { ...byAna, accountId: "9" }, updatedBy: bo }),
      changed(task({ creator: { ...byAna, accountId: "9" } }), { status: "blocked", updatedBy: bo }), []],
    ["an id sent as a number", task({ creator: { ...byAna, accountId: 7 } }),
      changed(task({ creator: { ...byAna, accountId: 7 } }), { status: "blocked", updatedBy: bo }), ["t1:blocked"]],
  ];
  for (const [name, before, after, expected] of cases) {
    const previous = read(before ? [before] : [], BEFORE);
    const current = read([after], AFTER);
    assert.deepEqual(kindsOf(needsYou(previous, current, { person: ME })), expected, name);
  }
});

test("nothing on a first read, for nobody, or on a board the last read did not hold", () => {
  const blocked = changed(task(), { status: "blocked", updatedBy: bo });
  const current = read([blocked], AFTER);
  assert.deepEqual(needsYou(null, current, { person: ME }), [], "first read after a start or a sign-in");
  assert.deepEqual(needsYou(read([task()], BEFORE), current, { person: null }), [], "account not known yet");
  assert.deepEqual(needsYou(read([task()], BEFORE), current, { person: { name: " " } }), []);
  assert.deepEqual(needsYou(read([task()], BEFORE, "b0"), current, { person: ME }), [], "board newly read");
  // The person known by name only still finds the tasks they created.
  assert.deepEqual(kindsOf(needsYou(read([task()], BEFORE), current, { person: { name: "Ana" } })), ["t1:blocked"]);
});

test("never twice for the same task and kind", () => {
  const first = task();
  const blocked = changed(first, { status: "blocked", updatedBy: bo });
  const found = needsYou(read([first], BEFORE), read([blocked], AFTER), { person: ME });
  assert.equal(found.length, 1);
  const notified = new Set(found.map(noticeKey));
  // Unblocked and blocked again later: already told.
  const again = changed(blocked, { status: "blocked", updatedBy: bo });
  assert.deepEqual(needsYou(read([{ ...blocked, status: "todo" }], AFTER), read([again], AFTER + 5000), { person: ME, notified }), []);
  // A new kind for the same task is news.
  const failed = changed(blocked, { status: "failed", updatedBy: bo });
  assert.deepEqual(kindsOf(needsYou(read([blocked], AFTER), read([failed], AFTER + 5000), { person: ME, notified })), ["t1:failed"]);
});

test("several boards in one pass, in board order; an object map works too", () => {
  const a = task({ itemId: "a" });
  const b = task({ itemId: "b" });
  const previous = { itemsByBoard: { b1: [a], b2: [b] }, at: BEFORE };
  const current = {
    itemsByBoard: new Map([["b1", [changed(a, { status: "failed", updatedBy: bo })]], ["b2", [changed(b, { status: "blocked", updatedBy: bo })]]]),
    at: AFTER,
  };
  const found = needsYou(previous, current, { person: ME });
  assert.deepEqual(found.map((entry) => [entry.boardId, entry.item.itemId, entry.kind]), [["b1", "a", "failed"], ["b2", "b", "blocked"]]);
});

test("noticeKind reads blocked, failed, then overdue", () => {
  assert.equal(noticeKind(task({ status: "blocked", dueAt: at(BEFORE - 1) }), AFTER), "blocked");
  assert.equal(noticeKind(task({ status: "failed", dueAt: at(BEFORE - 1) }), AFTER), "failed");
  assert.equal(noticeKind(task({ dueAt: at(BEFORE - 1) }), AFTER), "overdue");
  assert.equal(noticeKind(task({ status: "paused" }), AFTER), null);
  assert.equal(noticeKind(task({ kind: "note", status: "blocked" }), AFTER), null);
});

test("one notice per pass: one task names itself, several are counted", () => {
  const boards = [{ boardId: "b1", title: "Autumn launch" }, { boardId: "b2", title: "Website" }];
  const entry = (itemId, kind, boardId, title = `Task ${itemId}`) => ({ kind, boardId, item: task({ itemId, titleMarkdown: title }) });

  assert.equal(noticeOf([], boards), null);
  assert.deepEqual(noticeOf([entry("a", "blocked", "b1", "Print  the\nflyers ")], boards),
    { title: "Print the flyers", body: "Blocked \u00b7 Autumn launch", boardId: "b1", taskId: "a" });
  assert.deepEqual(noticeOf([entry("a", "overdue", "gone", "")], boards),
    { title: "Untitled task", body: "Overdue", boardId: "gone", taskId: "a" });

  const two = noticeOf([entry("a", "blocked", "b1"), entry("b", "failed", "b1")], boards);
  assert.deepEqual(two, { title: "2 tasks need attention", body: "Blocked: Task a\nFailed: Task b", boardId: "b1", taskId: "" });

  const five = noticeOf(["a", "b", "c", "d", "e"].map((id, i) => entry(id, "overdue", i ? "b2" : "b1")), boards);
  assert.equal(five.title, "5 tasks need attention");
  assert.equal(five.body, "Overdue: Task a\nOverdue: Task b\nOverdue: Task c\nand 2 more");
  assert.equal(five.boardId, "", "tasks on several boards open Home");

  const long = noticeOf([entry("a", "failed", "b1", "x".repeat(500))], boards);
  assert.equal(long.title.length, NOTICE_TITLE_CHARS);
  assert.ok(long.title.endsWith("\u2026"));
});
