import { test } from "node:test";
import assert from "node:assert/strict";

import { deleteCategoryLabel, renderDialog } from "../../views/dialogs.js";
import { contentsText, deleteCategoryToast, deleteText, moveText } from "../../views/dialog-texts.js";
import { renderIconPicker } from "../../views/icon-picker.js";
import { BUILTIN_NAMES } from "../../views/parts/icon.js";
import { CURRENT_CAPS, NASTY, OLDER_CAPS, QUOTED, task } from "./fixtures-tasks.js";

const ctx = (overrides = {}) => ({ iconSrc: (url) => url, caps: CURRENT_CAPS, ...overrides });
const textOf = (markup) => markup.replace(/<svg[\s\S]*?<\/svg>/g, "").replace(/<[^>]+>/g, " ").replace(/\s+/g, " ").trim();

function addDialog(overrides = {}) {
  return {
    kind: "add-task", error: "", busy: false, boardId: "b1", source: "new", title: "", categoryId: "c1",
    parentId: "", parentLocked: false, subtask: false,
    categories: [{ categoryId: "c1", name: "Design" }, { categoryId: "c2", name: "Build" }],
    parents: [{ itemId: "t1", title: "Plan", depth: 0 }, { itemId: "t2", title: "Sketch", depth: 2 }],
    candidates: null, todoId: "", icon: null, pickerOpen: false, picker: { recent: null, busy: false, error: "" },
    ...overrides,
  };
}

function assertEscaped(markup) {
  assert.ok(!/<img src=x/i.test(markup), "raw image tag");
  assert.ok(!/<svg onload/i.test(markup), "raw svg tag");
  assert.ok(!markup.includes("alert(1)>"), "an attribute value was closed by data");
}

test("move and delete texts count subtasks at any depth and add the linked sentence", () => {
  const items = [
    task({ itemId: "a" }),
    task({ itemId: "b", parentId: "a" }),
    task({ itemId: "c", parentId: "b", evrinListLinked: true }),
    task({ itemId: "d", parentId: "a", titleMarkdown: "Only child" }),
    task({ itemId: "e", parentId: "d" }),
    task({ itemId: "f" }),
  ];
  const title = "Write the plan";
  const cases = [
    ["a", `Moves “${title}” with its 4 subtasks.`, `“${title}” will be removed from this board with its 4 subtasks. Linked EvrinList items stay in EvrinList.`],
    ["d", `Moves “Only child” with its 1 subtask. It becomes a top-level task there.`, `“Only child” will be removed from this board with its 1 subtask.`],
    ["c", `Moves “${title}”. It becomes a top-level task there.`, `“${title}” will be removed from this board. Linked EvrinList items stay in EvrinList.`],
    ["f", `Moves “${title}”.`, `“${title}” will be removed from this board.`],
  ];
  for (const [id, move, remove] of cases) {
    const item = items.find((entry) => entry.itemId === id);
    assert.equal(moveText(item, items), move, id);
    assert.equal(deleteText(item, items), remove, id);
  }
});

test("delete-category wording for tasks, notes, both and empty", () => {
  const cases = [
    // [taskCount, noteCount, contents, submit label, toast with a target]
    [3, 0, "3 tasks", "Move 3 tasks and delete", "Deleted \u201cDesign\u201d; 3 tasks moved to \u201cBuild\u201d"],
    [1, 0, "1 task", "Move 1 task and delete", "Deleted \u201cDesign\u201d; 1 task moved to \u201cBuild\u201d"],
    [0, 2, "2 notes", "Move 2 notes and delete", "Deleted \u201cDesign\u201d; 2 notes moved to \u201cBuild\u201d"],
    [0, 1, "1 note", "Move 1 note and delete", "Deleted \u201cDesign\u201d; 1 note moved to \u201cBuild\u201d"],
    [2, 1, "2 tasks and 1 note", "Move 2 tasks and delete", "Deleted \u201cDesign\u201d; 2 tasks moved to \u201cBuild\u201d"],
    [0, 0, "", "Delete category", "Deleted \u201cDesign\u201d"],
  ];
  for (const [taskCount, noteCount, contents, label, toast] of cases) {
    const dialog = {
      kind: "delete-category", error: "", busy: false, boardId: "b1", categoryId: "c1", name: "Design",
      taskCount, noteCount, others: [{ categoryId: "c2", name: "Build" }], moveTo: "c2",
    };
    assert.equal(contentsText(dialog), contents);
    assert.equal(deleteCategoryLabel(dialog), label);
    assert.equal(deleteCategoryToast(dialog, "Build"), toast);
    const markup = renderDialog(dialog, ctx());
    const text = textOf(markup);
    if (contents) {
      // One piece of work "goes"; more "go".
      const where = taskCount + noteCount === 1 ? "Choose where it goes" : "Choose where they go";
      assert.ok(text.includes(`\u201cDesign\u201d has ${contents}. ${where}; the category is then deleted.`), text);
      assert.ok(markup.includes(`id="dlg-move-to"`));
    } else {
      assert.ok(text.includes("Delete \u201cDesign\u201d? This cannot be undone."), text);
      assert.ok(!markup.includes("dlg-move-to"));
    }
    assert.match(markup, new RegExp(`<button type="submit" class="btn btn-danger-solid">${label}</button>`));
  }
  assert.equal(deleteCategoryToast({ name: "Design", taskCount: 2, noteCount: 0 }, ""), "Deleted \u201cDesign\u201d");
});

test("a filled category with nowhere to move its work cannot be submitted", () => {
  const dialog = { kind: "delete-category", error: "", busy: false, name: "Only", taskCount: 1, noteCount: 0, others: [], moveTo: "" };
  assert.match(renderDialog(dialog, ctx()), /<button type="submit" class="btn btn-danger-solid" disabled>/);
});

test("the add dialog's icon row: EvrinList, a parent, no icons on the server, or the picker", () => {
  const cases = [
    [addDialog({ source: "evrin", candidates: [] }), ctx(), { row: false, hint: false }],
    [addDialog({ parentId: "t1" }), ctx(), { row: false, hint: true }],
    [addDialog(), ctx({ caps: OLDER_CAPS }), { row: false, hint: false }],
    [addDialog(), ctx(), { row: true, hint: false, empty: true }],
    [addDialog({ icon: { kind: "builtin", name: "rocket" } }), ctx(), { row: true, hint: false, empty: false }],
    [addDialog({ pickerOpen: true }), ctx(), { row: true, hint: false, picker: true }],
  ];
  for (const [dialog, context, expected] of cases) {
    const markup = renderDialog(dialog, context);
    assert.equal(markup.includes(`data-action="toggle-icon-picker"`), expected.row, JSON.stringify(expected));
    assert.equal(markup.includes("Subtasks do not have an icon."), expected.hint);
    if ("empty" in expected) assert.equal(markup.includes("ticon-empty"), expected.empty);
    assert.equal(markup.includes(`class="ip-drop`), Boolean(expected.picker));
  }
  const open = renderDialog(addDialog({ pickerOpen: true }), ctx());
  assert.ok(open.includes(`aria-expanded="true"`));
});

test("the add dialog: subtask, source switch, parent tree and the submit button", () => {
  const subtask = renderDialog(addDialog({ subtask: true, parentLocked: true, parentId: "t1" }), ctx());
  assert.ok(subtask.includes(`<h2 class="dlg-title" id="dlg-add-task-title">Add subtask</h2>`));
  assert.ok(!subtask.includes("dlg-source"));
  assert.match(subtask, /<select id="dlg-category"[^>]* disabled>/);
  assert.match(subtask, /<select id="dlg-parent"[^>]* disabled>/);
  assert.ok(subtask.includes("This task will be a subtask of the one you chose."));
  assert.match(subtask, /<option value="t1" selected>Plan<\/option>/);

  const plain = renderDialog(addDialog(), ctx());
  assert.ok(plain.includes(`role="radiogroup" aria-label="Where the task comes from"`));
  assert.ok(plain.includes("Choose a parent to add a subtask."));
  assert.ok(plain.includes(`<option value="" selected>None (top-level task)</option>`));
  assert.ok(plain.includes(`<option value="t2">\u00a0\u00a0\u00a0\u00a0\u2514 Sketch</option>`));
  assert.match(plain, /<input id="dlg-title"[^>]*maxlength="500"[^>]*autofocus/);

  const cases = [
    [addDialog({ source: "evrin", candidates: null }), true, "Loading EvrinList items"],
    [addDialog({ source: "evrin", candidates: "error" }), true, "EvrinList items could not be loaded."],
    [addDialog({ source: "evrin", candidates: [] }), true, "There are no unlinked EvrinList items you can edit."],
    [addDialog({ source: "evrin", candidates: [{ todoId: 7, title: "Buy milk", completed: true }], todoId: 7 }), false, "Buy milk (done)"],
    [addDialog({ busy: true }), true, "Title"],
    [addDialog(), false, "Title"],
  ];
  for (const [dialog, disabled, text] of cases) {
    const markup = renderDialog(dialog, ctx());
    assert.equal(/<button type="submit"[^>]* disabled>/.test(markup), disabled, text);
    assert.ok(textOf(markup).includes(text), text);
  }
});

test("every kind renders its frame, heading and submit; unknown kinds render nothing", () => {
  const cases = [
    [{ kind: "new-board" }, "dlg-new-board", "New board", "Create board", "btn-primary"],
    [addDialog(), "dlg-add-task", "Add task", "Add task", "btn-primary"],
    [{ kind: "link-evrin", itemId: "t1", candidates: [{ todoId: 1, title: "A" }], todoId: 1 }, "dlg-link", "Link EvrinList item", "Link item", "btn-primary"],
    [{ kind: "move", itemId: "t1", currentBoardId: "b1", boards: [{ boardId: "b1", title: "Launch" }, { boardId: "b2", title: "Ops" }], boardId: "b2", categories: [{ categoryId: "c9", name: "Inbox" }], categoryId: "c9", copy: "Moves “x”." }, "dlg-move", "Move to another board", "Move task", "btn-primary"],
    [{ kind: "delete", itemId: "t1", copy: "“x” will be removed from this board." }, "dlg-delete", "Delete task", "Delete task", "btn-danger-solid"],
    [{ kind: "new-category", boardId: "b1" }, "dlg-new-category", "New category", "Add category", "btn-primary"],
    [{ kind: "rename-category", boardId: "b1", categoryId: "c1", name: "Design" }, "dlg-rename-category", "Rename category", "Save name", "btn-primary"],
    [{ kind: "delete-category", name: "Design", taskCount: 0, noteCount: 0, others: [], moveTo: "" }, "dlg-delete-category", "Delete category", "Delete category", "btn-danger-solid"],
    [{ kind: "rename-board", boardId: "b1", title: "Launch" }, "dlg-rename-board", "Rename board", "Save name", "btn-primary"],
    [{ kind: "archive-board", boardId: "b1", title: "Launch" }, "dlg-archive-board", "Archive board", "Archive board", "btn-danger-solid"],
  ];
  for (const [dialog, id, heading, submit, kind] of cases) {
    const markup = renderDialog({ error: "", busy: false, ...dialog }, ctx());
    assert.match(markup, new RegExp(`^<dialog class="dlg" id="${id}" aria-labelledby="${id}-title"><form method="dialog" data-form="${id}"`));
    assert.ok(markup.includes(`>${heading}</h2>`), heading);
    assert.ok(markup.includes(`<button type="submit" class="btn ${kind}">${submit}</button>`), submit);
    assert.ok(markup.includes(`<p class="form-error" role="alert"></p>`), "the error line is always there");
    assert.ok(markup.includes(`data-action="close-dialog">Cancel</button>`));
  }
  assert.equal(renderDialog(null, ctx()), "");
  assert.equal(renderDialog({ kind: "nonsense" }, ctx()), "");
  const icon = renderDialog({ kind: "icon", itemId: "t1", recent: [], current: null, error: "" }, ctx());
  assert.match(icon, /^<dialog class="dlg dlg-wide" id="dlg-icon"/);
  assert.ok(icon.includes(">Task icon</h2>"));
});

test("the move dialog marks this board and says when a board has no categories", () => {
  const dialog = { kind: "move", error: "", busy: false, itemId: "t1", currentBoardId: "b1", boards: [{ boardId: "b1", title: "Launch" }], boardId: "b1", categories: [], categoryId: "", copy: "" };
  const markup = renderDialog(dialog, ctx());
  assert.ok(markup.includes(`<option value="b1" selected>Launch (this board)</option>`));
  assert.ok(markup.includes(`<option value="" selected disabled>This board has no categories yet</option>`));
  assert.match(markup, /<button type="submit" class="btn btn-primary" disabled>Move task/);
});

test("every data text in a dialog is escaped, in text and attributes", () => {
  const dialogs = [
    addDialog({ title: QUOTED, categories: [{ categoryId: QUOTED, name: NASTY }], parents: [{ itemId: QUOTED, title: NASTY, depth: 1 }], error: NASTY }),
    addDialog({ source: "evrin", candidates: [{ todoId: QUOTED, title: NASTY }], todoId: QUOTED }),
    { kind: "link-evrin", error: "", candidates: [{ todoId: QUOTED, title: NASTY }], todoId: 1 },
    { kind: "move", error: "", boards: [{ boardId: QUOTED, title: NASTY }], boardId: QUOTED, currentBoardId: QUOTED, categories: [{ categoryId: QUOTED, name: NASTY }], categoryId: QUOTED, copy: moveText(task({ titleMarkdown: NASTY }), []) },
    { kind: "delete", error: "", copy: deleteText(task({ titleMarkdown: QUOTED }), []) },
    { kind: "rename-category", error: "", name: QUOTED },
    { kind: "delete-category", error: "", name: NASTY, taskCount: 1, noteCount: 0, others: [{ categoryId: QUOTED, name: NASTY }], moveTo: QUOTED },
    { kind: "delete-category", error: "", name: NASTY, taskCount: 0, noteCount: 0, others: [], moveTo: "" },
    { kind: "rename-board", error: "", title: QUOTED },
    { kind: "archive-board", error: "", title: NASTY },
    { kind: "new-board", error: NASTY, title: QUOTED, description: `</textarea>${NASTY}` },
    { kind: "icon", error: NASTY, recent: [{ iconId: QUOTED, url: `x${QUOTED}` }], current: { kind: "image", iconId: QUOTED, url: QUOTED } },
  ];
  for (const dialog of dialogs) {
    const markup = renderDialog(dialog, ctx());
    assertEscaped(markup);
    assert.ok(markup.includes("&lt;img src=x") || markup.includes("&quot;&gt;&lt;svg"), dialog.kind);
  }
});

test("the icon picker: drop zone, recent states, 38 built-ins and the chosen one", () => {
  const base = renderIconPicker({ recent: null }, ctx());
  assert.ok(base.includes(`<div class="ip-drop" data-drop>`));
  assert.ok(base.includes("Drop image here"));
  assert.match(base, /<input type="file"[^>]*data-icon-file accept="image\/png,image\/jpeg,image\/svg\+xml,image\/webp,image\/gif,image\/x-icon,image\/vnd\.microsoft\.icon,\.ico,\.png,\.jpg,\.jpeg,\.svg,\.webp,\.gif"/);
  assert.ok(textOf(base).includes("PNG · JPG · SVG · WebP · GIF · ICO"));
  assert.equal((base.match(/data-icon-name="/g) || []).length, 38);
  assert.deepEqual([...base.matchAll(/data-icon-name="([^"]+)"/g)].map((match) => match[1]), [...BUILTIN_NAMES]);
  assert.ok(!base.includes("remove-icon"), "nothing to remove without an icon");

  const cases = [
    [{ recent: null }, "Loading recent images"],
    [{ recent: "error" }, "Recent images could not be loaded."],
    [{ recent: [] }, "Images you upload appear here."],
    [{ recent: null, busy: true }, "Uploading"],
  ];
  for (const [picker, text] of cases) assert.ok(textOf(renderIconPicker(picker, ctx())).includes(text), text);
  assert.ok(renderIconPicker({ busy: true }, ctx()).includes(`class="ip-drop is-busy"`));

  const images = [{ iconId: "i1", url: "/api/pellam/icons/i1/" }, { iconId: "i2", url: "/api/pellam/icons/i2/" }];
  const chosenImage = renderIconPicker({ recent: images, current: { kind: "image", iconId: "i2", url: images[1].url } }, ctx({ iconSrc: (url) => `data:image/png;base64,${url.length}` }));
  assert.equal((chosenImage.match(/is-current/g) || []).length, 1);
  assert.match(chosenImage, /class="ip-choice ip-image is-current" data-action="pick-icon" data-icon-id="i2"/);
  assert.ok(chosenImage.includes(`<img src="data:image/png;base64,21"`), "images go through the icon source");
  assert.equal((chosenImage.match(/data-action="delete-icon"/g) || []).length, 2);
  assert.ok(chosenImage.includes(`aria-label="Remove this image from Recent images" title="Remove from Recent"`));
  assert.ok(chosenImage.includes(`data-action="remove-icon"`));

  const chosenBuiltin = renderIconPicker({ recent: [], current: { kind: "builtin", name: "rocket" } }, ctx());
  assert.match(chosenBuiltin, /class="ip-choice ip-builtin is-current" data-action="pick-icon" data-icon-name="rocket"/);
});

test("an uploaded image is only ever an image element, its address and name escaped", () => {
  const svgAddress = `data:image/svg+xml,<svg onload=alert(1)><script>alert(1)</script></svg>`;
  const markup = renderIconPicker({ recent: [{ iconId: `i"1`, url: svgAddress }], current: null, error: `${NASTY}.svg` }, ctx());
  assertEscaped(markup);
  assert.ok(!markup.includes("<script>"));
  assert.ok(markup.includes(`data-icon-id="i&quot;1"`));
  assert.match(markup, /<img src="data:image\/svg\+xml,&lt;svg onload=alert\(1\)&gt;/);
});
