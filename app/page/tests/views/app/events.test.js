import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { argumentsOf, leftToBrowser, newBoard } from "../../../views/app/events.js";
import { renderNewBoardDialog } from "../../../views/dialogs.js";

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

describe("New board", () => {
  // The form as the page reads it, and a page context that records what the dialog becomes.
  function attempt(createBoard) {
    const fields = new Map([["title", "Launch <plan>"], ["description", "Q1 & Q2"]]);
    const sets = [];
    const c = {
      win: { FormData: class { get(name) { return fields.get(name) ?? null; } } },
      actions: { createBoard },
      store: { set: (topic, change) => sets.push([topic, change]) },
      router: { push: () => {} },
      toast: () => {},
    };
    return newBoard(c, {}).then(() => sets);
  }

  it("a failed write keeps the name and description and says why", async () => {
    const failure = Object.assign(new Error("Nothing was saved. Could not reach the server."), { offline: true });
    const sets = await attempt(() => Promise.reject(failure));
    const dialog = sets.at(-1)[1].dialog;
    assert.deepEqual(dialog, {
      kind: "new-board", title: "Launch <plan>", description: "Q1 & Q2", error: "Nothing was saved. Could not reach the server.",
    });
    const markup = renderNewBoardDialog(dialog);
    assert.match(markup, /id="dlg-board-name"[^>]*value="Launch &lt;plan&gt;"/);
    assert.match(markup, /<textarea id="dlg-board-description"[^>]*>Q1 &amp; Q2<\/textarea>/);
    assert.match(markup, /<p class="form-error" role="alert">Nothing was saved\. Could not reach the server\.<\/p>/);
  });

  it("a created board closes the dialog", async () => {
    const sets = await attempt(() => Promise.resolve({ boardId: "b9" }));
    assert.deepEqual(sets.at(-1), ["ui", { dialog: null }]);
  });
});
