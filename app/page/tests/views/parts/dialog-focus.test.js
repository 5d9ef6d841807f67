import { test } from "node:test";
import assert from "node:assert/strict";

import { trapStep } from "../../../views/parts/dialog-focus.js";

test("trapStep keeps Tab and Shift+Tab within the dialog", () => {
  const cases = [
    // [count, current, back, expected]
    [3, 2, false, 0], // Tab on the last stop goes to the first
    [3, 0, true, 2], // Shift+Tab on the first goes to the last
    [3, 0, false, null], // within the dialog the browser moves on its own
    [3, 1, true, null],
    [3, -1, false, 0], // the focus outside the stops (on the dialog itself)
    [3, -1, true, 2],
    [1, 0, false, 0], // a single stop keeps the focus
    [1, 0, true, 0],
    [0, -1, false, null], // nothing to focus: the browser decides
  ];
  for (const [count, current, back, expected] of cases) {
    assert.equal(trapStep(count, current, back), expected, `${back ? "Shift+Tab" : "Tab"} from ${current} of ${count}`);
  }
});
