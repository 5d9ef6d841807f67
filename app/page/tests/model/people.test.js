import { test } from "node:test";
import assert from "node:assert/strict";
import { teamModel, filterTeam, latestEventBy, emptyCounts } from "../../model/people.js";
import * as identity from "../../model/identity.js";

let seq = 0;
const task = (status, creator, extra = {}) => ({ itemId: `i${++seq}`, kind: "task", status, creator, ...extra });

const people = [
  {
    accountId: "1", account: "ada", role: "moderator", lastActivityAt: "2026-10-01T10:00:00Z",
    overrides: [{ name: "Scout", lastActivityAt: "2026-10-05T09:00:00Z" }],
  },
  { accountId: "2", account: "ben", lastActivityAt: null, overrides: [] },
];

test("teamModel counts tasks by creator, folds overrides into their account and keeps members first", () => {
  const items = [
    task("todo", { accountId: "1", account: "ada", override: "" }),
    task("blocked", { accountId: "1", account: "ada", override: "Bot" }),
    task("done", { accountId: "1", account: "ADA", override: "bot" }),
    task("failed", { accountId: "9", account: "zoe", override: "" }),
    { itemId: "n1", kind: "note", status: "todo", creator: { accountId: "2", account: "ben" } },
    task("cancelled", null),
    // An older server names the creator only by text; matched by name whatever the case.
    { itemId: "old", kind: "task", status: "inprogress", createdBy: "BEN" },
  ];
  const model = teamModel(people, items);

  assert.deepEqual(model.accounts.map((a) => [a.key, a.member, a.role]), [
    ["a:1", true, "moderator"],
    ["a:2", true, "member"],
    ["a:9", false, "member"],
  ]);
  const [ada, ben, zoe] = model.accounts;
  // Active covers blocked and failed; done is done alone; notes count nowhere.
  assert.deepEqual(ada.counts, { active: 2, blocked: 1, failed: 0, done: 1 });
  assert.deepEqual(ben.counts, { active: 1, blocked: 0, failed: 0, done: 0 });
  assert.deepEqual(zoe.counts, { active: 1, blocked: 0, failed: 1, done: 0 });
  assert.equal(zoe.lastActivityAt, null, "creating a task is not activity");
  assert.deepEqual(zoe.overrides, []);

  // Bot and bot are one override row, named as first seen, after the server's own.
  assert.deepEqual(ada.overrides.map((o) => [o.key, o.name, o.lastActivityAt]), [
    ["o:1:scout", "Scout", "2026-10-05T09:00:00Z"],
    ["o:1:bot", "Bot", null],
  ]);
  assert.deepEqual(ada.overrides[1].counts, { active: 1, blocked: 1, failed: 0, done: 1 });
  assert.equal(ada.lastActivityAt, "2026-10-05T09:00:00Z", "an override's newer event counts for the account");
  assert.equal(model.accountCount, 3);
  assert.equal(model.overrideCount, 2);
});

test("teamModel matches by id when both sides have one, else by name ignoring case", () => {
  const members = [
    { accountId: "1", account: "sam" },
    { account: "Kim" },
  ];
  const items = [
    // Same name as the first member but another id: a different person.
    task("todo", { accountId: "5", account: "sam" }),
    // Renamed since, but the id still matches.
    task("todo", { accountId: "1", account: "samuel" }),
    // The row has no id, so the name decides.
    task("todo", { accountId: "3", account: "kim" }),
  ];
  const { accounts } = teamModel(members, items);
  assert.deepEqual(accounts.map((a) => [a.key, a.counts.active, a.member]), [
    ["a:1", 1, true],
    ["a:Kim", 1, true],
    ["a:5", 1, false],
  ]);
});

test("teamModel puts the server's former members after its members and keeps a missing time from winning", () => {
  const { accounts } = teamModel(
    [{ accountId: "2", account: "ben", member: false, overrides: [{ name: "y", lastActivityAt: "2026-09-01T00:00:00Z" }] },
      { accountId: "1", account: "ada", lastActivityAt: "2026-10-02T00:00:00Z", overrides: [{ name: "x", lastActivityAt: null }] }],
    [],
  );
  assert.deepEqual(accounts.map((a) => a.account), ["ada", "ben"]);
  assert.equal(accounts[0].lastActivityAt, "2026-10-02T00:00:00Z");
  assert.equal(accounts[1].lastActivityAt, "2026-09-01T00:00:00Z");
  assert.equal(accounts[1].member, false);
  assert.deepEqual(accounts[0].counts, emptyCounts());
});

test("filterTeam", async (t) => {
  const { accounts } = teamModel(
    [{ accountId: "1", account: "Ada", overrides: [{ name: "Scout" }, { name: "Builder" }] },
      { accountId: "2", account: "Ben", overrides: [{ name: "Ada's helper" }] },
      { accountId: "3", account: "Chloe", overrides: [] }],
    [],
  );
  const rows = [
    // query, expected [account, overrides] pairs
    ["", [["Ada", ["Scout", "Builder"]], ["Ben", ["Ada's helper"]], ["Chloe", []]]],
    ["  ADA ", [["Ada", ["Scout", "Builder"]], ["Ben", ["Ada's helper"]]]],
    ["scout", [["Ada", ["Scout"]]]],
    ["chl", [["Chloe", []]]],
    ["nobody", []],
  ];
  for (const [query, expected] of rows) {
    await t.test(JSON.stringify(query), () => {
      const got = filterTeam(accounts, query).map((a) => [a.account, a.overrides.map((o) => o.name)]);
      assert.deepEqual(got, expected);
    });
  }
  assert.equal(accounts[0].overrides.length, 2, "filtering leaves the model untouched");
});

test("latestEventBy picks the newest event by an identity", () => {
  const events = [
    { id: 1, at: "2026-10-01T10:00:00Z", actor: { account: "ada", override: "" } },
    { id: 2, at: "2026-10-03T10:00:00Z", actor: { account: "ADA", override: "Bot" } },
    { id: 3, at: "2026-10-03T10:00:00Z", actor: { account: "ada", override: "bot" } },
    { id: 4, at: "2026-10-09T10:00:00Z", actor: { account: "ben", override: "" } },
    { id: 5, at: "2026-10-02T10:00:00Z", actor: null, source: "system" },
  ];
  assert.equal(latestEventBy(events, { account: "Ada" }).id, 2, "any override counts for the account; a tie keeps the first");
  assert.equal(latestEventBy(events, { account: "ada", override: "BOT" }).id, 2);
  assert.equal(latestEventBy(events, { account: "ada", override: "Scout" }), null);
  assert.equal(latestEventBy([], { account: "ada" }), null);
});

// The plain scan teamModel replaced, kept here as the reference its maps must agree with.
function scanModel(peopleList, items) {
  const { creatorOf } = identity;
  const present = (v) => v !== undefined && v !== null && String(v) !== "";
  const same = (a, b) => String(a ?? "").toLowerCase() === String(b ?? "").toLowerCase();
  const rows = peopleList.filter(Boolean).map((p) => ({
    accountId: present(p.accountId) ? p.accountId : null, account: p.account ?? "", member: p.member !== false,
    counts: 0, overrides: (p.overrides || []).filter((o) => o && present(o.name)).map((o) => ({ name: o.name, counts: 0 })),
  }));
  for (const item of items) {
    if (!item || item.kind !== "task") continue;
    const creator = creatorOf(item);
    if (!creator) continue;
    const accountId = creator.accountId ?? item.creator?.accountId ?? null;
    let row = rows.find((r) => (present(accountId) && present(r.accountId)
      ? String(r.accountId) === String(accountId) : same(r.account, creator.account)));
    if (!row) {
      row = { accountId: present(accountId) ? accountId : null, account: creator.account ?? "", member: false, counts: 0, overrides: [] };
      rows.push(row);
    }
    row.counts += 1;
    if (creator.override) {
      let sub = row.overrides.find((o) => same(o.name, creator.override));
      if (!sub) row.overrides.push(sub = { name: creator.override, counts: 0 });
      sub.counts += 1;
    }
  }
  return [...rows.filter((r) => r.member), ...rows.filter((r) => !r.member)].map((r) => [
    r.accountId, r.account, r.counts, r.overrides.map((o) => [o.name, o.counts]),
  ]);
}

test("teamModel finds rows as the plain scan does: ids first, names whatever the case, earliest row wins", () => {
  const mixed = [
    { accountId: "1", account: "ada", overrides: [{ name: "Bot" }, { name: "BOT" }] },
    { account: "Ben" },
    { accountId: "3", account: "ben" },
    { accountId: "4", account: "ADA" },
    null,
  ];
  // A small random walk over ids, names in several cases and overrides, the same every run.
  let state = 7;
  const pick = (list) => list[(state = (state * 1103515245 + 12345) % 2147483648) % list.length];
  const items = [];
  for (let i = 0; i < 400; i += 1) {
    const creator = { accountId: pick(["1", "3", "4", "9", null, 1, ""]), account: pick(["ada", "ADA", "ben", "Ben", "zoe", "Zoe", ""]), override: pick(["", "", "bot", "Bot", "Scout", "scout"]) };
    items.push(pick([
      { itemId: `i${i}`, kind: "task", status: "todo", creator },
      { itemId: `i${i}`, kind: "task", status: "done", createdBy: creator.account },
    ]));
  }
  const model = teamModel(mixed, items);
  const total = (c) => c.active + c.blocked + c.failed + c.done;
  assert.deepEqual(
    model.accounts.map((r) => [r.accountId, r.account, null, r.overrides.map((o) => [o.name, null])]),
    scanModel(mixed, items).map(([id, account, , overrides]) => [id, account, null, overrides.map(([name]) => [name, null])]),
  );
  // Every counted task lands in the same row: compare the per-row totals of todo and done.
  const counted = model.accounts.map((r) => [r.counts.active + r.counts.done, r.overrides.map((o) => o.counts.active + o.counts.done)]);
  assert.deepEqual(counted, scanModel(mixed, items).map(([, , n, overrides]) => [n, overrides.map(([, m]) => m)]));
  assert.ok(total(model.accounts[0].counts) > 0);
});
