// Loads the boards, categories and items, keeps them current with a poll, keeps the last good
// read, and turns every failure into the page's connection state.

import { paths, withBoardId } from "./api.js";
import { dataOf, dataSignature, signatureParts, sameSignature } from "./cache.js";
import { SIGNED_OUT_TEXT } from "./store.js";
import { isSignedOut, TransportError, GENERIC_MESSAGE } from "./transport.js";
import { capabilities } from "../model/server.js";
import { inArchiveFold } from "../model/summary.js";

// The waits between tries while the server cannot be reached; the last one repeats.
export const RETRY_MS = Object.freeze([2000, 4000, 8000, 15000, 30000]);

// An unchanged read re-confirms the account at most this often before it is kept.
const VERIFY_EVERY_MS = 60000;

const LIVE = Object.freeze({ kind: "online", text: "Live" });
const OFFLINE = Object.freeze({ kind: "error", text: "Offline" });
const PROBLEM = Object.freeze({ kind: "error", text: "Connection problem" });
const SOME_FAILED = Object.freeze({ kind: "error", text: "Some boards did not load" });
const SIGNED_OUT = Object.freeze({ kind: "error", text: SIGNED_OUT_TEXT });

const FALLBACK_MESSAGE = "Something went wrong. Try again.";

// Two passes that read the same data give the same text, whatever order their reads ended
// in; the kept copy takes the same signature.
export { dataSignature };

// An answer that holds no list is a failed read, not an empty one: taken as empty it would
// wipe every board, or one board's work, from the page and from the kept copy.
function listIn(answer, key) {
  if (Array.isArray(answer)) return answer;
  if (answer && typeof answer === "object" && Array.isArray(answer[key])) return answer[key];
  throw new TransportError(GENERIC_MESSAGE, { status: 200, data: answer });
}

// The start and end of a poll's pass as the only marks of their names, so the pass can be timed
// from inside the page (the desktop window has no other profiler) while the timeline never grows
// with the poll.
function passMark(name) {
  const timeline = globalThis.performance;
  if (!timeline || typeof timeline.mark !== "function") return;
  try {
    if (typeof timeline.clearMarks === "function") timeline.clearMarks(name);
    timeline.mark(name);
  } catch {
    // A page without the performance timeline polls the same.
  }
}

function sizeOf(collection) {
  if (!collection) return 0;
  if (typeof collection.size === "number") return collection.size;
  return Array.isArray(collection) ? collection.length : 0;
}

function globalTimers() {
  return {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (id) => globalThis.clearInterval(id),
  };
}

function emptyData() {
  return {
    boards: [],
    categories: [],
    itemsByBoard: new Map(),
    loadedBoards: new Set(),
    ready: false,
    offline: false,
    fromCache: false,
    refreshedAt: "",
    staleBoards: new Set(),
  };
}

export function createSync({
  transport,
  store,
  settings = null,
  isHidden = () => false,
  timers,
  cache = null,
  accountId = () => "",
  verifyAccount = null,
  now = () => Date.now(),
  onRead = null,
} = {}) {
  // Undefined means "the window's timers"; null means none at all (no poll, no retries).
  const clock = timers === undefined ? globalTimers() : timers;

  let pollTimer = null;
  let retryTimer = null;
  let retryStep = 0;
  let polling = false;
  let lastSeen = null;
  let armedFor = 0;
  let lastRead = -Infinity;
  let lastVerified = -Infinity;
  let stopped = false;
  let generation = 0;
  // Counts changes the page put on screen ahead of the server (a new category order): a read
  // that began before one of them may not hold it yet, and would put the old state back.
  let shownAhead = 0;

  const state = () => store.state;

  // Every pass that was not dropped, with the session it ran under, for whoever compares one
  // read with the last (the notices); what it does is no business of the poll's.
  function heard(data) {
    if (typeof onRead !== "function") return;
    try {
      onRead(data, generation);
    } catch {
      // The poll carries on whatever the listener did.
    }
  }

  function setConnection(connection) {
    store.set("connection", { ...connection });
  }

  function toast(text) {
    store.set("toast", { text, at: now() });
  }

  function setting(key, fallback) {
    if (!settings || typeof settings.get !== "function") return fallback;
    const value = settings.get(key);
    return value === undefined || value === null ? fallback : value;
  }

  function gap() {
    const seconds = Number(setting("refreshSeconds", 5)) || 5;
    const floor = Number(capabilities(state().boards || [], state().missing || new Set()).pollFloor) || 0;
    return Math.max(seconds, floor) * 1000;
  }

  async function readItems(boardId) {
    const answer = await transport.read(paths.items(boardId));
    return withBoardId(listIn(answer, "items"), boardId);
  }

  function wantedBoards(boards) {
    const wanted = [];
    const seen = new Set();
    for (const board of boards) {
      // Archived boards sit in Home's fold and are not read on every pass.
      if (!board || inArchiveFold(board)) continue;
      const id = board.boardId;
      if (seen.has(String(id))) continue;
      seen.add(String(id));
      wanted.push(id);
    }
    // An archived board is read only while it is open.
    const route = state().route;
    if (route && route.level === "board" && route.boardId != null && !seen.has(String(route.boardId))) {
      wanted.push(route.boardId);
    }
    return wanted;
  }

  function previousItems(boardId) {
    const map = state().itemsByBoard;
    if (!map) return [];
    const items = map instanceof Map ? map.get(boardId) : map[boardId];
    return Array.isArray(items) ? items : [];
  }

  // One pass over the server. Resolves to null when the session it began under has ended:
  // its answer belongs to no one now and is dropped unseen.
  async function read() {
    const began = generation;
    const gone = () => began !== generation;
    try {
      lastRead = now();
      if (cache && typeof cache.begin === "function") {
        try {
          await cache.begin();
        } catch {
          // The write is refused later if the sign-in changed; nothing to do here.
        }
        if (gone()) return null;
      }
      const boards = listIn(await transport.read(paths.boardList()), "boards");
      if (gone()) return null;
      const categories = listIn(await transport.request(paths.categories()), "categories");
      if (gone()) return null;
      // Straight into the state, without an event, so that the route's board is judged
      // against the boards just read.
      store.state.boards = boards;

      const wanted = wantedBoards(boards);
      const answers = await Promise.all(wanted.map((boardId) => readItems(boardId).then(
        (items) => ({ items }),
        (error) => ({ error }),
      )));
      if (gone()) return null;

      const signedOutAnswer = answers.find((answer) => answer.error && isSignedOut(answer.error));
      if (signedOutAnswer) throw signedOutAnswer.error;

      const itemsByBoard = new Map();
      const failedTitles = [];
      const failedIds = [];
      wanted.forEach((boardId, index) => {
        const answer = answers[index];
        if (answer.error) {
          const board = boards.find((entry) => entry && String(entry.boardId) === String(boardId));
          failedTitles.push(board && board.title ? board.title : String(boardId));
          failedIds.push(boardId);
          itemsByBoard.set(boardId, previousItems(boardId));
        } else {
          itemsByBoard.set(boardId, answer.items);
        }
      });
      return { boards, categories, itemsByBoard, failedTitles, failedIds };
    } catch (error) {
      if (gone()) return null;
      throw error;
    }
  }

  function fullData(data) {
    return {
      boards: data.boards,
      categories: data.categories,
      itemsByBoard: data.itemsByBoard,
      loadedBoards: new Set(data.itemsByBoard.keys()),
    };
  }

  // A pass's data as the page's current state, straight from the server.
  function currentData(data) {
    return { ...fullData(data), needsSignIn: false, ready: true, offline: false, fromCache: false };
  }

  async function remember(data, changed, signature) {
    if (!cache || stopped) return;
    const began = generation;
    if (verifyAccount && (changed || now() - lastVerified >= VERIFY_EVERY_MS)) {
      let mayKeep = false;
      try {
        mayKeep = await verifyAccount();
      } catch {
        mayKeep = false;
      }
      if (!mayKeep) return;
      lastVerified = now();
    }
    // A sign-out or another account while the account was being confirmed: nothing is kept.
    if (stopped || began !== generation) return;
    try {
      await cache.save({
        accountId: accountId() || "",
        boards: data.boards,
        categories: data.categories,
        itemsByBoard: data.itemsByBoard,
        signature,
      });
    } catch {
      // A copy that could not be written is the cache's business; the page carries on.
    }
  }

  // A good read: shows it when something changed or the page was showing old data, and keeps
  // it. Resolves once it has been kept (or not).
  function current(data, changed, signature) {
    stopRetry();
    const stamp = new Date(now()).toISOString();
    const shown = state();
    const wasOld = Boolean(shown.offline || shown.fromCache || !shown.ready);
    if (changed || wasOld || sizeOf(shown.staleBoards) > 0) {
      store.set("data", { ...currentData(data), refreshedAt: stamp, staleBoards: new Set() });
    } else {
      // Nothing on screen changes, so no event: an open menu or a half-typed field stays.
      shown.refreshedAt = stamp;
    }
    return remember(data, changed || wasOld, signature);
  }

  async function load() {
    const ahead = shownAhead;
    let data;
    try {
      data = await read();
    } catch (error) {
      report(error);
      return;
    }
    if (!data || ahead !== shownAhead) return;
    const signature = signatureParts(data);
    lastSeen = signature;
    heard(data);
    if (data.failedIds.length > 0) {
      stopRetry();
      // Not kept as the last good data, and refreshedAt stays where it was.
      store.set("data", { ...currentData(data), staleBoards: new Set(data.failedIds) });
      setConnection(SOME_FAILED);
      toast(`Could not read ${data.failedTitles.join(", ")}`);
    } else {
      const keeping = current(data, true, signature);
      setConnection(LIVE);
      await keeping;
    }
    // The first read can show that the server is older and needs a longer gap.
    if (pollTimer !== null && gap() !== armedFor) arm();
  }

  async function poll({ throttle = false, force = false } = {}) {
    if (state().needsSignIn || polling) return;
    if (!force && isHidden()) return;
    if (throttle && now() - lastRead < gap()) return;
    polling = true;
    passMark("pellam-poll-start");
    const ahead = shownAhead;
    try {
      const data = await read();
      if (!data || ahead !== shownAhead) return;
      // Per board, so that a board whose answer is the very list read before costs nothing.
      const signature = signatureParts(data);
      const changed = !sameSignature(signature, lastSeen);
      lastSeen = signature;
      heard(data);
      if (data.failedIds.length > 0) {
        // The server was reached, so a page marked offline is not offline any more; without
        // this a retry that meets one failing board would leave the offline mark for good.
        const wasOffline = Boolean(state().offline);
        if (changed || wasOffline || data.failedIds.length !== sizeOf(state().staleBoards)) {
          const partial = { ...fullData(data), staleBoards: new Set(data.failedIds) };
          if (wasOffline) partial.offline = false;
          store.set("data", partial);
        }
        setConnection(SOME_FAILED);
      } else {
        const keeping = current(data, changed, signature);
        setConnection(LIVE);
        await keeping;
      }
    } catch (error) {
      report(error);
    } finally {
      polling = false;
      passMark("pellam-poll-end");
    }
  }

  function stopRetry() {
    if (retryTimer !== null && clock) clock.clearTimeout(retryTimer);
    retryTimer = null;
    retryStep = 0;
  }

  function scheduleRetry() {
    if (retryTimer !== null || state().needsSignIn || !clock) return;
    const wait = RETRY_MS[Math.min(retryStep, RETRY_MS.length - 1)];
    retryStep += 1;
    retryTimer = clock.setTimeout(() => {
      retryTimer = null;
      if (state().needsSignIn) return;
      // A retry reads whatever the poll setting says: nothing else would bring the page back.
      if (state().ready) poll({ force: true });
      else load();
    }, wait);
  }

  function goOffline() {
    if (!state().offline) store.set("data", { offline: true });
    setConnection(OFFLINE);
    scheduleRetry();
  }

  function report(error) {
    if (isSignedOut(error)) {
      signedOut();
      return;
    }
    const message = (error && error.message) || FALLBACK_MESSAGE;
    if (error && error.offline) {
      goOffline();
      // The offline line covers a failed read; a failed write must still say whether
      // anything was saved.
      if (error.nothingSaved || error.unconfirmed) toast(message);
      return;
    }
    setConnection(PROBLEM);
    toast(message);
  }

  function clearPollTimer() {
    if (pollTimer !== null && clock) clock.clearInterval(pollTimer);
    pollTimer = null;
  }

  function arm() {
    clearPollTimer();
    if (!clock || !setting("autoRefresh", true)) return;
    armedFor = gap();
    pollTimer = clock.setInterval(() => {
      poll();
    }, armedFor);
  }

  async function refreshBoard(boardId) {
    const began = generation;
    let items;
    try {
      items = await readItems(boardId);
    } catch (error) {
      if (began === generation) report(error);
      return;
    }
    if (began !== generation) return;
    const map = new Map(state().itemsByBoard instanceof Map
      ? state().itemsByBoard
      : Object.entries(state().itemsByBoard || {}));
    map.set(boardId, items);
    lastSeen = signatureParts({ boards: state().boards, categories: state().categories, itemsByBoard: map });
    store.set("data", { itemsByBoard: map });
  }

  function restore(entry) {
    const data = dataOf(entry);
    lastSeen = signatureParts(data);
    store.set("data", {
      boards: data.boards,
      categories: data.categories,
      itemsByBoard: data.itemsByBoard,
      needsSignIn: false,
      loadedBoards: new Set(data.itemsByBoard.keys()),
      ready: true,
      fromCache: true,
      offline: false,
      refreshedAt: entry.checkedAt || "",
    });
  }

  // What the transport remembers of earlier reads belongs to the session that just ended.
  function forgetReads() {
    if (transport && typeof transport.forget === "function") transport.forget();
  }

  function reset() {
    generation += 1;
    stopRetry();
    forgetReads();
    lastSeen = null;
    store.set("data", emptyData());
  }

  function signedOut() {
    generation += 1;
    stopRetry();
    forgetReads();
    lastSeen = null;
    store.set("data", { ...emptyData(), needsSignIn: true });
    setConnection(SIGNED_OUT);
    if (cache && typeof cache.clear === "function") {
      // Called at once, so that the cache closes before any save already on its way.
      try {
        Promise.resolve(cache.clear()).catch(() => {});
      } catch {
        // Nothing more can be done about a copy that would not clear.
      }
    }
  }

  function retryNow() {
    if (state().needsSignIn) return Promise.resolve();
    stopRetry();
    return state().ready ? poll({ force: true }) : load();
  }

  function keep() {
    const shown = state();
    if (!cache || stopped || !shown.ready || shown.fromCache || shown.offline) return Promise.resolve(false);
    // A board that did not load shows old items or none; that is not good data to keep.
    if (sizeOf(shown.staleBoards) > 0) return Promise.resolve(false);
    return Promise.resolve(cache.save({
      accountId: accountId() || "",
      boards: shown.boards,
      categories: shown.categories,
      itemsByBoard: shown.itemsByBoard,
    })).catch(() => false);
  }

  // The change's own read, made once the server has it, shows it; reads already out are dropped.
  function changedAhead() {
    shownAhead += 1;
  }

  function stop() {
    stopped = true;
    generation += 1;
    clearPollTimer();
    stopRetry();
  }

  function start() {
    stopped = false;
  }

  return {
    load,
    poll,
    arm,
    gap,
    refreshBoard,
    report,
    restore,
    reset,
    signedOut,
    retryNow,
    keep,
    changedAhead,
    stop,
    start,
  };
}
