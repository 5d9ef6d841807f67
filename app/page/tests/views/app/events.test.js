import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { argumentsOf, leftToBrowser } from "../../../views/app/events.js";

describe("argumentsOf", () => {
  it("hands the control's data attributes, without the action, to the handler", () => {
    const element = { dataset: { action: "open-task", board: "b1", item: "i9", iconId: "x" } };
    assert.deepEqual(argumentsOf(element), { board: "b1", item: "i9", iconId: "x" });
  });
});

describe("leftToBrowser", () => {
  const link = { tagName: "A" };
  const button = { tagName: "BUTTON" };
  const cases = [
    ["a plain click on a link", link, { button: 0 }, false],
    ["Ctrl on a link", link, { button: 0, ctrlKey: true }, true],
    ["Meta on a link", link, { button: 0, metaKey: true }, true],
    ["Shift on a link", link, { button: 0, shiftKey: true }, true],
    ["the middle button on a link", link, { button: 1 }, true],
    ["Ctrl on a button", button, { button: 0, ctrlKey: true }, false],
  ];
  for (const [what, element, event, expected] of cases) {
    it(what, () => assert.equal(leftToBrowser(element, event), expected));
  }
});
