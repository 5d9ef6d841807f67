import { test } from "node:test";
import assert from "node:assert/strict";
import {
  createStore, TOPICS, HOME, SIGNED_OUT_TEXT, boardById, itemsOf, categoriesOf, findItem,
} from "../../data/store.js";

test("initial state", () => {
  const { state } = createStore();
  assert.deepEqual(state.connection, { kind: "", text: "Connecting" });
  assert.deepEqual(state.ui, { menu: null, dialog: null, mode: "wide" });
  assert.equal(state.route, HOME);
  assert.equal(state.ready, false);
  assert.equal(SIGNED_OUT_TEXT, "Signed out");
  assert.deepEqual([...TOPICS], ["data", "route", "ui", "connection", "toast"]);
});

test("set merges or replaces by topic and emits only that topic", () => {
  const store = createStore();
  const calls = [];
  for (const topic of TOPICS) store.subscribe(topic, (state) => calls.push([topic, state]));
  const before = store.state;

  store.set("ui", { menu: "boards" });
  assert.deepEqual(store.state.ui, { menu: "boards", dialog: null, mode: "wide" });
  store.set("data", { ready: true, boards: [{ boardId: "b" }] });
  assert.equal(store.state.ready, true);
  assert.equal(store.state.offline, false);
  store.set("connection", { kind: "online" });
  assert.deepEqual(store.state.connection, { kind: "online" });
  store.set("toast", null);
  assert.equal(store.state.toast, null);

  assert.deepEqual(calls.map(([topic]) => topic), ["ui", "data", "connection", "toast"]);
  assert.ok(calls.every(([, state]) => state === before), "listeners get the one state object");
});

test("listeners run in order, removal works, and a listener removed mid-emit still runs this round", () => {
  const store = createStore();
  const order = [];
  let second;
  store.subscribe("data", () => { order.push(1); second(); });
  second = store.subscribe("data", () => order.push(2));
  store.emit("data");
  store.emit("data");
  assert.deepEqual(order, [1, 2, 1]);
});

test("the same function subscribed twice is removed once per unsubscribe", () => {
  const store = createStore();
  let count = 0;
  const listener = () => { count += 1; };
  const off = store.subscribe("ui", listener);
  store.subscribe("ui", listener);
  off();
  off();
  store.emit("ui");
  assert.equal(count, 1);
});

test("unknown topics throw and subscribe nothing", () => {
  const store = createStore();
  assert.throws(() => store.subscribe("items", () => {}), { message: "Unknown topic items" });
  assert.throws(() => store.set("items", {}), /Unknown topic items/);
  assert.throws(() => store.emit("nope"), /Unknown topic nope/);
});

test("scroll memory", () => {
  const store = createStore();
  assert.deepEqual(store.scrollFor("never"), { x: 0, y: 0 });
  store.saveScroll("board:b1", { x: 3, y: 400 });
  const saved = store.scrollFor("board:b1");
  assert.deepEqual(saved, { x: 3, y: 400 });
  saved.y = 0;
  assert.deepEqual(store.scrollFor("board:b1"), { x: 3, y: 400 });
});

test("selectors", () => {
  const state = createStore().state;
  state.boards = [{ boardId: "b1", title: "One" }, { boardId: "b1", title: "Dup" }, { boardId: "b2" }];
  state.itemsByBoard = new Map([["b1", [{ itemId: "i1" }]], ["b2", [{ itemId: "i2" }, { itemId: "i1", dup: true }]]]);
  assert.equal(boardById(state, "b1").title, "One");
  assert.equal(boardById(state, "zz"), null);
  assert.deepEqual(itemsOf(state, "b2").map((item) => item.itemId), ["i2", "i1"]);
  assert.deepEqual(itemsOf(state, "b9"), []);
  assert.equal(findItem(state, "i1").dup, undefined);
  assert.equal(findItem(state, "i9"), null);
});

test("categoriesOf orders by position only when every one has a number", () => {
  const cat = (categoryId, position, boardId = "b1") =>
    (position === undefined ? { categoryId, boardId } : { categoryId, boardId, position });
  const cases = [
    ["sorted", [cat("a", 2), cat("b", 0), cat("x", 0, "b2"), cat("c", 1)], ["b", "c", "a"]],
    ["ties keep server order", [cat("a", 1), cat("b", 0), cat("c", 1)], ["b", "a", "c"]],
    ["one missing position", [cat("a", 2), cat("b"), cat("c", 1)], ["a", "b", "c"]],
    ["a text position", [cat("a", 2), { categoryId: "b", boardId: "b1", position: "1" }], ["a", "b"]],
    ["none on the board", [cat("x", 0, "b2")], []],
  ];
  for (const [name, categories, expected] of cases) {
    const state = { categories };
    assert.deepEqual(categoriesOf(state, "b1").map((c) => c.categoryId), expected, name);
  }
});
