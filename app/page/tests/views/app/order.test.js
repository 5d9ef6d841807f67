import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { movedOrder, arrowStep, directionWord } from "../../../views/app/order.js";

const IDS = ["a", "b", "c", "d"];

describe("movedOrder", () => {
  const cases = [
    // [what, moved, how, expected]
    ["one step later", "b", { step: 1 }, ["a", "c", "b", "d"]],
    ["one step earlier", "c", { step: -1 }, ["a", "c", "b", "d"]],
    ["the first one earlier changes nothing", "a", { step: -1 }, null],
    ["the last one later changes nothing", "d", { step: 1 }, null],
    ["a step past the end stops at the end", "a", { step: 9 }, ["b", "c", "d", "a"]],
    ["dropped after a later target", "a", { target: "c", after: true }, ["b", "c", "a", "d"]],
    ["dropped before a later target", "a", { target: "c", after: false }, ["b", "a", "c", "d"]],
    ["dropped before an earlier target", "d", { target: "a" }, ["d", "a", "b", "c"]],
    ["dropped where it already is", "b", { target: "a", after: true }, null],
    ["dropped just before its own follower", "b", { target: "c", after: false }, null],
    ["an unknown target", "b", { target: "zz" }, null],
    ["an unknown category", "zz", { step: 1 }, null],
  ];
  for (const [what, moved, how, expected] of cases) {
    it(what, () => assert.deepEqual(movedOrder(IDS, moved, how), expected));
  }

  it("compares ids as text, so numeric ids from the server match the page's attributes", () => {
    assert.deepEqual(movedOrder([1, 2, 3], "1", { step: 1 }), ["2", "1", "3"]);
  });
});

describe("arrowStep", () => {
  const cases = [
    ["ArrowLeft", false, -1],
    ["ArrowRight", false, 1],
    ["ArrowUp", false, 0],
    ["ArrowDown", false, 0],
    ["ArrowUp", true, -1],
    ["ArrowDown", true, 1],
    ["ArrowLeft", true, 0],
    ["ArrowRight", true, 0],
  ];
  for (const [key, vertical, step] of cases) {
    it(`${key} ${vertical ? "in a vertical layout" : "in columns"} gives ${step}`, () => {
      assert.equal(arrowStep(key, vertical), step);
    });
  }

  it("names the direction the way the layout reads", () => {
    assert.equal(directionWord(-1, true), "up");
    assert.equal(directionWord(1, true), "down");
    assert.equal(directionWord(-1, false), "left");
    assert.equal(directionWord(1, false), "right");
  });
});
