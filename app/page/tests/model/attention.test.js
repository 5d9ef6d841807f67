import { test } from "node:test";
import assert from "node:assert/strict";
import {
  recencyMap, isStale, reasonOf, attentionKind, attentionList, interleaveByKind, attentionDetail,
  dueWords, NO_REASON,
} from "../../model/attention.js";

const NOW = new Date("2026-10-28T12:00:00Z");
const ago = (hours) => new Date(NOW.getTime() - hours * 3600000).toISOString();
const task = (itemId, extra = {}) => ({ itemId, kind: "task", status: "todo", parentId: null, updatedAt: ago(1), ...extra });

test("recency climbs from the newest descendant", () => {
  const items = [
    task("p", { updatedAt: ago(24 * 7), updatedBy: { account: "Old" } }),
    task("c", { parentId: "p", updatedAt: ago(1), updatedBy: { account: "New" } }),
    task("g", { parentId: "c", updatedAt: ago(2), updatedBy: { account: "Grand" } }),
    task("q", { updatedAt: undefined, createdAt: ago(5) }),
    task("r", { updatedAt: undefined }),
    task("orphan", { parentId: "gone", updatedAt: ago(3) }),
    task("tie", { updatedAt: ago(4), updatedBy: { account: "First" } }),
    task("tiechild", { parentId: "tie", updatedAt: ago(4), updatedBy: { account: "Second" } }),
  ];
  const map = recencyMap(items);
  assert.deepEqual(map.get("p"), { at: ago(1), by: { account: "New" } });
  assert.deepEqual(map.get("c"), { at: ago(1), by: { account: "New" } });
  assert.deepEqual(map.get("q"), { at: ago(5), by: null });
  assert.deepEqual(map.get("r"), { at: null, by: null });
  assert.equal(map.get("orphan").at, ago(3));
  assert.equal(map.get("tie").by.account, "First");
  assert.equal(isStale(items[0], map, NOW), false);
  assert.equal(isStale(items[0], map.get("p"), NOW), false);
  assert.equal(isStale(items[0], null, NOW), true, "falls back to its own updatedAt");
});

test("recencyMap survives a parent cycle", () => {
  const map = recencyMap([task("a", { parentId: "b" }), task("b", { parentId: "a" })]);
  assert.equal(map.size, 2);
});

test("stale and attention kinds", () => {
  const cases = [
    // item, kind, stale
    [task("a", { updatedAt: ago(72) }), "stale", true],
    [task("a", { updatedAt: ago(71.9) }), null, false],
    [task("a", { status: "paused", updatedAt: ago(100) }), "stale", true],
    [task("a", { status: "failed", updatedAt: ago(100), dueAt: ago(50) }), "failed", false],
    [task("a", { status: "done", updatedAt: ago(100), dueAt: ago(50) }), null, false],
    [task("a", { status: "blocked", dueAt: ago(1) }), "blocked", false],
    [task("a", { dueAt: ago(1), updatedAt: ago(100) }), "overdue", true],
    [{ itemId: "n", kind: "note", status: "blocked", updatedAt: ago(100) }, null, false],
    [task("a", { updatedAt: null, createdAt: null }), null, false],
  ];
  for (const [item, kind, stale] of cases) {
    const map = recencyMap([item]);
    assert.equal(attentionKind(item, map, NOW), kind, JSON.stringify(item));
    assert.equal(isStale(item, map, NOW), stale, JSON.stringify(item));
  }
  assert.equal(reasonOf({ statusReason: "  waiting  " }), "waiting");
  assert.equal(reasonOf({ statusReason: "  " }), NO_REASON);
  assert.equal(reasonOf({}), NO_REASON);
});

test("attentionList orders by kind, then within each kind", () => {
  const items = [
    task("stale-new", { updatedAt: ago(80) }),
    task("blocked-old", { status: "blocked", updatedAt: ago(10), statusReason: " waiting " }),
    task("over-late", { dueAt: ago(2) }),
    task("failed", { status: "failed", updatedAt: ago(5) }),
    task("blocked-new", { status: "blocked", updatedAt: ago(1), dueAt: ago(3) }),
    task("stale-old", { updatedAt: ago(200), updatedBy: { account: " Ann ", override: "" } }),
    task("over-early", { dueAt: ago(30) }),
    task("fine"),
  ];
  const board = { boardId: "b" };
  const list = attentionList(items, { now: NOW, boardOf: () => board });
  assert.deepEqual(list.map((entry) => entry.item.itemId),
    ["blocked-new", "blocked-old", "failed", "over-early", "over-late", "stale-old", "stale-new"]);
  const [blockedNew, blockedOld, failed] = list;
  assert.equal(blockedNew.overdue, true);
  assert.equal(blockedNew.reason, NO_REASON);
  assert.equal(blockedOld.reason, "waiting");
  assert.equal(failed.overdue, false);
  assert.equal(list[3].reason, "");
  assert.equal(list[5].board, board);
  assert.deepEqual(list[5].by, { account: "Ann", override: "" });
  assert.equal(attentionList(items.slice(0, 1), { now: NOW })[0].board, null);
});

test("interleaveByKind takes one of each kind in turn", () => {
  const entries = ["blocked", "blocked", "blocked", "stale", "overdue", "stale"].map((kind, n) => ({ kind, n }));
  assert.deepEqual(interleaveByKind(entries).map((entry) => entry.n), [0, 4, 3, 1, 5, 2]);
  const list = attentionList([
    task("b1", { status: "blocked" }), task("b2", { status: "blocked" }), task("b3", { status: "blocked" }),
    task("s", { updatedAt: ago(100) }),
  ], { now: NOW });
  assert.deepEqual(interleaveByKind(list).slice(0, 2).map((entry) => entry.kind), ["blocked", "stale"]);
  assert.deepEqual(interleaveByKind([]), []);
});

test("dueWords counts calendar days in the local zone", () => {
  const now = new Date(2026, 9, 28, 0, 30); // half past midnight, local
  const cases = [
    [new Date(2026, 9, 28, 0, 5), "today"],
    [new Date(2026, 9, 28, 23, 59), "today"],
    [new Date(2026, 9, 27, 23, 0), "yesterday"], // ninety minutes ago
    [new Date(2026, 9, 27, 0, 0), "yesterday"],
    [new Date(2026, 9, 25, 12, 0), "3 days ago"],
    [new Date(2026, 9, 29, 1, 0), "29 Oct"],
    [new Date(2027, 0, 2, 1, 0), "2 Jan"],
  ];
  for (const [due, expected] of cases) assert.equal(dueWords(due.toISOString(), now), expected, due.toString());
  assert.equal(dueWords("nonsense", now), "");
});

test("dueWords counts a day across a clock change as one day", () => {
  const zone = process.env.TZ;
  process.env.TZ = "Europe/London";
  try {
    // The clocks went back on 25 October 2026, so that day had 25 hours.
    const now = new Date(2026, 9, 26, 10, 0);
    assert.equal(now.getTimezoneOffset(), 0, "the zone took effect");
    assert.equal(dueWords(new Date(2026, 9, 25, 9, 0).toISOString(), now), "yesterday");
    assert.equal(dueWords(new Date(2026, 9, 24, 9, 0).toISOString(), now), "2 days ago");
    // They went forward on 29 March 2026, a day of 23 hours.
    assert.equal(dueWords(new Date(2026, 2, 29, 9, 0).toISOString(), new Date(2026, 2, 28, 10, 0)), "29 Mar");
    assert.equal(dueWords(new Date(2026, 2, 28, 9, 0).toISOString(), new Date(2026, 2, 30, 10, 0)), "2 days ago");
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});

test("attentionDetail", () => {
  const now = new Date(2026, 9, 28, 12, 0);
  const hoursAgo = (hours) => new Date(now.getTime() - hours * 3600000).toISOString();
  const cases = [
    [{ kind: "blocked", reason: "waiting", item: {} }, "waiting"],
    [{ kind: "failed", reason: "", item: { statusReason: "" } }, NO_REASON],
    [{ kind: "overdue", item: { dueAt: new Date(2026, 9, 27, 18, 0).toISOString() } }, "Due yesterday"],
    [{ kind: "overdue", item: { dueAt: null } }, "Overdue"],
    [{ kind: "stale", at: hoursAgo(10 * 24 + 20), item: {} }, "No update for 10 days"],
    [{ kind: "stale", at: hoursAgo(3 * 24 + 5), item: {} }, "No update for 3 days"],
    [{ kind: "stale", at: hoursAgo(1), item: {} }, "No update for 3 days"],
  ];
  for (const [entry, expected] of cases) assert.equal(attentionDetail(entry, now), expected, entry.kind);
});

test("recency climbs a 10,000-deep chain of subtasks", () => {
  const depth = 10000;
  // The deepest subtask is the newest change; every ancestor is older than the one below it.
  const chain = Array.from({ length: depth }, (_, i) => task(`t${i}`, {
    parentId: i ? `t${i - 1}` : null,
    updatedAt: ago(depth - i + 100),
    updatedBy: { account: `A${i}` },
  }));
  chain[depth - 1].updatedAt = ago(1);
  const map = recencyMap(chain);
  assert.equal(map.size, depth);
  for (const id of ["t0", "t5000", `t${depth - 1}`]) {
    assert.deepEqual(map.get(id), { at: ago(1), by: { account: `A${depth - 1}` } }, id);
  }
  // The stale rule reads the climbed time, so the old root is not stale.
  assert.equal(isStale(chain[0], map, NOW), false);
});

test("attentionList orders ties and unreadable times as the plain comparator does", async () => {
  const { attentionList: listOf, recencyMap: recencyOf, ATTENTION_KINDS: kinds } = await import("../../model/attention.js");
  const now = Date.parse("2026-10-28T12:00:00Z");
  const times = ["2026-10-01T00:00:00Z", "2026-10-01T00:00:00Z", "2026-10-20T08:00:00Z", "not a time", "", null, "2026-09-30"];
  let state = 11;
  const pick = (list) => list[(state = (state * 1103515245 + 12345) % 2147483648) % list.length];
  const items = [];
  for (let i = 0; i < 300; i += 1) {
    items.push({
      itemId: `i${i}`, kind: "task", status: pick(["blocked", "failed", "todo", "inprogress", "done"]),
      dueAt: pick(times), updatedAt: pick(times), createdAt: pick(times),
    });
  }
  // The comparator the list was sorted with before its keys were worked out once.
  const t0 = (v) => (Number.isFinite(Date.parse(v)) ? Date.parse(v) : 0);
  const rank = (kind) => kinds.indexOf(kind);
  const reference = (a, b) => rank(a.kind) - rank(b.kind)
    || (a.kind === "overdue" ? t0(a.item.dueAt) - t0(b.item.dueAt)
      : a.kind === "stale" ? t0(a.at) - t0(b.at) : t0(b.at) - t0(a.at));
  const sorted = listOf(items, { now, recency: recencyOf(items) });
  const expected = [...sorted].sort((a, b) => items.indexOf(a.item) - items.indexOf(b.item)).sort(reference);
  assert.deepEqual(sorted.map((entry) => entry.item.itemId), expected.map((entry) => entry.item.itemId));
  assert.deepEqual(new Set(sorted.map((entry) => entry.kind)), new Set(kinds));
});
