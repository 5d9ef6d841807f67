import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { tipPosition } from "../../../views/app/tooltip.js";

describe("tipPosition", () => {
  const tip = { width: 100, height: 40 };
  const cases = [
    ["centred above the anchor", { x: 500, y: 300 }, 1000, { left: 450, top: 246 }],
    ["held 8 pixels from the left edge", { x: 10, y: 300 }, 1000, { left: 8, top: 246 }],
    ["held inside the right edge", { x: 995, y: 300 }, 1000, { left: 892, top: 246 }],
    ["never above the top", { x: 500, y: 20 }, 1000, { left: 450, top: 8 }],
    ["a window of unknown width counts as 1200", { x: 1190, y: 300 }, 0, { left: 1092, top: 246 }],
  ];
  for (const [what, anchor, width, expected] of cases) {
    it(what, () => assert.deepEqual(tipPosition(anchor, tip, width), expected));
  }
});
