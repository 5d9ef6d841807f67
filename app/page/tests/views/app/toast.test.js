import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { renderToast } from "../../../views/app/toast.js";
import { isTextField } from "../../../views/app/keys.js";

describe("the toast line", () => {
  it("is the sentence alone, escaped, for a plain toast and empty for none", () => {
    assert.equal(renderToast({ text: "Moved to <b>", at: 1 }), "Moved to &lt;b&gt;");
    assert.equal(renderToast(null), "");
  });

  it("carries a keyboard-reachable Undo button for a change that can be taken back", () => {
    const markup = renderToast({ text: "“<Venue>” deleted", at: 1, undo: "undo-3" });
    assert.match(markup, /^<span class="toast-text">“&lt;Venue&gt;” deleted<\/span>/);
    assert.match(markup, /<button type="button" class="toast-undo" data-action="undo" aria-keyshortcuts="Control\+Z">Undo<\/button>$/);
  });
});

describe("where Ctrl+Z belongs to the field and not to Undo", () => {
  const cases = [
    ["a text input", { tagName: "INPUT", type: "text" }, true],
    ["an input of no stated type", { tagName: "INPUT" }, true],
    ["a number input", { tagName: "INPUT", type: "number" }, true],
    ["a text area", { tagName: "TEXTAREA" }, true],
    ["an editable area", { tagName: "DIV", isContentEditable: true }, true],
    ["a check box", { tagName: "INPUT", type: "checkbox" }, false],
    ["a button", { tagName: "BUTTON" }, false],
    ["a select", { tagName: "SELECT" }, false],
    ["nothing focused", null, false],
  ];
  for (const [name, target, expected] of cases) {
    it(name, () => assert.equal(isTextField(target), expected));
  }
});
