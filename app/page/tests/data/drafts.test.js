import { test, describe } from "node:test";
import assert from "node:assert/strict";

import { createDrafts, GROUP_FIELDS, groupOfField } from "../../data/drafts.js";
import { platformSessionStorages, webStorage } from "../support/web-storage.js";

const task = (extra = {}) => ({
  itemId: "i1",
  titleMarkdown: "Plan",
  fieldVersions: { title: 3, description: 1, state: 7, dueDate: 2, flag: 1 },
  ...extra,
});

test("every editable field belongs to exactly one group", () => {
  const fields = Object.values(GROUP_FIELDS).flat();
  assert.equal(new Set(fields).size, fields.length);
  assert.equal(groupOfField("percentComplete"), "state");
  assert.equal(groupOfField("iconName"), "icon");
  assert.equal(groupOfField("kind"), null);
});

describe("keeping and reading", () => {
  test("a new draft takes its versions from the item and is stored under the item's key", () => {
    const storage = webStorage();
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "Plan B");
    drafts.keep(task({ fieldVersions: { title: 99 } }), "flagged", true);
    const expected = { versions: { title: 3, description: 1, state: 7, dueDate: 2, flag: 1 }, fields: { titleMarkdown: "Plan B", flagged: true } };
    assert.deepEqual(drafts.get("i1"), expected, "the versions are those of the draft's start");
    assert.deepEqual(JSON.parse(storage.entries.get("evrinpellam.draft.i1")), expected);
    // A reload of the window reads it back.
    assert.deepEqual(createDrafts(storage).get("i1"), expected);
    assert.equal(drafts.value(task(), "flagged"), true);
    assert.equal(drafts.value(task(), "priority"), undefined);
  });

  test("the copy in memory wins once read", () => {
    const storage = webStorage();
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "mine");
    storage.entries.set("evrinpellam.draft.i1", JSON.stringify({ versions: {}, fields: { titleMarkdown: "other tab" } }));
    assert.equal(drafts.value(task(), "titleMarkdown"), "mine");
  });

  const unreadable = [
    { name: "text that is not JSON", text: "{not json" },
    { name: "JSON without fields", text: JSON.stringify({ versions: {} }) },
    { name: "a list", text: "[1,2]" },
  ];
  for (const row of unreadable) {
    test(`a stored draft that is ${row.name} counts as none`, () => {
      const drafts = createDrafts(webStorage({ "evrinpellam.draft.i1": row.text }));
      assert.equal(drafts.get("i1"), null);
      assert.equal(drafts.state(task()), "none");
    });
  }

  test("a storage that refuses leaves the draft in memory", () => {
    const storage = webStorage();
    storage.refuseWrites = true;
    storage.refuseReads = true;
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "kept");
    assert.equal(drafts.value(task(), "titleMarkdown"), "kept");
    drafts.clear("i1");
    assert.equal(drafts.get("i1"), null);
  });

  test("without a storage drafts live in memory", () => {
    const drafts = createDrafts();
    drafts.keep(task(), "descriptionMarkdown", "notes");
    assert.equal(drafts.state(task()), "draft");
  });

  test("get gives a copy that cannot change the draft", () => {
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "a");
    drafts.get("i1").fields.titleMarkdown = "b";
    assert.equal(drafts.value(task(), "titleMarkdown"), "a");
  });
});

describe("state", () => {
  const rows = [
    { name: "no draft", keep: null, item: task(), state: "none" },
    { name: "a draft of the item as it was", keep: ["titleMarkdown", "x"], item: task(), state: "draft" },
    // The draft holds only the title, yet someone else's due date change is reported.
    { name: "a due date changed elsewhere", keep: ["titleMarkdown", "x"], item: task({ fieldVersions: { title: 3, description: 1, state: 7, dueDate: 3, flag: 1 } }), state: "stale" },
    { name: "versions written as text", keep: ["titleMarkdown", "x"], item: task({ fieldVersions: { title: "3", description: "1", state: "7", dueDate: "2", flag: "1" } }), state: "draft" },
  ];
  for (const row of rows) {
    test(row.name, () => {
      const drafts = createDrafts(webStorage());
      if (row.keep) drafts.keep(task(), ...row.keep);
      assert.equal(drafts.state(row.item), row.state);
    });
  }

  test("rebase takes the item's current versions, so it is no longer stale", () => {
    const drafts = createDrafts(webStorage());
    drafts.keep(task(), "titleMarkdown", "x");
    const moved = task({ fieldVersions: { title: 4, description: 1, state: 7, dueDate: 5, flag: 1 } });
    assert.equal(drafts.state(moved), "stale");
    drafts.rebase(moved);
    assert.equal(drafts.state(moved), "draft");
    assert.equal(drafts.value(moved, "titleMarkdown"), "x");
  });
});

describe("settle", () => {
  test("sent fields leave the draft; a field typed into during the request stays", () => {
    const storage = webStorage();
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "Plan B");
    drafts.keep(task(), "statusReason", "waiting");
    drafts.keep(task(), "dueAt", "2026-11-01T09:00");
    // The person kept typing in the title while the save was out.
    drafts.keep(task(), "titleMarkdown", "Plan B2");
    drafts.settle("i1", { titleMarkdown: "Plan B", statusReason: "waiting" }, { title: 4, state: 8, dueDate: 9 });
    assert.deepEqual(drafts.get("i1"), {
      // Both sent groups move on; the due date was not sent and keeps the version it began from.
      versions: { title: 4, description: 1, state: 8, dueDate: 2, flag: 1 },
      fields: { titleMarkdown: "Plan B2", dueAt: "2026-11-01T09:00" },
    });
    assert.deepEqual(JSON.parse(storage.entries.get("evrinpellam.draft.i1")).fields, { titleMarkdown: "Plan B2", dueAt: "2026-11-01T09:00" });
  });

  test("values are compared as JSON text", () => {
    const drafts = createDrafts();
    drafts.keep(task(), "percentComplete", "40");
    drafts.keep(task(), "flagged", true);
    drafts.settle("i1", { percentComplete: 40, flagged: true });
    assert.deepEqual(drafts.get("i1").fields, { percentComplete: "40" });
  });

  test("a draft with nothing left is removed, from storage too", () => {
    const storage = webStorage();
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "Plan B");
    drafts.settle("i1", ["titleMarkdown"], { title: 4 });
    assert.equal(drafts.get("i1"), null);
    assert.equal(storage.entries.size, 0);
    assert.equal(createDrafts(storage).get("i1"), null);
  });

  test("settling an item without a draft does nothing", () => {
    const storage = webStorage();
    createDrafts(storage).settle("i1", { titleMarkdown: "x" }, { title: 1 });
    assert.equal(storage.entries.size, 0);
  });

  test("clear removes the draft", () => {
    const storage = webStorage();
    const drafts = createDrafts(storage);
    drafts.keep(task(), "titleMarkdown", "x");
    drafts.clear("i1");
    assert.equal(drafts.state(task()), "none");
    assert.equal(storage.entries.size, 0);
  });
});

describe("clearAll: a sign-out or another account", () => {
  const DRAFT = JSON.stringify({ versions: { description: 1 }, fields: { descriptionMarkdown: "left by the last account" } });

  for (const [platform, wrap] of [["browser", 0], ["desktop", 1]]) {
    test(`${platform}: every draft goes, those this page never read too; other keys stay`, () => {
      // i2 was typed before a reload and its task has not been opened since.
      const storage = webStorage({ "evrinpellam.draft.i2": DRAFT, "evrinpellam.cache": "{}", "other.draft.i3": "x" });
      const session = platformSessionStorages(storage)[wrap][1];
      const drafts = createDrafts(session);
      drafts.keep(task(), "descriptionMarkdown", "typed now");
      assert.equal(drafts.get("i9"), null, "a task read and found without a draft");
      drafts.clearAll();
      assert.deepEqual([...storage.entries.keys()].sort(), ["evrinpellam.cache", "other.draft.i3"]);
      for (const id of ["i1", "i2", "i9"]) assert.equal(drafts.get(id), null, id);
      assert.equal(drafts.state(task()), "none");
      // What the next account's page would read.
      assert.equal(createDrafts(session).get("i2"), null);
      // Drafts begun afterwards are kept as before.
      drafts.keep(task(), "titleMarkdown", "next");
      assert.equal(createDrafts(session).value(task(), "titleMarkdown"), "next");
    });
  }

  for (const [platform, wrap] of [["browser", 0], ["desktop", 1]]) {
    test(`${platform}: a storage that will not remove a draft does not hand it back to this page`, () => {
      const storage = webStorage({ "evrinpellam.draft.i1": DRAFT });
      const drafts = createDrafts(platformSessionStorages(storage)[wrap][1]);
      storage.refuseWrites = true;
      drafts.clearAll();
      assert.equal(drafts.get("i1"), null);
      assert.equal(drafts.state(task()), "none");
    });
  }

  test("a storage that cannot list its keys still loses the drafts this page knows; no storage at all works too", () => {
    const storage = webStorage({ "evrinpellam.draft.i1": DRAFT });
    const drafts = createDrafts(storage);
    assert.equal(drafts.state(task()), "draft");
    drafts.clearAll();
    assert.equal(storage.entries.size, 0);
    const inMemory = createDrafts();
    inMemory.keep(task(), "titleMarkdown", "x");
    inMemory.clearAll();
    assert.equal(inMemory.get("i1"), null);
  });
});
