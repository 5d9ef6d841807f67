// What a right-click finds (a task, a board, a category group header or nothing) and the items
// it gets: opening clicks the place's own element, Copy title copies the tidied title and says
// whether the clipboard took it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClassicScript } from "../support/classic-script.js";
import {
  placeOf, itemsFor, titleOf, routeOf, linkOf, COPIED, COPY_REFUSED, NO_LINK, NO_BOARD,
} from "../../views/context-menu.js";
import { boardRoute } from "../../data/router.js";

const { RegistryMenu } = loadClassicScript("shell/registry-menu.js");

// A small element tree with just the lookups the installer uses: simple selectors of one
// class or one attribute test, in comma lists.
function matches(node, selector) {
  return selector.split(",").map((part) => part.trim()).some((one) => {
    if (one.startsWith(".")) return node.classes.includes(one.slice(1));
    const attribute = one.match(/^\[([\w-]+)="([^"]*)"\]$/);
    return Boolean(attribute) && node.attrs[attribute[1]] === attribute[2];
  });
}

function el(tag, { cls = "", attrs = {}, text = "" } = {}, children = []) {
  const node = {
    nodeType: 1, tag, classes: cls ? cls.split(" ") : [], attrs, children, parentElement: null, clicks: 0,
    getAttribute: (name) => (name in attrs ? attrs[name] : null),
    closest(selector) {
      for (let at = node; at; at = at.parentElement) if (matches(at, selector)) return at;
      return null;
    },
    querySelector(selector) {
      for (const child of children) {
        if (matches(child, selector)) return child;
        const deeper = child.querySelector(selector);
        if (deeper) return deeper;
      }
      return null;
    },
    click() { node.clicks += 1; },
    get textContent() { return text + children.map((child) => child.textContent).join(""); },
  };
  for (const child of children) child.parentElement = node;
  return node;
}

const taskTitle = el("span", { cls: "wc-title", text: "  Ship the\n   autumn   release " });
const taskCard = el("article", { cls: "wc", attrs: { "data-action": "open-task", "data-board": "42", "data-item": "317" } }, [
  el("span", { cls: "wc-status", text: "Blocked" }), taskTitle,
]);
const boardName = el("h2", { cls: "br-name", text: "Road works" });
const boardRow = el("div", { cls: "br", attrs: { "data-action": "open-board", "data-board": "42" } }, [boardName, el("span", { text: "3 open" })]);
const bareBoard = el("a", { attrs: { "data-action": "open-board" }, text: " Plain\tboard " });
const foldedButton = el("button", { cls: "lg-toggle", attrs: { "data-action": "toggle-group", "aria-expanded": "false" } });
const foldedName = el("h2", { cls: "lg-name" }, [foldedButton]);
const foldedHead = el("div", { cls: "lgroup-head" }, [foldedName]);
const openButton = el("button", { cls: "lg-toggle", attrs: { "data-action": "toggle-group", "aria-expanded": "true" } });
const openHead = el("div", { cls: "lgroup-head" }, [openButton]);
const bareHead = el("div", { cls: "lgroup-head" }, [el("h2", { text: "Loose" })]);
const blank = el("main", { cls: "page" }, [el("p", { text: "Nothing here" })]);
// A task inside a board row counts as the task.
const nestedTask = el("span", { cls: "att-title", attrs: { "data-action": "open-task" }, text: "Inner" });
el("div", { attrs: { "data-action": "open-board" } }, [nestedTask]);

test("the place under the pointer", () => {
  const cases = [
    ["a task card", taskCard, { context: "task", element: taskCard }],
    ["a text node in a task title", { nodeType: 3, parentElement: taskTitle }, { context: "task", element: taskCard }],
    ["a board row's name", boardName, { context: "board", element: boardRow }],
    ["a task inside a board row", nestedTask, { context: "task", element: nestedTask }],
    ["a folded group header", foldedName, { context: "group", element: foldedButton, folded: true }],
    ["an open group's fold button", openButton, { context: "group", element: openButton, folded: false }],
    ["a group header without a fold button", bareHead.children[0], { context: "group", element: bareHead, folded: false }],
    ["a blank part of the page", blank.children[0], null],
    ["nothing", null, null],
  ];
  for (const [name, target, expected] of cases) assert.deepEqual(placeOf(target), expected, name);
});

test("the title is the named title element's text, tidied, or the whole element's", () => {
  assert.equal(titleOf({ element: taskCard }), "Ship the autumn release");
  assert.equal(titleOf({ element: boardRow }), "Road works");
  assert.equal(titleOf({ element: bareBoard }), "Plain board");
});

const labels = (items) => [...items].map((item) => (item.separator ? "|" : item.label));

test("each place gets its menu", () => {
  const cases = [
    [placeOf(taskCard), ["Open task", "|", "Copy link", "Copy title"]],
    [placeOf(boardRow), ["Open board", "|", "Copy link", "Copy title"]],
    [placeOf(foldedHead), ["Unfold this group"]],
    [placeOf(openHead), ["Fold this group"]],
    [null, []],
  ];
  for (const [place, expected] of cases) assert.deepEqual(labels(itemsFor(place, { RegistryMenu })), expected);
});

test("opening and folding click the place's own element", () => {
  for (const target of [taskCard, boardRow, foldedHead]) {
    const place = placeOf(target);
    const before = place.element.clicks;
    itemsFor(place, { RegistryMenu })[0].action();
    assert.equal(place.element.clicks, before + 1);
  }
});

test("Copy title copies the tidied title and says how it went", async () => {
  const cases = [
    ["the clipboard takes it", (text) => Promise.resolve(text), COPIED],
    ["the clipboard refuses", () => Promise.reject(new Error("denied")), COPY_REFUSED],
    ["the clipboard throws", () => { throw new Error("denied"); }, COPY_REFUSED],
    ["there is no clipboard", undefined, COPY_REFUSED],
  ];
  for (const [name, copy, said] of cases) {
    const copied = [];
    const toasts = [];
    const items = itemsFor(placeOf(taskCard), {
      RegistryMenu,
      copy: copy && ((text) => { copied.push(text); return copy(text); }),
      say: (text) => toasts.push(text),
    });
    const before = taskCard.clicks;
    await items.find((item) => item.label === "Copy title").action();
    assert.deepEqual(toasts, [said], name);
    if (copy) assert.deepEqual(copied, ["Ship the autumn release"], name);
    assert.equal(taskCard.clicks, before, `${name}: copying opens nothing`);
  }
});

test("the board or task a place opens", () => {
  const cases = [
    ["a task card", placeOf(taskCard), boardRoute("42", { taskId: "317" })],
    ["a board row", placeOf(boardRow), boardRoute("42")],
    ["a board without its id", placeOf(bareBoard), null],
    ["a task without its board", placeOf(nestedTask), null],
    ["a task without its own id", { context: "task", element: el("a", { attrs: { "data-board": "42" } }) }, null],
    ["a group header", placeOf(foldedHead), null],
    ["nothing", null, null],
  ];
  for (const [name, place, expected] of cases) assert.deepEqual(routeOf(place), expected, name);
});

test("the address Copy link copies is made for the place's board or task", async () => {
  const address = (route) => `https://office.evrin.example/pellam/b/${route.boardId}` + (route.taskId ? `/t/${route.taskId}` : "/work");
  const cases = [
    ["a task", taskCard, address, "https://office.evrin.example/pellam/b/42/t/317"],
    ["a board", boardRow, address, "https://office.evrin.example/pellam/b/42/work"],
    ["an address given later", boardRow, (route) => Promise.resolve(address(route)), "https://office.evrin.example/pellam/b/42/work"],
    ["no address can be made", taskCard, () => "", ""],
    ["the address fails", taskCard, () => Promise.reject(new Error("no site")), ""],
    ["the address throws", taskCard, () => { throw new Error("no site"); }, ""],
    ["something other than text", taskCard, () => ({ href: "x" }), ""],
    ["nothing makes addresses", taskCard, undefined, ""],
    ["a place with no board", bareBoard, address, ""],
  ];
  for (const [name, target, linkFor, expected] of cases) assert.equal(await linkOf(placeOf(target), linkFor), expected, name);
});

test("Copy link copies the address and says how it went, at once", async () => {
  const link = "https://office.evrin.example/pellam/b/42/t/317";
  const cases = [
    ["the clipboard takes it", link, (text) => Promise.resolve(text), [link], COPIED],
    ["the clipboard refuses", link, () => Promise.reject(new Error("denied")), [link], COPY_REFUSED],
    ["there is no address", "", (text) => Promise.resolve(text), [], NO_LINK],
  ];
  for (const [name, address, copy, copiedExpected, said] of cases) {
    const copied = [];
    const toasts = [];
    const items = itemsFor(placeOf(taskCard), {
      RegistryMenu,
      link: address,
      copy: (text) => { copied.push(text); return copy(text); },
      say: (text) => toasts.push(text),
    });
    const before = taskCard.clicks;
    const done = items.find((item) => item.label === "Copy link").action();
    // The clipboard is asked while the choice is being handled, not after a wait.
    assert.deepEqual(copied, copiedExpected, name);
    await done;
    assert.deepEqual(toasts, [said], name);
    assert.equal(taskCard.clicks, before, `${name}: copying opens nothing`);
  }
});

test("Copy link on a place with no board is offered disabled, with the reason", () => {
  const item = [...itemsFor(placeOf(bareBoard), { RegistryMenu, link: "x" })]
    .find((entry) => entry.label === "Copy link");
  assert.equal(item.disabled, NO_BOARD);
});
