import { test } from "node:test";
import assert from "node:assert/strict";
import { lowerFirst, percentText, plural, updatedAgo } from "../../../views/parts/format.js";

const NOW = Date.parse("2026-10-28T17:00:00Z");
const ago = (minutes) => new Date(NOW - minutes * 60000).toISOString();

test("updatedAgo rounds every unit down", () => {
  const cases = [
    [ago(0), "just now"],
    [ago(0.9), "just now"],
    [new Date(NOW + 5 * 60000).toISOString(), "just now"], // a clock a little ahead never reads negative
    [ago(1), "1 min ago"],
    [ago(59), "59 min ago"],
    [ago(60), "1h ago"],
    [ago(23 * 60 + 59), "23h ago"],
    [ago(24 * 60), "1 day ago"],
    [ago(47 * 60), "1 day ago"],
    [ago(48 * 60), "2 days ago"],
    [ago(3 * 24 * 60 - 1), "2 days ago"],
    [ago(3 * 24 * 60), "3 days ago"],
    ["not a date", ""],
    [null, ""],
    ["", ""],
  ];
  for (const [time, expected] of cases) assert.equal(updatedAgo(time, NOW), expected, String(time));
  assert.equal(updatedAgo(ago(59), new Date(NOW).toISOString()), "59 min ago");
});

test("plural", () => {
  const cases = [
    [[0, "task"], "0 tasks"],
    [[1, "task"], "1 task"],
    [[2, "task"], "2 tasks"],
    [[1, "person", "people"], "1 person"],
    [[5, "person", "people"], "5 people"],
  ];
  for (const [args, expected] of cases) assert.equal(plural(...args), expected);
});

test("lowerFirst keeps acronyms and capitalised names", () => {
  const cases = [
    ["Waiting for review", "waiting for review"],
    ["API down", "API down"],
    ["QA sign-off", "QA sign-off"],
    ["A", "a"],
    ["X", "x"],
    ["", ""],
    [null, ""],
    ["already lower", "already lower"],
    ["Élan", "élan"],
  ];
  for (const [text, expected] of cases) assert.equal(lowerFirst(text), expected, String(text));
});

test("percentText", () => {
  const cases = [
    [null, ""],
    [undefined, ""],
    ["", ""],
    ["abc", ""],
    [0, "0%"],
    [42.4, "42%"],
    [42.5, "43%"],
    [100, "100%"],
    ["67", "67%"],
  ];
  for (const [value, expected] of cases) assert.equal(percentText(value), expected, String(value));
});
