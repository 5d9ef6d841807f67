import { test } from "node:test";
import assert from "node:assert/strict";
import { serverLevel, capabilities, notYet, PRIORITY_CHOICES } from "../../model/server.js";

const FEATURES = ["people", "activity", "report", "settings", "icons", "reorder", "deleteCategory", "keepActive"];

test("server levels", () => {
  assert.equal(serverLevel([]), "unknown");
  assert.equal(serverLevel(null), "unknown");
  assert.equal(serverLevel([{ boardId: "a" }, { boardId: "b", archiveSource: null }]), "current");
  assert.equal(serverLevel([{ boardId: "a", title: "x" }]), "older");
});

test("capabilities before any read hide nothing", () => {
  const caps = capabilities([]);
  assert.equal(caps.level, "unknown");
  for (const name of FEATURES) assert.equal(caps[name], true, name);
  assert.equal(caps.pollFloor, 0);
  assert.equal(caps.priorities, PRIORITY_CHOICES.current);
});

test("capabilities of an older server", () => {
  const caps = capabilities([{ boardId: "a" }]);
  assert.equal(caps.older, true);
  for (const name of FEATURES) assert.equal(caps[name], false, name);
  assert.deepEqual(caps.priorities.map((choice) => choice.value), [1, 2, 3]);
  assert.equal(caps.pollFloor, 30);
});

test("missing routes hide only their feature", () => {
  const boards = [{ boardId: "a", lastChangeAt: "2026-01-01T00:00:00Z" }];
  const cases = [
    [["report"], ["report"]],
    [["activity"], ["people", "activity"]],
    [["people"], ["people"]],
    [["categoryOrder", "categoryDelete"], ["reorder", "deleteCategory"]],
    [[], []],
  ];
  for (const [missing, hidden] of cases) {
    const caps = capabilities(boards, new Set(missing));
    for (const name of FEATURES) assert.equal(caps[name], !hidden.includes(name), `${missing} ${name}`);
  }
  // A route that answered an HTML 404 counts as missing before any board is read.
  assert.equal(capabilities([], new Set(["icons"])).icons, false);
});

test("notYet", () => {
  assert.equal(notYet("Reports"), "Reports is not available on this server yet.");
});
