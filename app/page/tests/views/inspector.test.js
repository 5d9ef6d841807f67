import { test } from "node:test";
import assert from "node:assert/strict";

import {
  priorityChoices, renderInspector, renderInspectorPage, renderMissingTask, PRIORITIES,
} from "../../views/inspector.js";
import {
  BOARD, CATEGORY, NASTY, NOW, OLDER_CAPS, QUOTED, context, inspectorModel, task,
} from "./fixtures-tasks.js";

const has = (markup, needle) => markup.includes(needle);
const textOf = (markup) => markup.replace(/<svg[\s\S]*?<\/svg>/g, "").replace(/<[^>]+>/g, "").replace(/\s+/g, " ");

function assertNoRawMarkup(markup) {
  assert.ok(!/<img src=x/i.test(markup), "a raw image tag from data reached the markup");
  assert.ok(!/<svg onload/i.test(markup), "a raw svg tag from data reached the markup");
  assert.ok(!markup.includes("alert(1)>"), "an attribute value was closed by data");
}

test("every data text is escaped, in text and in attributes, panel and page alike", () => {
  const parent = task({ itemId: "p1", titleMarkdown: QUOTED });
  const child = task({ itemId: "k1", parentId: "t1", titleMarkdown: NASTY });
  const item = task({
    itemId: QUOTED,
    parentId: "p1",
    titleMarkdown: NASTY,
    descriptionMarkdown: `${NASTY}</textarea><script>alert(1)</script>`,
    statusReason: QUOTED,
    creator: { account: NASTY, override: QUOTED, accountId: "1" },
  });
  const events = [
    { at: "2026-10-28T16:00:00Z", action: "title", actor: { account: QUOTED, override: NASTY } },
    { at: "2026-10-28T15:00:00Z", action: "created", actor: { account: NASTY, override: "" } },
  ];
  const model = inspectorModel({
    item,
    items: [parent, item, child],
    children: [child],
    board: { ...BOARD, title: NASTY, boardId: QUOTED },
    category: { ...CATEGORY, name: NASTY },
    values: { ...inspectorModel({ item }).values, titleMarkdown: QUOTED, statusReason: QUOTED },
    activity: { key: "k", loading: false, events, error: false, missing: false },
  });
  for (const markup of [
    renderInspector(model, context()),
    renderInspectorPage(model, context({ mode: "docked", layoutParam: "list" })),
  ]) {
    assertNoRawMarkup(markup);
    assert.ok(!has(markup, "<script>"), "notes closed the text area");
    assert.ok(has(markup, "&lt;img src=x onerror=alert(1)&gt;"), "the title is shown as text");
    assert.ok(has(markup, "&quot;&gt;&lt;svg onload=alert(1)&gt;"), "quoted values are escaped");
  }
  const page = renderInspectorPage(model, context({ mode: "docked" }));
  assert.ok(has(page, "<b>Back to &lt;img src=x onerror=alert(1)&gt;</b>"), "the back row names the category as text");
});

test("priority choices keep a value the server's list lacks, sorted by number", () => {
  const cases = [
    // [caps, current, expected values, expected label of the extra one]
    [OLDER_CAPS, 0, [0, 1, 2, 3], "Lowest"],
    [OLDER_CAPS, 4, [1, 2, 3, 4], "Highest"],
    [OLDER_CAPS, 2, [1, 2, 3], null],
    [OLDER_CAPS, 7, [1, 2, 3, 7], "7"],
    [OLDER_CAPS, "0", [0, 1, 2, 3], "Lowest"],
    [OLDER_CAPS, 2.5, [1, 2, 3], null],
    [context().caps, 0, [0, 1, 2, 3, 4], null],
  ];
  for (const [caps, current, values, extra] of cases) {
    const choices = priorityChoices({ caps }, current);
    assert.deepEqual(choices.map((choice) => choice.value), values, `current ${current}`);
    if (extra) assert.equal(choices.find((choice) => String(choice.value) === String(Number(current))).label, extra);
  }
  assert.deepEqual(PRIORITIES, ["Lowest", "Low", "Normal", "High", "Highest"]);
});

test("an older server's task with priority 0 shows Lowest selected", () => {
  const item = task({ priority: 0 });
  const model = inspectorModel({ item, values: { ...inspectorModel({ item }).values, priority: 0 } });
  const markup = renderInspector(model, context({ caps: OLDER_CAPS }));
  assert.match(markup, /<option value="0" selected>Lowest<\/option>/);
  assert.equal((markup.match(/ selected>/g) || []).length, 1);
});

test("a note shows only its title, its notes and its activity", () => {
  const note = task({ kind: "note", titleMarkdown: "Meeting notes" });
  const markup = renderInspector(inspectorModel({ item: note }), context());
  for (const id of ["insp-title", "insp-notes"]) assert.ok(has(markup, `id="${id}"`), id);
  assert.ok(has(markup, "Activity"));
  for (const absent of ["insp-status", "insp-percent", "insp-due", "insp-priority", "insp-reason", "insp-flag",
    "EvrinList link", "Subtasks", "Flag this item", "change-icon"]) {
    assert.ok(!has(markup, absent), `a note shows ${absent}`);
  }
});

test("the subtask section offers Add subtask or says why not", () => {
  const cases = [
    [task(), null],
    [task({ status: "done" }), "Reopen this task to add a subtask."],
    [task({ status: "abandoned" }), "Reopen this task to add a subtask."],
    [task({ evrinListLinked: true }), "Unlink the EvrinList item to add subtasks."],
  ];
  for (const [item, sentence] of cases) {
    const markup = renderInspector(inspectorModel({ item }), context());
    assert.equal(has(markup, `data-action="add-subtask"`), sentence === null, item.status);
    if (sentence) assert.ok(has(markup, sentence), sentence);
    assert.ok(has(markup, "No subtasks yet"));
  }
});

test("subtasks are links to the child with a note icon or a status symbol and progress", () => {
  const children = [
    task({ itemId: "k1", parentId: "t1", titleMarkdown: "First", effectiveProgressPercent: 40 }),
    task({ itemId: "k2", parentId: "t1", kind: "note", titleMarkdown: "Second" }),
  ];
  const markup = renderInspector(inspectorModel({ children }), context({ layoutParam: "list", category: "c1" }));
  assert.ok(has(markup, `href="/pellam/b/b1/t/k1?layout=list&amp;category=c1"`));
  assert.ok(has(markup, `data-action="open-task" data-board="b1" data-item="k2"`));
  assert.ok(has(textOf(markup), "First40%"));
  assert.ok(!has(markup, "No subtasks yet"));
});

test("a subtask's percent is the figure its card shows, the server's roll-up winning even when null", () => {
  const cases = [
    // [child's own percent, the server's rolled-up value, what the row shows]
    [100, null, ""], // cancelled or reopened: the old 100% no longer counts
    [100, 30, "30%"],
    [null, 55, "55%"],
    [35, undefined, "35%"], // an older server sends no roll-up
    [null, undefined, ""],
  ];
  for (const [own, rolled, shown] of cases) {
    const child = task({ itemId: "k1", parentId: "t1", titleMarkdown: "Child", percentComplete: own });
    if (rolled !== undefined) child.effectiveProgressPercent = rolled;
    else delete child.effectiveProgressPercent;
    const markup = renderInspector(inspectorModel({ children: [child] }), context());
    const progress = markup.match(/<span class="insp-sub-progress">([^<]*)<\/span>/);
    assert.equal(progress ? progress[1] : "", shown, `own ${own}, rolled up ${rolled}`);
  }
});

test("banners: archived, conflict with what the fields hold now, stale draft", () => {
  const cases = [
    [{ readOnly: true, conflict: { fields: ["Title"], now: [] } },
      "This board is archived. Restore it to change anything on it.", "role=\"status\""],
    [{ conflict: { fields: ["Title", "Status"], now: ["title \"Plan\"", "Done"] } },
      "Title, Status changed elsewhere. It is now title \"Plan\"; Done. Your edit is still here: save again to replace it, or discard.",
      "role=\"alert\""],
    [{ conflict: { fields: ["Priority"], now: [] }, stale: true },
      "Priority changed elsewhere. Your edit is still here: save again to replace it, or discard.", "role=\"alert\""],
    [{ stale: true },
      "This task changed after you started editing. Your edits are kept; saving checks each field.", "role=\"status\""],
    // The notes' phrase never follows "It is now": the lead already says they changed.
    [{ conflict: { fields: ["Notes"], now: ["the notes were edited"] } },
      "Notes changed elsewhere. Your edit is still here: save again to replace it, or discard.", "role=\"alert\""],
    [{ conflict: { fields: ["Title", "Notes"], now: ["title \"Plan\"", "the notes were edited"] } },
      "Title, Notes changed elsewhere. It is now title \"Plan\". Your edit is still here: save again to replace it, or discard.",
      "role=\"alert\""],
  ];
  for (const [overrides, sentence, role] of cases) {
    const markup = renderInspector(inspectorModel(overrides), context());
    const banner = markup.match(/<div class="banner[^"]*" role="[a-z]+">[\s\S]*?<\/div>/)[0];
    assert.equal(textOf(banner).replaceAll("&quot;", "\""), sentence);
    assert.ok(banner.includes(role));
  }
  const conflict = renderInspector(inspectorModel({ conflict: { fields: ["Title"], now: [] } }), context());
  assert.match(conflict, /<b>Title changed elsewhere\.<\/b>/);
  assert.ok(!has(renderInspector(inspectorModel(), context()), "banner"));
});

test("a notes conflict offers the other side's text, escaped, behind Show their version", () => {
  const banner = (conflict) => renderInspector(inspectorModel({ conflict }), context());
  const theirs = banner({ fields: ["Notes"], now: ["the notes were edited"], theirNotes: NASTY });
  assert.match(theirs, /<details class="conflict-theirs"><summary>Show their version<\/summary><pre class="conflict-notes">/);
  assert.ok(has(theirs, "&lt;img src=x onerror=alert(1)&gt;"));
  assertNoRawMarkup(theirs);
  assert.ok(has(banner({ fields: ["Notes"], now: [], theirNotes: "" }), "The notes are empty now."));
  assert.ok(!has(banner({ fields: ["Title"], now: [], theirNotes: null }), "Show their version"));
});

test("the More menu is hidden from someone who may not manage, and on an archived board", () => {
  const cases = [
    [{ canManage: true }, true],
    [{ canManage: false }, false],
    [{ canManage: true, readOnly: true }, false],
  ];
  for (const [overrides, shown] of cases) {
    const model = inspectorModel(overrides);
    assert.equal(has(renderInspector(model, context()), `id="insp-more"`), shown);
    assert.equal(has(renderInspectorPage(model, context({ mode: "docked" })), `id="insp-more"`), shown);
  }
  const open = renderInspector(inspectorModel(), context({ menu: "task-more" }));
  assert.ok(has(open, `class="menu menu-more"`));
  assert.ok(has(open, `data-action="move-task"`) && has(open, `class="menu-item menu-danger" role="menuitem" data-action="delete-task"`));
});

test("an archived board disables every field and leaves out the changing buttons", () => {
  const linked = task({ evrinListLinked: true });
  for (const item of [task(), linked]) {
    const markup = renderInspectorPage(inspectorModel({ item, readOnly: true }), context({ mode: "docked" }));
    const controls = markup.match(/<(input|select|textarea)\b[^>]*>/g);
    assert.ok(controls.length >= 7);
    for (const control of controls) assert.ok(/ disabled/.test(control), control);
    assert.match(markup, /<button[^>]*id="insp-status"[^>]*disabled/);
    for (const absent of ["change-icon", "link-evrin", "unlink-evrin", "add-subtask", "insp-save", "insp-discard"]) {
      assert.ok(!has(markup, absent), absent);
    }
  }
});

test("the link section: linked, may be linked, or left out", () => {
  const withChild = [task(), task({ itemId: "k1", parentId: "t1" })];
  const cases = [
    [task({ evrinListLinked: true }), [task({ evrinListLinked: true })], "unlink-evrin"],
    [task(), [task()], "link-evrin"],
    [task(), withChild, null],
  ];
  for (const [item, items, action] of cases) {
    const markup = renderInspector(inspectorModel({ item, items }), context());
    assert.equal(has(markup, "EvrinList link"), action !== null);
    if (action) assert.ok(has(markup, `data-action="${action}"`), action);
  }
});

test("percent not set disables and empties the input; a set value fills it", () => {
  const unset = renderInspector(inspectorModel(), context());
  assert.match(unset, /<span class="insp-suffix is-off"><input id="insp-percent"[^>]*value=""[^>]* disabled>/);
  assert.match(unset, /id="insp-notset"[^>]* checked/);
  const set = inspectorModel({ values: { ...inspectorModel().values, percentComplete: 40 } });
  const markup = renderInspector(set, context());
  assert.match(markup, /<input id="insp-percent"[^>]*value="40">/);
  assert.ok(!/id="insp-notset"[^>]* checked/.test(markup));
});

test("a parent's percent field says when its subtasks decide the figure, and which figure counts", () => {
  const sub = task({ itemId: "k1", parentId: "t1" });
  const note = task({ itemId: "n1", parentId: "t1", kind: "note" });
  const cases = [
    // [the parent's rolled-up value, its children, the hint's text or null]
    [0, [sub], "Worked out from the subtasks: 0%. The figure above counts only without subtasks."],
    [null, [sub], "Worked out from the subtasks, and not known while one of them has no progress. " +
      "The figure above counts only without subtasks."],
    [35, [], null], // no subtasks: the typed figure is the one that counts
    [35, [note], null], // notes carry no progress
    [undefined, [sub], null], // an older server rolls nothing up
  ];
  for (const [rolled, children, hint] of cases) {
    const item = task({ percentComplete: 35 });
    if (rolled === undefined) delete item.effectiveProgressPercent;
    else item.effectiveProgressPercent = rolled;
    const model = inspectorModel({ item, children, values: { ...inspectorModel().values, percentComplete: 35 } });
    const markup = renderInspector(model, context());
    const shown = markup.match(/<p class="insp-hint insp-rolled" id="insp-percent-rolled">([^<]*)<\/p>/);
    assert.equal(shown ? shown[1] : null, hint, `rolled up ${rolled}, ${children.length} children`);
    assert.equal(/aria-describedby="insp-percent-rolled"/.test(markup), hint !== null);
    assert.match(markup, /<input id="insp-percent"[^>]*value="35"/, "the typed figure is still what the field sends");
  }
});

test("the due field shows the British date or No due date", () => {
  const dated = inspectorModel({ values: { ...inspectorModel().values, dueAt: "2026-10-28T17:00" } });
  assert.ok(has(renderInspector(dated, context()), `<span data-due-text>28 Oct 2026, 17:00</span>`));
  assert.match(renderInspector(inspectorModel(), context()), /class="due-field is-empty"[\s\S]*?No due date/);
});

test("the activity section says what state the read is in", () => {
  const person = { at: new Date(NOW - 5 * 60000).toISOString(), action: "status", detail: { to: "done" }, actor: { account: "bo", override: "" } };
  const cases = [
    [{ missing: true, events: [] }, "Activity is not available on this server yet."],
    [{ loading: true, events: [] }, "Loading activity"],
    [{ error: true, events: [person] }, "Activity could not be loaded."],
    [{ events: [] }, "No activity recorded yet."],
    [{ events: [person] }, "bo·Updated status to Done·5 min ago"],
    [{ loading: true, events: [person] }, "bo·Updated status to Done·5 min ago"],
    [{ events: [{ at: person.at, action: "linked", source: "evrinList" }] }, "EEvrinList·Linked an EvrinList item"],
    [{ events: [{ at: person.at, action: "mystery" }] }, "Actor not recorded·Updated the task"],
  ];
  for (const [entry, sentence] of cases) {
    const markup = renderInspector(inspectorModel({ activity: { key: "k", ...entry } }), context());
    const section = markup.slice(markup.indexOf(`class="insp-section insp-activity"`));
    assert.ok(textOf(section).includes(sentence), `${JSON.stringify(entry)}: ${textOf(section)}`);
  }
});

test("the activity shows the newest 12 events", () => {
  const events = Array.from({ length: 15 }, (_, index) => ({
    at: new Date(NOW - (index + 1) * 60000).toISOString(),
    action: "title",
    actor: { account: `person${index}`, override: "" },
  })).reverse();
  const markup = renderInspector(inspectorModel({ activity: { key: "k", events } }), context());
  const rows = markup.match(/<li class="insp-act">/g);
  assert.equal(rows.length, 12);
  assert.ok(markup.indexOf("person0") < markup.indexOf("person11"));
  assert.ok(!has(markup, "person12"));
});

test("the wide panel and the docked page frame the same body", () => {
  const model = inspectorModel({ item: task({ icon: { kind: "builtin", name: "bug" } }) });
  const panel = renderInspector(model, context());
  assert.match(panel, /^<aside id="inspector" class="insp" role="dialog" aria-modal="false" aria-label="Task: Write the plan" tabindex="-1" data-item="t1">/);
  assert.ok(has(panel, `data-action="close-task" aria-label="Close"`));
  assert.ok(has(panel, `<form class="insp-form" data-form="insp" novalidate>`));
  const page = renderInspectorPage(model, context({ mode: "docked", layoutParam: "list" }));
  assert.match(page, /^<section id="inspector" class="insp insp-page"/);
  assert.ok(has(textOf(page), "Back to Design"));
  assert.ok(has(page, `aria-label="Where this task is"`));
  assert.ok(has(page, `href="/pellam/b/b1/work?layout=list&amp;category=c1" data-action="open-board"`));
  assert.ok(has(page, `style="--s:56px"`), "the page shows the icon at 56");
  const noCategory = renderInspectorPage(inspectorModel({ category: null }), context({ mode: "docked" }));
  assert.ok(has(noCategory, "<b>Back</b>"));
});

test("the Save footer hides the unsaved line until the draft differs", () => {
  assert.ok(has(renderInspector(inspectorModel(), context()), `<p id="insp-dirty" class="insp-dirty" hidden>`));
  assert.ok(has(renderInspector(inspectorModel({ dirty: true }), context()), `<p id="insp-dirty" class="insp-dirty">`));
});

test("the footer calls an edit kept for the connection not sent yet, and only others unsaved", () => {
  const cases = [
    // [dirty, pending, what the line says, or null when hidden]
    [true, null, "Unsaved changes"],
    [true, { state: "waiting" }, "Not sent yet"],
    // The server met these already: they wait for the person, not for the connection.
    [true, { state: "conflict" }, "Unsaved changes"],
    [true, { state: "refused", reason: "The task has been deleted." }, "Unsaved changes"],
    [false, { state: "waiting" }, null],
    [false, null, null],
  ];
  for (const [dirty, pending, says] of cases) {
    const panel = renderInspector(inspectorModel({ dirty, pending }), context());
    const line = panel.match(/<p id="insp-dirty" class="insp-dirty"( hidden)?>([^<]*)<\/p>/);
    assert.ok(line, "the footer has its line");
    assert.deepEqual([line[1] ? null : line[2]], [says], JSON.stringify({ dirty, pending }));
  }
});

test("the missing task is a panel wide and a page docked", () => {
  const wide = renderMissingTask(context());
  const docked = renderMissingTask(context({ mode: "docked" }));
  assert.match(wide, /^<aside id="inspector"/);
  assert.match(docked, /^<section id="inspector" class="insp insp-page/);
  for (const markup of [wide, docked]) {
    assert.ok(has(markup, "This task was not found. It may have been deleted or moved."));
    assert.ok(has(markup, `data-action="close-task"`));
  }
});

test("a kept edit says it waits on this computer; a refused one says why and keeps the text", () => {
  const cases = [
    [{ pending: { state: "waiting" } }, "data-pending",
      "This change is kept on this computer and will be sent when the connection returns."],
    [{ pending: { state: "refused", reason: "This board is archived. Restore it to change anything on it." } }, "data-refused",
      "This change was not saved. This board is archived. Restore it to change anything on it. Your text is still here so that you can copy it."],
    // A conflict met when it was sent is the conflict banner, not the waiting one.
    [{ pending: { state: "conflict" }, conflict: { fields: ["Title"], now: [] } }, "role=\"alert\"",
      "Title changed elsewhere. Your edit is still here: save again to replace it, or discard."],
  ];
  for (const [overrides, marker, sentence] of cases) {
    const markup = renderInspector(inspectorModel(overrides), context());
    const banner = markup.match(/<div class="banner[^"]*"[^>]*>[\s\S]*?<\/div>/)[0];
    assert.ok(banner.includes(marker), marker);
    assert.equal(textOf(banner), sentence);
  }
  const nasty = renderInspector(inspectorModel({ pending: { state: "refused", reason: NASTY } }), context());
  assert.ok(!nasty.includes(NASTY), "the reason is escaped");
});
