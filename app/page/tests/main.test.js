import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { applyTheme } from "../main.js";

// A document whose root element records its attributes.
function fakeDocument(initial = {}) {
  const attributes = new Map(Object.entries(initial));
  return {
    attributes,
    documentElement: {
      setAttribute: (name, value) => attributes.set(name, String(value)),
      removeAttribute: (name) => attributes.delete(name),
    },
  };
}

describe("applyTheme", () => {
  const cases = [
    ["light", { "data-theme": "dark" }, "light"],
    ["dark", {}, "dark"],
    ["system", { "data-theme": "dark" }, undefined],
    ["anything else", { "data-theme": "light" }, undefined],
  ];
  for (const [theme, before, expected] of cases) {
    it(`${theme} leaves data-theme ${expected ?? "unset"}`, () => {
      const doc = fakeDocument(before);
      applyTheme(doc, theme);
      assert.equal(doc.attributes.get("data-theme"), expected);
    });
  }
});
