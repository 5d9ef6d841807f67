import { test } from "node:test";
import assert from "node:assert/strict";
import { avatarTone, renderTeam, renderTeamState, selectedPerson } from "../../views/team.js";
import { teamModel } from "../../model/people.js";
import { statusCounts, tasksOnly } from "../../core.js";
import { NASTY, assertInert, count, find, has, text } from "../support/markup.js";

const NOW = new Date("2026-10-28T12:00:00Z");
let seq = 0;
const task = (status, creator) => ({ itemId: `i${++seq}`, kind: "task", status, creator });

const people = [
  { accountId: "1", account: "ada", role: "moderator", lastActivityAt: "2026-10-28T10:00:00Z", overrides: [{ name: "Scout" }] },
  { accountId: "2", account: "ben", overrides: [] },
];
const items = [
  task("todo", { accountId: "1", account: "ada" }),
  task("blocked", { accountId: "1", account: "ada", override: "Scout" }),
  task("done", { accountId: "1", account: "ada", override: "Bot" }),
  task("failed", { accountId: "1", account: "ada", override: "bot" }),
  task("inprogress", { accountId: "2", account: "ben" }),
  task("cancelled", { accountId: "2", account: "ben" }),
  // Someone who has left the board but still has work on it.
  task("done", { accountId: "9", account: "zoe" }),
  { itemId: "n1", kind: "note", status: "todo", creator: { accountId: "2", account: "ben" } },
];
const model = teamModel(people, items);
const board = { boardId: "b1", title: "Launch" };
const render = (context = {}) => renderTeam(model, { board, now: NOW, ...context });

// The four numbers of each row, keyed by the row's data-key.
function rowCounts(html) {
  const rows = {};
  for (const chunk of html.split('role="row"').slice(1)) {
    const key = /data-key="([^"]*)"/.exec(chunk)?.[1];
    if (!key) continue;
    rows[key] = [...chunk.matchAll(/class="tnum[^"]*">(\d+)</g)].map((m) => Number(m[1]));
  }
  return rows;
}

test("a board's totals are the sums of the account rows, overrides counted once", () => {
  const rows = rowCounts(render());
  const accounts = Object.entries(rows).filter(([key]) => key.startsWith("a:")).map(([, counts]) => counts);
  const sum = accounts.reduce((acc, counts) => acc.map((value, i) => value + counts[i]), [0, 0, 0, 0]);
  const all = statusCounts(tasksOnly(items));
  const active = tasksOnly(items).filter((item) => !["done", "cancelled", "skipped", "abandoned"].includes(item.status)).length;
  assert.deepEqual(sum, [active, all.blocked, all.failed, all.done]);
  // Bot and bot are one override, under ada, with its own figures inside hers.
  assert.deepEqual(Object.keys(rows), ["a:1", "o:1:scout", "o:1:bot", "a:2", "a:9"]);
  assert.deepEqual(rows["a:1"], [3, 1, 1, 1]);
  assert.deepEqual(rows["o:1:bot"], [1, 0, 1, 1]);
});

test("rows: tags, handles, the tree's last row and plain zeros except Active", () => {
  const html = render();
  const tags = find(html, { cls: "tag" }).map((t) => t.classes.includes("tag-former"));
  assert.deepEqual(tags, [false, false, true], "the former member comes last");
  assert.match(text(html), /zoe Former member/);
  assert.match(text(html), /@Scout \(ada\)/);
  assert.deepEqual(find(html, { cls: "trow-override" }).map((t) => t.classes.includes("is-last")), [false, true]);
  // zoe's only task is done: her Active is 0 yet keeps its colour; the other zeros are plain.
  const zoe = html.slice(html.indexOf('data-key="a:9"'));
  assert.deepEqual([...zoe.matchAll(/class="tnum ([^"]*)"/g)].map((m) => m[1]), ["tnum-blue", "tnum-zero", "tnum-zero", "tnum-green"]);
  const lastCells = [...html.matchAll(/class="tcell tlast" role="cell">(.*?)<\/div>/g)].map((m) => text(m[1]));
  assert.deepEqual(lastCells, ["2h ago", "No activity", "No activity", "No activity", "No activity"]);
  assert.match(text(html), /3 accounts · 2 display overrides/);
});

test("folding hides an account's overrides and its button names the account", () => {
  const open = render();
  const button = find(open, { tag: "button", attrs: { "data-action": "toggle-person", "data-key": "a:1" } })[0];
  assert.equal(button.attrs.get("aria-expanded"), "true");
  assert.equal(button.attrs.get("aria-label"), "Hide display names for ada");
  assert.equal(count(open, { cls: "trow-override" }), 2);
  // Accounts without overrides keep the gap where the button would be.
  assert.equal(count(open, { tag: "button", attrs: { "data-action": "toggle-person" } }), 1);

  for (const collapsed of [new Set(["a:1"]), ["a:1"]]) {
    const folded = render({ collapsed });
    const shut = find(folded, { tag: "button", attrs: { "data-key": "a:1" } })[0];
    assert.equal(shut.attrs.get("aria-expanded"), "false");
    assert.equal(shut.attrs.get("aria-label"), "Show display names for ada");
    assert.ok(shut.classes.includes("is-folded"));
    assert.equal(count(folded, { cls: "trow-override" }), 0);
  }
});

test("the people search keeps an account for a matching override, or says no one matches", () => {
  const cases = [
    // query, rows shown
    ["scout", ["a:1", "o:1:scout"]],
    ["ADA", ["a:1", "o:1:scout", "o:1:bot"]],
    ["  ben ", ["a:2"]],
    ["", ["a:1", "o:1:scout", "o:1:bot", "a:2", "a:9"]],
    ["nobody", []],
  ];
  for (const [query, keys] of cases) {
    const html = render({ query });
    assert.deepEqual(Object.keys(rowCounts(html)), keys, `"${query}"`);
    assert.equal(find(html, { tag: "input", attrs: { id: "people-search" } })[0].attrs.get("value"), query);
  }
  assert.match(text(render({ query: " nobody " })), /No one matches "nobody"\./);
  // The foot counts the whole team, not the rows found.
  assert.match(text(render({ query: "ben" })), /3 accounts · 2 display overrides/);
  assert.equal(count(render({ query: "nobody" }), { tag: "section", cls: "tdetail" }), 0);
});

test("the detail strip shows the selection, or the first account", () => {
  const events = [
    { at: "2026-10-28T09:00:00Z", action: "status", detail: { to: "blocked" }, actor: { account: "ada", override: "Scout" }, itemTitle: "Fix the build" },
    { at: "2026-10-28T11:00:00Z", action: "title", actor: { account: "ADA" }, itemTitle: "" },
    { at: "2026-10-20T11:00:00Z", action: "created", actor: { account: "ben" }, itemTitle: "Old" },
  ];
  const strip = (context) => {
    const html = render({ events, ...context });
    return text(html.slice(html.indexOf('<section class="tdetail"')));
  };
  const cases = [
    // selected, strip text pieces
    [null, ["ada Account", "Role Moderator", "Account ada", "a task", "Updated title · 1h ago"]],
    ["o:1:scout", ["Scout @Scout (ada)", "Display name Scout", "Account ada", "Fix the build", "Updated status to Blocked · 3h ago"]],
    ["a:2", ["ben Account", "Role Member", "Old", "Created the task · 8 days ago"]],
    ["a:9", ["zoe Former member", "No recorded changes yet"]],
    ["o:1:bot", ["No recorded changes yet"]],
    // A selection filtered away falls back to the first row shown.
    ["gone", ["ada Account"]],
  ];
  for (const [selected, pieces] of cases) {
    const shown = strip({ selected });
    for (const piece of pieces) assert.ok(shown.includes(piece), `${selected}: "${piece}" in "${shown}"`);
  }
  const html = render({ selected: "o:1:scout" });
  assert.deepEqual(find(html, { cls: "is-selected" }).map((t) => t.attrs.get("data-key")), ["o:1:scout"]);
  assert.deepEqual(find(html, { attrs: { "aria-current": "true" } }).map((t) => t.attrs.get("data-key")), ["o:1:scout"]);
  assert.ok(has(html, { tag: "section", cls: "tdetail", attrs: { "aria-label": "Selected person" } }));
  assert.equal(selectedPerson([], "a:1"), null);
  assert.equal(selectedPerson(model.accounts, "o:1:bot").override.name, "Bot");
});

test("every data text is escaped, in text and in attributes", () => {
  const [nasty, quote] = NASTY;
  const evilPeople = [{ accountId: quote, account: nasty, overrides: [{ name: quote }] }];
  const evilItems = [task("todo", { accountId: quote, account: nasty, override: quote })];
  const evil = teamModel(evilPeople, evilItems);
  const events = [{ at: "2026-10-28T11:00:00Z", action: "title", actor: { account: nasty, override: quote }, itemTitle: nasty }];
  for (const selected of [null, evil.accounts[0].overrides[0].key]) {
    const html = renderTeam(evil, { board: { title: nasty }, now: NOW, query: quote, events, selected });
    assertInert(html);
  }
  const html = renderTeam(evil, { board: { title: nasty }, now: NOW, query: "" });
  const keys = find(html, { attrs: { "data-action": "select-person" } }).map((t) => t.attrs.get("data-key"));
  assert.deepEqual(keys, [`a:${quote}`, `o:${quote}:${quote.toLowerCase()}`]);
  assert.equal(find(html, { tag: "button" })[0].attrs.get("aria-label"), `Hide display names for ${nasty}`);
});

test("avatar tones follow the name's code points", () => {
  const cases = [
    ["", 0],
    ["A", 5],
    ["Ann", 3],
    // One code point above the 16-bit range counts once, not as two halves.
    ["😀", 2],
  ];
  for (const [name, tone] of cases) assert.equal(avatarTone(name), tone, name);
  const html = render();
  const first = find(html, { cls: "avatar" })[0];
  assert.ok(first.classes.includes(`av-${avatarTone("ada")}`));
  assert.equal(first.attrs.get("aria-hidden"), "true");
  assert.equal(first.attrs.get("style"), "--s:44px");
  assert.equal(find(html, { cls: ["trow-override"] }).length, 2);
  assert.match(html, /class="avatar av-\d" style="--s:40px" aria-hidden="true">S</);
});

test("the Team states", () => {
  const cases = [
    ["forbidden", "Team is for the moderators of this board."],
    ["unavailable", "Team is not available on this server yet."],
    ["error", "The team on Launch could not be loaded."],
    ["loading", "Loading the team"],
  ];
  for (const [kind, sentence] of cases) {
    const html = renderTeamState(kind, board);
    assert.equal(text(html), `Team ${sentence}`, kind);
    assert.ok(has(html, { tag: "section", cls: ["card", "empty-card"] }), kind);
  }
  assertInert(renderTeamState("error", { title: NASTY[0] }), [NASTY[0]]);
});
