// The page's whole state in one object, with listeners by topic so that each view redraws
// only its own region.

import { HOME } from "./router.js";

export const TOPICS = Object.freeze(["data", "route", "ui", "connection", "toast"]);
export const SIGNED_OUT_TEXT = "Signed out";
export { HOME };

export function initialState() {
  return {
    boards: [],
    categories: [],
    itemsByBoard: new Map(),
    loadedBoards: new Set(),
    needsSignIn: false,
    ready: false,
    offline: false,
    fromCache: false,
    refreshedAt: "",
    staleBoards: new Set(),
    missing: new Set(),
    // Edits kept to be sent when the server can be reached (the drafts' marks, oldest first).
    pending: [],
    account: null,
    connection: { kind: "", text: "Connecting" },
    toast: null,
    ui: { menu: null, dialog: null, mode: "wide" },
    route: HOME,
    scroll: new Map(),
  };
}

function checkTopic(topic) {
  if (!TOPICS.includes(topic)) throw new Error(`Unknown topic ${topic}`);
}

export function createStore() {
  const state = initialState();
  const listeners = new Map(TOPICS.map((topic) => [topic, []]));

  function emit(topic) {
    checkTopic(topic);
    // A copy, so a listener that subscribes or unsubscribes does not upset this round.
    for (const listener of [...listeners.get(topic)]) listener(state);
  }

  function subscribe(topic, listener) {
    checkTopic(topic);
    if (typeof listener !== "function") throw new TypeError("A listener must be a function");
    // Each subscription is its own entry, so one function subscribed twice is removed once.
    const entry = (value) => listener(value);
    listeners.get(topic).push(entry);
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      const list = listeners.get(topic);
      const at = list.indexOf(entry);
      if (at >= 0) list.splice(at, 1);
    };
  }

  function set(topic, partial) {
    checkTopic(topic);
    if (topic === "ui") state.ui = { ...state.ui, ...partial };
    else if (topic === "data") Object.assign(state, partial);
    else state[topic] = partial;
    emit(topic);
  }

  function saveScroll(key, position) {
    const x = Number(position && position.x);
    const y = Number(position && position.y);
    state.scroll.set(key, { x: Number.isFinite(x) ? x : 0, y: Number.isFinite(y) ? y : 0 });
  }

  function scrollFor(key) {
    const position = state.scroll.get(key);
    return position ? { ...position } : { x: 0, y: 0 };
  }

  return { state, emit, subscribe, set, saveScroll, scrollFor };
}

export function boardById(state, boardId) {
  const boards = (state && state.boards) || [];
  return boards.find((board) => board && String(board.boardId) === String(boardId)) || null;
}

export function itemsOf(state, boardId) {
  const map = state && state.itemsByBoard;
  if (!map) return [];
  const items = map instanceof Map ? map.get(boardId) ?? map.get(String(boardId)) : map[boardId];
  return Array.isArray(items) ? items : [];
}

export function categoriesOf(state, boardId) {
  const all = (state && state.categories) || [];
  const own = all.filter((category) => category && String(category.boardId) === String(boardId));
  const positioned = own.every((category) =>
    typeof category.position === "number" && Number.isFinite(category.position));
  if (!positioned) return own;
  // Array.prototype.sort is stable, so equal positions keep the server's order.
  return [...own].sort((a, b) => a.position - b.position);
}

export function findItem(state, itemId) {
  const map = state && state.itemsByBoard;
  if (!map) return null;
  const lists = map instanceof Map ? map.values() : Object.values(map);
  for (const items of lists) {
    for (const item of items || []) {
      if (item && String(item.itemId) === String(itemId)) return item;
    }
  }
  return null;
}
