import { test } from "node:test";
import assert from "node:assert/strict";
import { freshness, exactTime, relativeTime } from "../../model/freshness.js";

const NOW = new Date("2026-10-28T12:00:00Z");
const hours = (n) => new Date(NOW.getTime() + n * 3600000).toISOString();

test("relative wording rounds down", () => {
  const cases = [
    [hours(0), "just now"], [hours(1 / 120), "just now"], [hours(-59 / 3600), "just now"],
    [hours(-1 / 60), "1 min ago"], [hours(-59.9 / 60), "59 min ago"], [hours(-1), "1h ago"],
    [hours(-23.99), "23h ago"], [hours(-24), "1 day ago"], [hours(-71.9), "2 days ago"], [hours(-72), "3 days ago"],
  ];
  for (const [value, expected] of cases) assert.equal(relativeTime(value, NOW), expected, value);
});

test("freshness counts down to the server's archive time on stale boards", () => {
  const cases = [
    // board, updatedAt, stale, archivesIn, archivesText
    [{ archivesAt: hours(36) }, hours(-120), true, 2, "Archives in 2 days"],
    [{ archivesAt: hours(20) }, hours(-120), true, 1, "Archives in 1 day"],
    [{ archivesAt: hours(26) }, hours(-120), true, 2, "Archives in 2 days"], // a day and two hours rounds up
    [{ archivesAt: hours(-5) }, hours(-120), true, 0, "Archives soon"],
    [{ archivesAt: hours(36) }, hours(-48), false, null, ""],
    [{ archivesAt: hours(36), archivedAt: hours(-1) }, hours(-120), true, null, ""],
    [{ archivesAt: null }, hours(-120), true, null, ""],
    [null, hours(-72), true, null, ""],
  ];
  for (const [board, updatedAt, stale, archivesIn, archivesText] of cases) {
    const result = freshness(board, updatedAt, { now: NOW });
    assert.deepEqual([result.stale, result.archivesIn, result.archivesText], [stale, archivesIn, archivesText],
      JSON.stringify([board, updatedAt]));
  }
  const fresh = freshness({}, "2026-10-28T13:00:00+02:00", { now: NOW });
  assert.deepEqual(fresh, { at: "2026-10-28T11:00:00.000Z", label: "Updated 1h ago", stale: false, archivesIn: null, archivesText: "" });
  assert.equal(freshness({}, hours(5), { now: NOW }).label, "Updated just now");
  for (const bad of [null, undefined, "", "soon"]) assert.equal(freshness({}, bad, { now: NOW }), null);
});

test("exactTime writes the local time in the British order", () => {
  assert.equal(exactTime(new Date(2026, 9, 22, 14, 3).toISOString()), "Thu 22 Oct 2026, 14:03");
  assert.equal(exactTime(new Date(2026, 0, 4, 0, 0).toISOString()), "Sun 4 Jan 2026, 00:00");
  assert.equal(exactTime("nope"), "");
  assert.equal(exactTime(null), "");
});
