import { test } from "node:test";
import assert from "node:assert/strict";

import { menuStep } from "../../../views/parts/menu-keys.js";

test("menuStep moves among a menu's items and wraps round", () => {
  const cases = [
    // [count, current, key, expected]
    [4, 0, "ArrowDown", 1],
    [4, 3, "ArrowDown", 0], // past the last item back to the first
    [4, 0, "ArrowUp", 3], // before the first to the last
    [4, 2, "ArrowUp", 1],
    [4, -1, "ArrowDown", 0], // no item focused yet
    [4, -1, "ArrowUp", 3],
    [4, 2, "Home", 0],
    [4, 1, "End", 3],
    [1, 0, "ArrowDown", 0],
    [4, 1, "ArrowLeft", null], // a key a menu leaves alone
    [4, 1, "a", null],
    [0, -1, "ArrowDown", null], // an empty menu
    [undefined, -1, "Home", null],
  ];
  for (const [count, current, key, expected] of cases) {
    assert.equal(menuStep(count, current, key), expected, `${key} from ${current} of ${count}`);
  }
});
