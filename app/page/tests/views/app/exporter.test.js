import { describe, it } from "node:test";
import assert from "node:assert/strict";

import { exportBoard, CSV_TYPE } from "../../../views/app/exporter.js";

const BOARD = { boardId: "b1", title: "Website relaunch" };
const ITEMS = [
  { itemId: "i1", boardId: "b1", categoryId: "c1", kind: "task", titleMarkdown: "Draft copy", status: "todo" },
  { itemId: "i2", boardId: "b1", categoryId: "c1", kind: "task", titleMarkdown: "Pick fonts", status: "done" },
];

// A controller with just what the export card uses; `invoke` and `clipboard` decide the desktop's fate.
function controller({ desktop = false, invoke, clipboard, items = ITEMS, failRead = null } = {}) {
  const clicks = [];
  const copied = [];
  const redraws = [];
  const card = { boardId: "b1", busy: false, message: "", error: false };
  const doc = {
    body: { appendChild: () => {} },
    createElement: () => {
      const link = { remove: () => {}, click: () => clicks.push({ href: link.href, download: link.download }) };
      return link;
    },
  };
  const blobs = [];
  const win = {
    Blob: class {
      constructor(parts, options) {
        blobs.push({ text: parts.join(""), type: options.type });
      }
    },
    URL: { createObjectURL: () => "blob:1", revokeObjectURL: () => {} },
    setTimeout: () => 0,
    navigator: {
      clipboard: {
        writeText: async (text) => {
          if (clipboard) throw clipboard;
          copied.push(text);
        },
      },
    },
  };
  const c = {
    win,
    doc,
    view: { exporting: card },
    store: { state: { boards: [BOARD], categories: [{ categoryId: "c1", boardId: "b1", name: "Copy", position: 0 }] } },
    platform: { isDesktop: desktop, desktop: { invoke: invoke || (async () => null) } },
    actions: {
      boardExportItems: async () => {
        if (failRead) throw failRead;
        return items;
      },
    },
    draw: { page: () => redraws.push({ ...card }) },
  };
  return { c, card, clicks, copied, blobs, redraws };
}

describe("exportBoard", () => {
  it("downloads the board in a browser and counts its rows", async () => {
    const { c, card, clicks, blobs, redraws } = controller();
    await exportBoard(c);
    assert.equal(clicks.length, 1);
    assert.match(clicks[0].download, /\.csv$/);
    assert.equal(blobs[0].type, CSV_TYPE);
    assert.match(blobs[0].text, /Draft copy/);
    assert.match(blobs[0].text, /Pick fonts/);
    assert.equal(card.message, `2 rows saved as ${clicks[0].download}.`);
    assert.equal(card.error, false);
    assert.equal(redraws[0].busy, true, "the card goes busy first");
    assert.equal(card.busy, false);
  });

  it("says row for one item", async () => {
    const { c, card } = controller({ items: ITEMS.slice(0, 1) });
    await exportBoard(c);
    assert.match(card.message, /^1 row saved as /);
  });

  const desktopCases = [
    ["a saved file names its path", async () => "/home/ada/x.csv", null, "Saved to /home/ada/x.csv.", false],
    ["a cancelled save says nothing", async () => null, null, "", false],
    ["no save dialog puts the text on the clipboard",
      async () => { throw new Error("No dialog"); }, null,
      "Website relaunch copied to the clipboard as CSV. Paste it into a spreadsheet.", false],
    ["a refused clipboard says so",
      async () => { throw new Error("No dialog"); }, Object.assign(new Error("denied"), { name: "NotAllowedError" }),
      "The clipboard could not be reached.", true],
  ];
  for (const [what, invoke, clipboard, message, error] of desktopCases) {
    it(`desktop: ${what}`, async () => {
      const { c, card, copied } = controller({ desktop: true, invoke, clipboard });
      await exportBoard(c);
      assert.equal(card.message, message);
      assert.equal(card.error, error);
      if (message.includes("clipboard as CSV")) assert.match(copied[0], /Draft copy/);
    });
  }

  it("keeps the failure's sentence in the card", async () => {
    const { c, card } = controller({ failRead: new Error("Could not reach EvrinPellam.") });
    await exportBoard(c);
    assert.equal(card.message, "Could not reach EvrinPellam.");
    assert.equal(card.error, true);
    assert.equal(card.busy, false);
  });

  it("does nothing for an unknown board or while an export is under way", async () => {
    for (const change of [{ boardId: "gone" }, { busy: true }]) {
      const { c, card, clicks, redraws } = controller();
      Object.assign(card, change);
      await exportBoard(c);
      assert.equal(clicks.length, 0);
      assert.equal(redraws.length, 0);
    }
  });
});
