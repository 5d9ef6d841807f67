import { test, describe } from "node:test";
import assert from "node:assert/strict";

// Dates are shown in the person's zone; the cases below are written for this one.
process.env.TZ = "Europe/London";

const { savedValues, formValues, pendingChanges, isDirty, saveDraft, nowSaying } = await import("../../data/editor.js");
const { createDrafts } = await import("../../data/drafts.js");

const task = (extra = {}) => ({
  itemId: "i1",
  boardId: "b1",
  kind: "task",
  titleMarkdown: "Plan",
  descriptionMarkdown: "",
  status: "inprogress",
  statusReason: "",
  percentComplete: 40,
  priority: 3,
  dueAt: "2026-10-28T17:00:00Z",
  flagged: false,
  fieldVersions: { title: 1, description: 1, state: 1, flag: 1, priority: 1, dueDate: 1 },
  ...extra,
});

// Item actions whose patch answers from a script, recording what it was asked.
function fakeActions(answer) {
  const actions = { calls: [] };
  actions.patchItem = async (item, changes, options) => {
    actions.calls.push({ item, changes, options });
    return typeof answer === "function" ? answer(item, changes, options) : answer;
  };
  return actions;
}

describe("form values", () => {
  test("a sparse item gets the form's defaults", () => {
    assert.deepEqual(savedValues({ itemId: "x", status: "todo", percentComplete: null }), {
      titleMarkdown: "",
      descriptionMarkdown: "",
      status: "todo",
      statusReason: "",
      percentComplete: "",
      priority: 2,
      dueAt: "",
      flagged: false,
    });
  });

  test("the due date is the local date-time input value", () => {
    assert.equal(savedValues(task()).dueAt, "2026-10-28T17:00");
    assert.equal(savedValues(task({ dueAt: "2026-07-01T08:30:00Z" })).dueAt, "2026-07-01T09:30");
  });

  test("a draft's fields lie over the saved values and make the item dirty only when they differ", () => {
    const drafts = createDrafts();
    assert.equal(isDirty(task(), drafts), false);
    drafts.keep(task(), "titleMarkdown", "Plan ");
    assert.equal(formValues(task(), drafts).titleMarkdown, "Plan ");
    assert.equal(isDirty(task(), drafts), false, "the title is trimmed before it is compared");
    drafts.keep(task(), "percentComplete", "");
    drafts.keep(task(), "flagged", true);
    assert.deepEqual(pendingChanges(task(), drafts), { percentComplete: null, flagged: true });
    assert.equal(isDirty(task(), drafts), true);
  });
});

describe("nowSaying", () => {
  const rows = [
    { groups: ["state"], item: task({ status: "blocked", percentComplete: 40, statusReason: "waiting on legal" }), says: ["Blocked, 40%, waiting on legal"] },
    { groups: ["state"], item: task({ status: "done", percentComplete: null, statusReason: "" }), says: ["Done"] },
    { groups: ["title", "description"], item: task({ titleMarkdown: "Launch" }), says: ['title "Launch"', "the notes were edited"] },
    { groups: ["flag", "priority"], item: task({ flagged: true, priority: 0 }), says: ["flagged", "Lowest priority"] },
    { groups: ["priority", "flag"], item: task({ priority: 7 }), says: ["7 priority", "not flagged"] },
    { groups: ["dueDate"], item: task(), says: ["due 28 Oct 2026, 17:00"] },
    { groups: ["dueDate"], item: task({ dueAt: null }), says: ["no due date"] },
    { groups: ["lifecycle", "icon"], item: task(), says: [] },
  ];
  for (const row of rows) {
    test(`${row.groups.join(", ")} -> ${row.says.join("; ") || "nothing"}`, () => {
      assert.deepEqual(nowSaying(row.item, row.groups), row.says);
    });
  }
});

describe("saveDraft", () => {
  test("a blank title is refused and nothing is sent", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "   ");
    const actions = fakeActions({ item: task() });
    assert.deepEqual(await saveDraft({ item: task(), drafts, actions }), { state: "invalid", message: "Give the task a title" });
    assert.equal(actions.calls.length, 0);
  });

  test("nothing changed: nothing is sent", async () => {
    const actions = fakeActions({ item: task() });
    assert.deepEqual(await saveDraft({ item: task(), drafts: createDrafts(), actions }), { state: "none" });
    assert.equal(actions.calls.length, 0);
  });

  test("a save sends the draft's versions and clears the draft", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "status", "done");
    // The item moved on in another group since the draft began.
    const item = task({ fieldVersions: { title: 2, description: 1, state: 1, flag: 1, priority: 1, dueDate: 1 } });
    const saved = { ...item, status: "done", evrinListLinked: true, fieldVersions: { ...item.fieldVersions, state: 2 } };
    const actions = fakeActions({ item: saved, linkedSaved: true });
    const result = await saveDraft({ item, drafts, actions });
    assert.deepEqual(actions.calls[0].changes, { status: "done" });
    assert.equal(actions.calls[0].options.versions.title, 1, "the versions the edit began from");
    assert.deepEqual(result, { state: "saved", item: saved, linkedSaved: true });
    assert.equal(drafts.get("i1"), null);
  });

  test("fields the form cannot show exactly are never sent unless the person edited them", async () => {
    // Seconds in the due time, and no priority at all from the server.
    const item = task({ dueAt: "2026-10-28T17:00:30Z", priority: undefined });
    const drafts = createDrafts();
    assert.equal(isDirty(item, drafts), false);
    drafts.keep(item, "titleMarkdown", "Plan B");
    const actions = fakeActions({ item: { ...item, titleMarkdown: "Plan B" } });
    await saveDraft({ item, drafts, actions });
    assert.deepEqual(actions.calls[0].changes, { titleMarkdown: "Plan B" });
  });

  test("a saved draft goes even when what was typed differs from what was sent", async () => {
    // The title is sent trimmed and the percentage as a number; the draft holds them as typed.
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "  Plan B ");
    drafts.keep(task(), "percentComplete", "60");
    const actions = fakeActions((item, changes) => ({ item: { ...item, ...changes }, linkedSaved: false }));
    const result = await saveDraft({ item: task(), drafts, actions });
    assert.deepEqual(actions.calls[0].changes, { titleMarkdown: "Plan B", percentComplete: 60 });
    assert.equal(result.state, "saved");
    assert.equal(drafts.get("i1"), null);
  });

  test("a field typed into while the save was out stays in the draft; the others leave it", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "Plan B");
    drafts.keep(task(), "flagged", true);
    const actions = fakeActions((item, changes) => {
      drafts.keep(item, "titleMarkdown", "Plan B, then C");
      return { item: { ...item, ...changes, fieldVersions: { ...item.fieldVersions, title: 2, flag: 2 } }, linkedSaved: false };
    });
    const result = await saveDraft({ item: task(), drafts, actions });
    assert.equal(result.state, "saved");
    assert.deepEqual(actions.calls[0].changes, { titleMarkdown: "Plan B", flagged: true });
    assert.deepEqual(drafts.get("i1").fields, { titleMarkdown: "Plan B, then C" });
    assert.equal(drafts.get("i1").versions.title, 2);
    assert.equal(drafts.state(result.item), "draft");
  });

  test("a conflict keeps the draft, rebases it on the current item and says what is there now", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "dueAt", "2026-11-02T10:00");
    const now = task({ dueAt: "2026-11-05T12:00:00Z", fieldVersions: { ...task().fieldVersions, dueDate: 4 } });
    const actions = fakeActions({ conflict: { fields: ["Due date"], groups: ["dueDate"] } });
    const result = await saveDraft({ item: task(), drafts, actions, current: () => now });
    assert.deepEqual(result, { state: "conflict", fields: ["Due date"], now: ["due 5 Nov 2026, 12:00"], theirNotes: null });
    assert.equal(drafts.value(now, "dueAt"), "2026-11-02T10:00");
    assert.equal(drafts.state(now), "draft", "a second save replaces the other change");
  });

  test("a conflict over the notes carries the text the other side saved", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "descriptionMarkdown", "mine");
    const now = task({ descriptionMarkdown: "<b>theirs</b>", fieldVersions: { ...task().fieldVersions, description: 7 } });
    const actions = fakeActions({ conflict: { fields: ["Notes"], groups: ["description"] } });
    const result = await saveDraft({ item: task(), drafts, actions, current: () => now });
    assert.equal(result.theirNotes, "<b>theirs</b>");
    assert.equal(drafts.value(now, "descriptionMarkdown"), "mine", "the person's text is kept");
  });

  test("a conflict on a task that is gone says nothing about now", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "x");
    const actions = fakeActions({ conflict: { fields: ["This task"], groups: ["lifecycle"] } });
    const result = await saveDraft({ item: task(), drafts, actions, current: () => null });
    assert.deepEqual(result, { state: "conflict", fields: ["This task"], now: [], theirNotes: null });
    assert.equal(drafts.value(task(), "titleMarkdown"), "x");
  });

  test("a failed request rejects and leaves the draft alone", async () => {
    const drafts = createDrafts();
    drafts.keep(task(), "titleMarkdown", "x");
    const actions = { patchItem: async () => { throw new Error("Could not confirm that it was saved."); } };
    await assert.rejects(saveDraft({ item: task(), drafts, actions }), /Could not confirm/);
    assert.equal(drafts.value(task(), "titleMarkdown"), "x");
  });
});
