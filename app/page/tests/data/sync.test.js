import { test, describe } from "node:test";
import assert from "node:assert/strict";

import { createSync, RETRY_MS, dataSignature } from "../../data/sync.js";
import { createStore } from "../../data/store.js";
import { boardRoute } from "../../data/router.js";
import { TransportError, OFFLINE_MESSAGE, UNCONFIRMED_MESSAGE } from "../../data/transport.js";

// A clock with one-shot and repeating timers that run only when the test moves time on.
function fakeClock(start = Date.parse("2026-10-28T12:00:00Z")) {
  let time = start;
  let nextId = 1;
  const pending = new Map();
  const delays = [];
  const timers = {
    setTimeout(fn, ms) {
      const id = nextId++;
      delays.push(ms);
      pending.set(id, { fn, at: time + ms, every: 0 });
      return id;
    },
    clearTimeout(id) { pending.delete(id); },
    setInterval(fn, ms) {
      const id = nextId++;
      pending.set(id, { fn, at: time + ms, every: ms });
      return id;
    },
    clearInterval(id) { pending.delete(id); },
  };
  async function advance(ms) {
    const until = time + ms;
    for (;;) {
      let due = null;
      for (const [id, timer] of pending) {
        if (timer.at <= until && (!due || timer.at < due[1].at)) due = [id, timer];
      }
      if (!due) break;
      const [id, timer] = due;
      time = timer.at;
      if (timer.every) timer.at += timer.every;
      else pending.delete(id);
      timer.fn();
      await settle();
    }
    time = until;
    await settle();
  }
  return {
    timers,
    now: () => time,
    advance,
    delays,
    intervals: () => [...pending.values()].filter((timer) => timer.every).map((timer) => timer.every),
    oneShots: () => [...pending.values()].filter((timer) => !timer.every).length,
  };
}

async function settle() {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

const CURRENT_KEYS = { lastChangeAt: "2026-10-01T00:00:00Z" };

function board(boardId, title, extra = {}) {
  return { boardId, title, ...CURRENT_KEYS, ...extra };
}

function task(itemId, extra = {}) {
  return { itemId, kind: "task", titleMarkdown: itemId, status: "todo", ...extra };
}

const networkDown = () => new TransportError(OFFLINE_MESSAGE, { offline: true });

// A tracker server held in memory. `fail` maps a path to the error it answers with; `hold`
// makes every item read wait until the test releases it, so reads can finish in any order.
function fakeServer() {
  const server = {
    boards: [board("b1", "One"), board("b2", "Two"), board("b3", "Three")],
    categories: [{ categoryId: "c1", boardId: "b1", name: "Doing" }],
    items: { b1: [task("i1")], b2: [task("i2")], b3: [task("i3")] },
    fail: new Map(),
    down: false,
    hold: false,
    held: [],
    paths: [],
  };
  async function answer(path) {
    server.paths.push(path);
    if (server.down) throw networkDown();
    if (server.fail.has(path)) throw server.fail.get(path);
    const odd = server.answerFor && server.answerFor(path);
    if (odd !== undefined) return odd;
    if (path === "pellam/boards/?includeArchived=1") return structuredClone(server.boards);
    if (path === "pellam/categories/") return structuredClone(server.categories);
    const match = /^pellam\/items\/\?boardId=(.*)$/.exec(path);
    if (match) {
      const id = decodeURIComponent(match[1]);
      const items = structuredClone(server.items[id] || []);
      if (!server.hold) return items;
      return new Promise((resolve) => server.held.push({ id, release: () => resolve(items) }));
    }
    throw new TransportError("That could not be found. It may have been removed.", { status: 404, data: { detail: "Not found." } });
  }
  server.forgotten = 0;
  server.transport = {
    read: (path) => answer(path),
    request: (path) => answer(path),
    forget: () => { server.forgotten += 1; },
  };
  server.itemReads = () => server.paths.filter((path) => path.startsWith("pellam/items/"));
  return server;
}

function fakeCache() {
  const cache = { saves: [], cleared: 0, begun: 0 };
  cache.begin = () => { cache.begun += 1; };
  cache.save = async (entry) => { cache.saves.push(entry); return true; };
  cache.clear = async () => { cache.cleared += 1; };
  return cache;
}

function fakeSettings(values = {}) {
  const all = { autoRefresh: true, refreshSeconds: 5, ...values };
  return { get: (key) => all[key], set: (key, value) => { all[key] = value; } };
}

function setup({ settings = {}, hidden = false, cache = null, verifyAccount = null, server = fakeServer(), onRead } = {}) {
  const clock = fakeClock();
  const store = createStore();
  const events = { data: 0, connection: [], toast: [] };
  store.subscribe("data", () => { events.data += 1; });
  store.subscribe("connection", (state) => events.connection.push(state.connection.text));
  store.subscribe("toast", (state) => events.toast.push(state.toast.text));
  const view = { hidden };
  const sync = createSync({
    transport: server.transport,
    store,
    settings: fakeSettings(settings),
    isHidden: () => view.hidden,
    timers: clock.timers,
    cache,
    accountId: () => "acc-1",
    verifyAccount,
    now: clock.now,
    onRead,
  });
  return { sync, store, server, clock, events, view, cache };
}

describe("load", () => {
  test("a first load shows every active board's items, in board order, with the board id added", async () => {
    const { sync, store, server } = setup();
    server.items.b2 = [task("i2", { boardId: "elsewhere" })];
    await sync.load();
    const state = store.state;
    assert.deepEqual([...state.itemsByBoard.keys()], ["b1", "b2", "b3"]);
    assert.equal(state.itemsByBoard.get("b1")[0].boardId, "b1");
    // A board id the server did send is kept.
    assert.equal(state.itemsByBoard.get("b2")[0].boardId, "elsewhere");
    assert.deepEqual([...state.loadedBoards], ["b1", "b2", "b3"]);
    assert.equal(state.ready, true);
    assert.equal(state.fromCache, false);
    assert.equal(state.refreshedAt, "2026-10-28T12:00:00.000Z");
    assert.deepEqual(state.connection, { kind: "online", text: "Live" });
  });

  test("an archived board is read only while its route is open", async () => {
    const { sync, store, server } = setup();
    server.boards.push(board("old", "Old", { archivedAt: "2026-09-01T00:00:00Z" }));
    server.items.old = [task("o1")];
    await sync.load();
    assert.ok(!store.state.itemsByBoard.has("old"));
    store.state.route = boardRoute("old");
    await sync.load();
    assert.deepEqual([...store.state.itemsByBoard.keys()], ["b1", "b2", "b3", "old"]);
  });

  test("one board of three failing keeps its old items, marks it stale, and the next good pass clears it", async () => {
    const { sync, store, server, events } = setup();
    await sync.load();
    server.items.b1 = [task("i1b")];
    server.items.b2 = [task("i2b")];
    server.fail.set("pellam/items/?boardId=b2", new TransportError("Something went wrong. Try again.", { status: 500 }));
    await sync.load();
    const state = store.state;
    assert.deepEqual(state.itemsByBoard.get("b1").map((item) => item.itemId), ["i1b"]);
    assert.deepEqual(state.itemsByBoard.get("b2").map((item) => item.itemId), ["i2"]);
    assert.deepEqual([...state.staleBoards], ["b2"]);
    assert.deepEqual(state.connection, { kind: "error", text: "Some boards did not load" });
    assert.equal(events.toast.at(-1), "Could not read Two");

    server.fail.clear();
    await sync.poll();
    assert.deepEqual([...store.state.staleBoards], []);
    assert.deepEqual(store.state.itemsByBoard.get("b2").map((item) => item.itemId), ["i2b"]);
    assert.equal(store.state.connection.text, "Live");
  });

  test("a stale mark goes at the next good pass even when the board's items did not change", async () => {
    const { sync, store, server, events } = setup();
    await sync.load();
    server.fail.set("pellam/items/?boardId=b2", new TransportError("Something went wrong. Try again.", { status: 500 }));
    await sync.load();
    assert.deepEqual([...store.state.staleBoards], ["b2"]);
    server.fail.clear();
    const before = events.data;
    await sync.poll();
    assert.deepEqual([...store.state.staleBoards], []);
    assert.equal(events.data, before + 1);
  });

  test("an answer that holds no list is a failure, never an empty board or an empty account", async () => {
    const cache = fakeCache();
    const { sync, store, server, events } = setup({ cache });
    await sync.load();
    const kept = cache.saves.length;
    // What a proxy's page or an empty body reads as once it has been through the transport.
    server.answerFor = (path) => (path.includes("boardId=b2") ? null : undefined);
    server.items.b2 = [task("i2b")];
    await sync.poll();
    assert.deepEqual(store.state.itemsByBoard.get("b2").map((item) => item.itemId), ["i2"]);
    assert.deepEqual([...store.state.staleBoards], ["b2"]);
    assert.equal(cache.saves.length, kept);

    server.answerFor = (path) => (path.startsWith("pellam/boards/") ? { detail: "<!doctype html><p>Sign in to the network</p>" } : undefined);
    await sync.poll();
    assert.equal(store.state.boards.length, 3);
    assert.equal(store.state.itemsByBoard.get("b1").length, 1);
    assert.equal(store.state.connection.text, "Connection problem");
    assert.equal(events.toast.at(-1), "Something went wrong. Try again.");
    assert.equal(cache.saves.length, kept);
  });

  test("a failed board without a title is named by its id, and such a read is not kept", async () => {
    const cache = fakeCache();
    const { sync, store, server, events } = setup({ cache });
    server.boards[2] = board("b3", "");
    server.fail.set("pellam/items/?boardId=b3", new TransportError("Nope.", { status: 500 }));
    server.fail.set("pellam/items/?boardId=b1", new TransportError("Nope.", { status: 500 }));
    await sync.load();
    assert.equal(events.toast.at(-1), "Could not read One, b3");
    assert.equal(store.state.refreshedAt, "");
    assert.equal(cache.saves.length, 0);
  });

  test("a signed-out answer for one board ends the whole pass signed out", async () => {
    const cache = fakeCache();
    const { sync, store, server } = setup({ cache });
    server.fail.set("pellam/items/?boardId=b3", new TransportError("Your session has ended. Sign in again.", { status: 401 }));
    await sync.load();
    assert.equal(store.state.needsSignIn, true);
    assert.deepEqual(store.state.boards, []);
    assert.deepEqual(store.state.connection, { kind: "error", text: "Signed out" });
    assert.equal(cache.cleared, 1);
    assert.equal(cache.saves.length, 0);
  });
});

describe("poll", () => {
  test("two unchanged polls whose item reads finish in different orders emit no second data event", async () => {
    const { sync, store, server, events } = setup();
    await sync.load();
    const first = events.data;

    server.hold = true;
    let pass = sync.poll();
    await settle();
    for (const held of server.held.splice(0)) held.release();
    await pass;
    assert.equal(events.data, first, "the first unchanged poll emits nothing");

    pass = sync.poll();
    await settle();
    for (const held of server.held.splice(0).reverse()) held.release();
    await pass;
    assert.equal(events.data, first, "reads finishing in reverse order change nothing");
    assert.deepEqual([...store.state.itemsByBoard.keys()], ["b1", "b2", "b3"]);
  });

  test("an unchanged poll moves refreshedAt without an event; a changed one emits", async () => {
    const { sync, store, server, clock, events } = setup();
    await sync.load();
    const before = events.data;
    await clock.advance(7000);
    await sync.poll();
    assert.equal(store.state.refreshedAt, "2026-10-28T12:00:07.000Z");
    assert.equal(events.data, before);
    server.items.b3.push(task("new"));
    await sync.poll();
    assert.equal(events.data, before + 1);
  });

  test("polls never overlap", async () => {
    const { sync, server } = setup();
    await sync.load();
    server.hold = true;
    const reads = server.paths.length;
    const first = sync.poll();
    await settle();
    const second = sync.poll();
    await settle();
    assert.equal(server.paths.length - reads, 2 + 3, "only the first poll read");
    for (const held of server.held.splice(0)) held.release();
    await Promise.all([first, second]);
  });

  test("a hidden window's poll does nothing while a forced one reads", async () => {
    const { sync, server } = setup({ hidden: true });
    await sync.load();
    const reads = server.paths.length;
    await sync.poll();
    assert.equal(server.paths.length, reads);
    await sync.poll({ force: true });
    assert.ok(server.paths.length > reads);
  });

  test("a throttled poll waits one gap after the last pass began", async () => {
    const { sync, server, clock } = setup();
    await sync.load();
    const reads = server.paths.length;
    await clock.advance(4999);
    await sync.poll({ throttle: true });
    assert.equal(server.paths.length, reads);
    await clock.advance(1);
    await sync.poll({ throttle: true });
    assert.ok(server.paths.length > reads);
  });

  test("nothing is read while nobody is signed in", async () => {
    const { sync, store, server } = setup();
    store.state.needsSignIn = true;
    await sync.poll({ force: true });
    assert.equal(server.paths.length, 0);
  });

  test("each pass is marked from before its first read to after its last, one mark of each name kept", async () => {
    const { sync, server } = setup();
    await sync.load();
    performance.clearMarks();
    server.hold = true;
    for (let pass = 0; pass < 3; pass += 1) {
      const running = sync.poll();
      await settle();
      const started = performance.getEntriesByName("pellam-poll-start");
      assert.equal(started.length, 1);
      assert.ok(performance.getEntriesByName("pellam-poll-end").every((end) => end.startTime < started[0].startTime),
        "no end mark while the pass waits on its reads");
      for (const held of server.held.splice(0)) held.release();
      await running;
      const ended = performance.getEntriesByName("pellam-poll-end");
      assert.equal(ended.length, 1);
      assert.ok(ended[0].startTime >= started[0].startTime);
    }
    const lastEnd = performance.getEntriesByName("pellam-poll-end")[0].startTime;
    server.down = true;
    await sync.poll();
    const failed = performance.getEntriesByName("pellam-poll-end");
    assert.equal(failed.length, 1);
    assert.ok(failed[0].startTime > lastEnd, "a failed pass is marked as ended too");
    performance.clearMarks();
  });
});

describe("offline and retries", () => {
  test("the waits are 2, 4, 8, 15, 30, 30 seconds and start again at 2 after a good read", async () => {
    const { sync, store, server, clock } = setup();
    await sync.load();
    server.down = true;
    await sync.poll();
    assert.equal(store.state.offline, true);
    assert.deepEqual(store.state.connection, { kind: "error", text: "Offline" });
    for (const wait of [2000, 4000, 8000, 15000, 30000]) await clock.advance(wait);
    assert.deepEqual(clock.delays, [...RETRY_MS, 30000]);

    server.down = false;
    await clock.advance(30000);
    assert.equal(store.state.offline, false);
    assert.equal(store.state.connection.text, "Live");
    assert.equal(clock.oneShots(), 0, "no retry is left pending after a good read");

    server.down = true;
    clock.delays.length = 0;
    await sync.poll();
    assert.deepEqual(clock.delays, [2000]);
  });

  test("a failing regular poll while a retry is pending schedules nothing more", async () => {
    const { sync, server, clock } = setup();
    await sync.load();
    server.down = true;
    await sync.poll();
    await sync.poll();
    await sync.poll();
    assert.deepEqual(clock.delays, [2000]);
    assert.equal(clock.oneShots(), 1);
  });

  test("with auto refresh off and the window hidden, an offline page still comes back by itself", async () => {
    const { sync, store, server, clock } = setup({ settings: { autoRefresh: false }, hidden: true });
    sync.arm();
    assert.deepEqual(clock.intervals(), []);
    await sync.load();
    server.down = true;
    await sync.poll({ force: true });
    assert.equal(store.state.offline, true);
    server.down = false;
    await clock.advance(2000);
    assert.equal(store.state.offline, false);
    assert.equal(store.state.connection.text, "Live");
  });

  test("a retry before anything was ever shown loads instead of polling", async () => {
    const { sync, store, server, clock } = setup();
    server.down = true;
    await sync.load();
    assert.equal(store.state.ready, false);
    assert.equal(store.state.offline, true);
    server.down = false;
    await clock.advance(2000);
    assert.equal(store.state.ready, true);
    assert.equal(store.state.offline, false);
  });

  test("a retry that reaches the server but not one board is no longer offline", async () => {
    const { sync, store, server, clock } = setup({ settings: { autoRefresh: false } });
    await sync.load();
    server.down = true;
    await sync.poll();
    server.down = false;
    server.fail.set("pellam/items/?boardId=b1", new TransportError("Something went wrong. Try again.", { status: 500 }));
    await clock.advance(2000);
    assert.equal(store.state.offline, false);
    assert.deepEqual([...store.state.staleBoards], ["b1"]);
    assert.equal(store.state.connection.text, "Some boards did not load");
  });

  test("retryNow reads at once and drops the pending wait", async () => {
    const { sync, store, server, clock } = setup();
    await sync.load();
    server.down = true;
    await sync.poll();
    server.down = false;
    await sync.retryNow();
    assert.equal(store.state.offline, false);
    assert.equal(clock.oneShots(), 0);
  });
});

describe("report", () => {
  const cases = [
    {
      name: "a write that may have arrived shows the offline line and its own toast",
      error: new TransportError(UNCONFIRMED_MESSAGE, { offline: true, unconfirmed: true }),
      connection: "Offline", offline: true, toast: UNCONFIRMED_MESSAGE,
    },
    {
      name: "a write that certainly did not arrive says so too",
      error: new TransportError(`Nothing was saved. ${OFFLINE_MESSAGE}`, { offline: true, nothingSaved: true }),
      connection: "Offline", offline: true, toast: `Nothing was saved. ${OFFLINE_MESSAGE}`,
    },
    {
      name: "a failed read leaves the words to the offline line",
      error: new TransportError(OFFLINE_MESSAGE, { offline: true }),
      connection: "Offline", offline: true, toast: null,
    },
    {
      name: "anything else is a connection problem with its sentence",
      error: new TransportError("You do not have permission to do that.", { status: 403 }),
      connection: "Connection problem", offline: false, toast: "You do not have permission to do that.",
    },
    {
      name: "the host's signed-out refusal signs the page out",
      error: new Error("Sign in with EvrinOffice first. Nothing was changed."),
      connection: "Signed out", offline: false, toast: null, needsSignIn: true,
    },
  ];
  for (const row of cases) {
    test(row.name, async () => {
      const { sync, store, events, clock } = setup();
      await sync.load();
      sync.report(row.error);
      assert.equal(store.state.connection.text, row.connection);
      assert.equal(store.state.offline, row.offline);
      assert.equal(events.toast.at(-1) ?? null, row.toast);
      assert.equal(store.state.needsSignIn, Boolean(row.needsSignIn));
      assert.equal(clock.oneShots(), row.offline ? 1 : 0);
      if (row.toast) assert.equal(store.state.toast.at, clock.now());
    });
  }
});

describe("the generation guard", () => {
  test("a read that began before a change shown ahead of the server is dropped; the next read shows", async () => {
    for (const pass of ["load", "poll"]) {
      const { sync, store, server } = setup();
      await sync.load();
      server.categories = [{ categoryId: "c1", boardId: "b1", name: "Doing", position: 0 },
        { categoryId: "c2", boardId: "b1", name: "Later", position: 1 }];
      server.hold = true;
      const early = pass === "load" ? sync.load() : sync.poll({ force: true });
      await settle();
      // The page moves a category; the read already out cannot know of it.
      const ahead = [{ categoryId: "c2", boardId: "b1", name: "Later", position: 0 },
        { categoryId: "c1", boardId: "b1", name: "Doing", position: 1 }];
      store.set("data", { categories: ahead });
      sync.changedAhead();
      for (const held of server.held.splice(0)) held.release();
      await early;
      assert.equal(store.state.categories, ahead, `${pass}: the early read left the change on screen`);
      server.hold = false;
      await sync.load();
      assert.deepEqual(store.state.categories.map((entry) => entry.categoryId), ["c1", "c2"], `${pass}: a later read shows the server`);
    }
  });

  test("a sign-out while a pass waits for items drops its answer: nothing shown, nothing kept", async () => {
    const cache = fakeCache();
    const { sync, store, server } = setup({ cache });
    server.hold = true;
    const pass = sync.load();
    await settle();
    sync.signedOut();
    for (const held of server.held.splice(0)) held.release();
    await pass;
    assert.equal(store.state.needsSignIn, true);
    assert.deepEqual(store.state.boards, []);
    assert.equal(store.state.itemsByBoard.size, 0);
    assert.equal(cache.saves.length, 0);
    assert.equal(store.state.connection.text, "Signed out");
  });

  test("a sign-out or a reset makes the transport forget what it remembers of earlier reads", async () => {
    const { sync, server } = setup();
    await sync.load();
    assert.equal(server.forgotten, 0);
    sync.signedOut();
    assert.equal(server.forgotten, 1);
    sync.reset();
    assert.equal(server.forgotten, 2);
  });

  // The read belongs to the session before: it must not be kept once the page stopped or
  // another account signed in.
  for (const [name, end] of [
    ["a stop", (sync) => sync.stop()],
    ["another account's sign-in", (sync) => sync.reset()],
  ]) {
    test(`${name} while the account is being confirmed keeps nothing`, async () => {
      const cache = fakeCache();
      let confirm;
      const verifyAccount = () => new Promise((resolve) => { confirm = resolve; });
      const { sync } = setup({ cache, verifyAccount });
      const pass = sync.load();
      await settle();
      end(sync);
      confirm(true);
      await pass;
      assert.equal(cache.saves.length, 0);
    });
  }

  test("every pass that is not dropped is heard with its session; a listener's failure stops nothing", async () => {
    const heard = [];
    const { sync, server, store } = setup({
      onRead: (data, session) => {
        heard.push([session, data.itemsByBoard.get("b1").map((item) => item.status)]);
        throw new Error("listener broke");
      },
    });
    await sync.load();
    server.items.b1[0].status = "blocked";
    await sync.poll();
    server.hold = true;
    const dropped = sync.poll();
    await settle();
    sync.signedOut();
    for (const held of server.held.splice(0)) held.release();
    await dropped;
    server.hold = false;
    store.state.needsSignIn = false;
    await sync.load();
    assert.equal(heard.length, 3, "the pass cut short by the sign-out is not heard");
    assert.deepEqual(heard.slice(0, 2), [[heard[0][0], ["todo"]], [heard[0][0], ["blocked"]]]);
    assert.notEqual(heard[2][0], heard[0][0], "a new session after the sign-out");
    assert.equal(store.state.connection.text, "Live");
  });

  test("a failure of a dropped pass is not reported", async () => {
    const { sync, store, server } = setup();
    await sync.load();
    server.hold = true;
    const pass = sync.poll();
    await settle();
    sync.reset();
    server.down = true;
    for (const held of server.held.splice(0)) held.release();
    await pass;
    assert.equal(store.state.offline, false);
    assert.equal(store.state.ready, false);
  });
});

describe("keeping reads", () => {
  test("a good read is kept under the account; an unchanged one re-confirms at most once a minute", async () => {
    const cache = fakeCache();
    let asked = 0;
    const { sync, clock } = setup({ cache, verifyAccount: async () => { asked += 1; return true; } });
    await sync.load();
    assert.equal(asked, 1);
    assert.equal(cache.saves.length, 1);
    assert.equal(cache.saves[0].accountId, "acc-1");
    assert.deepEqual([...cache.saves[0].itemsByBoard.keys()], ["b1", "b2", "b3"]);
    assert.equal(cache.begun, 1);

    await clock.advance(30000);
    await sync.poll();
    assert.equal(asked, 1, "no confirmation within the minute");
    assert.equal(cache.saves.length, 2, "the cache decides whether an unchanged read is written");

    await clock.advance(30000);
    await sync.poll();
    assert.equal(asked, 2);
  });

  test("a read the account check refuses is not kept", async () => {
    const cache = fakeCache();
    const { sync, store } = setup({ cache, verifyAccount: async () => false });
    await sync.load();
    assert.equal(store.state.ready, true);
    assert.equal(cache.saves.length, 0);
  });

  test("keep saves what is shown only when it is current", async () => {
    const cache = fakeCache();
    const { sync, store } = setup({ cache });
    await sync.keep();
    assert.equal(cache.saves.length, 0, "nothing is ready yet");
    await sync.load();
    await sync.keep();
    assert.equal(cache.saves.length, 2);
    store.state.offline = true;
    await sync.keep();
    assert.equal(cache.saves.length, 2);
  });

  test("keep saves nothing while a board did not load", async () => {
    const cache = fakeCache();
    const { sync, store, server } = setup({ cache });
    server.fail.set("pellam/items/?boardId=b2", new TransportError("Something went wrong. Try again.", { status: 500 }));
    await sync.load();
    assert.deepEqual(store.state.itemsByBoard.get("b2"), [], "the board shows nothing it could vouch for");
    await sync.keep();
    assert.equal(cache.saves.length, 0);
  });

  test("nothing is kept while stopped, until start", async () => {
    const cache = fakeCache();
    const { sync } = setup({ cache });
    sync.stop();
    await sync.load();
    assert.equal(cache.saves.length, 0);
    sync.start();
    await sync.load();
    assert.equal(cache.saves.length, 1);
  });
});

describe("the poll gap", () => {
  test("an older server raises a 5-second gap to 30, and the first load re-arms the poll", async () => {
    const server = fakeServer();
    server.boards = [{ boardId: "b1", title: "One" }];
    const { sync, clock } = setup({ server });
    assert.equal(sync.gap(), 5000);
    sync.arm();
    assert.deepEqual(clock.intervals(), [5000]);
    await sync.load();
    assert.equal(sync.gap(), 30000);
    assert.deepEqual(clock.intervals(), [30000]);
  });

  test("the setting wins over a current server's floor", async () => {
    const { sync } = setup({ settings: { refreshSeconds: 10 } });
    await sync.load();
    assert.equal(sync.gap(), 10000);
  });

  test("the armed poll reads every gap while visible, and stop clears it", async () => {
    const { sync, server, clock } = setup();
    await sync.load();
    sync.arm();
    const reads = server.paths.length;
    await clock.advance(5000);
    assert.equal(server.paths.length - reads, 5);
    sync.stop();
    await clock.advance(20000);
    assert.equal(server.paths.length - reads, 5);
  });
});

describe("restore, refreshBoard and reset", () => {
  const entry = {
    checkedAt: "2026-10-27T09:00:00.000Z",
    data: {
      boards: [board("b1", "One"), board("b2", "Two"), board("b3", "Three")],
      categories: [{ categoryId: "c1", boardId: "b1", name: "Doing" }],
      itemsByBoard: {
        b1: [{ ...task("i1"), boardId: "b1" }],
        b2: [{ ...task("i2"), boardId: "b2" }],
        b3: [{ ...task("i3"), boardId: "b3" }],
      },
    },
  };

  test("a kept copy is shown as such, and the first read of the same data still marks it current", async () => {
    const { sync, store, events } = setup();
    sync.restore(entry);
    assert.equal(store.state.fromCache, true);
    assert.equal(store.state.ready, true);
    assert.equal(store.state.refreshedAt, entry.checkedAt);
    assert.deepEqual([...store.state.loadedBoards], ["b1", "b2", "b3"]);
    const before = events.data;
    await sync.poll();
    assert.equal(events.data, before + 1);
    assert.equal(store.state.fromCache, false);
  });

  test("refreshBoard replaces one board's items, and the next unchanged poll is quiet", async () => {
    const { sync, store, server, events } = setup();
    await sync.load();
    server.items.b2 = [task("i2"), task("i2-new")];
    await sync.refreshBoard("b2");
    assert.deepEqual(store.state.itemsByBoard.get("b2").map((item) => item.itemId), ["i2", "i2-new"]);
    assert.equal(store.state.itemsByBoard.get("b1")[0].itemId, "i1");
    const before = events.data;
    await sync.poll();
    assert.equal(events.data, before);
  });

  test("refreshBoard reports its failure unless the session ended meanwhile", async () => {
    const { sync, store, server } = setup();
    await sync.load();
    server.down = true;
    await sync.refreshBoard("b1");
    assert.equal(store.state.offline, true);
  });

  test("reset empties everything and forgets the last signature", async () => {
    const { sync, store, events } = setup();
    await sync.load();
    sync.reset();
    assert.equal(store.state.ready, false);
    assert.deepEqual(store.state.boards, []);
    const before = events.data;
    await sync.poll();
    assert.equal(events.data, before + 1);
    assert.equal(store.state.ready, true);
  });
});

test("the signature ignores nothing that is shown", () => {
  const base = { boards: [board("b1", "One")], categories: [], itemsByBoard: new Map([["b1", [task("i1")]]]) };
  const moved = { ...base, itemsByBoard: new Map([["b1", [task("i1", { status: "done" })]]]) };
  assert.notEqual(dataSignature(base), dataSignature(moved));
  assert.equal(dataSignature(base), dataSignature(structuredClone(base)));
});

describe("through the browser transport", () => {
  // Answers in the shapes a browser's fetch gives, so the transport's errors reach sync as
  // they would in a page.
  async function withFetch(answer) {
    const { createTransport } = await import("../../data/transport.js");
    const clock = fakeClock();
    const store = createStore();
    const transport = createTransport({
      fetchImpl: async (url) => answer(String(url)),
      // Its own clock, so that only sync's waits are counted below.
      timers: fakeClock().timers,
      knownOffline: () => store.state.offline,
    });
    const sync = createSync({ transport, store, settings: fakeSettings(), timers: clock.timers, now: clock.now });
    return { sync, store, clock };
  }
  const json = (status, body) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

  test("a refused connection marks the page offline and schedules a retry", async () => {
    const { sync, store, clock } = await withFetch(() => { throw new TypeError("fetch failed"); });
    await sync.load();
    assert.equal(store.state.offline, true);
    assert.equal(store.state.connection.text, "Offline");
    assert.deepEqual(clock.delays, [2000]);
  });

  test("a 401 on the categories signs the page out", async () => {
    const { sync, store } = await withFetch((url) => url.includes("categories")
      ? json(401, { detail: "Authentication credentials were not provided." })
      : json(200, [board("b1", "One")]));
    await sync.load();
    assert.equal(store.state.needsSignIn, true);
    assert.equal(store.state.connection.text, "Signed out");
  });

  test("a gateway with nothing behind it counts as offline for the board list", async () => {
    const { sync, store } = await withFetch(() => new Response("<html>Bad gateway</html>", { status: 502 }));
    await sync.load();
    assert.equal(store.state.offline, true);
  });
});

describe("an unchanged pass over remembered answers", () => {
  // The desktop transport answers a 304 with the very list it remembered; a changed list
  // arrives as a new one.
  function remembering(server) {
    const kept = new Map();
    const inner = server.transport;
    const read = async (path) => {
      const fresh = await inner.read(path);
      const text = JSON.stringify(fresh);
      const before = kept.get(path);
      if (before && before.text === text) return before.body;
      kept.set(path, { text, body: fresh });
      return fresh;
    };
    server.transport = { ...inner, read };
    return server;
  }

  async function setupWithCopy() {
    const { createDataCache } = await import("../../data/cache.js");
    const backend = { writes: [], read: async () => null, write: async (text) => { backend.writes.push(text); }, clear: async () => {} };
    const clock = fakeClock();
    const cache = createDataCache({ backend, now: clock.now });
    const server = remembering(fakeServer());
    const store = createStore();
    const events = { data: 0 };
    store.subscribe("data", () => { events.data += 1; });
    const sync = createSync({
      transport: server.transport, store, settings: fakeSettings(), timers: clock.timers, cache,
      accountId: () => "acc-1", now: clock.now,
    });
    return { sync, store, server, clock, events, backend };
  }

  test("keeps every board's list, sends no event and writes no copy", async () => {
    const { sync, store, clock, events, backend } = await setupWithCopy();
    await sync.load();
    const lists = [...store.state.itemsByBoard.values()];
    const writes = backend.writes.length;
    const seen = events.data;
    for (let pass = 0; pass < 3; pass += 1) {
      clock.advance(1000);
      await sync.poll({ force: true });
    }
    assert.equal(events.data, seen);
    assert.equal(backend.writes.length, writes);
    assert.ok([...store.state.itemsByBoard.values()].every((list, at) => list === lists[at]));
  });

  const changes = [
    ["an item's field", (server) => { server.items.b2 = [task("i2", { status: "done" })]; }, "b2"],
    ["an item added", (server) => { server.items.b3 = [task("i3"), task("i4")]; }, "b3"],
    ["the last item removed", (server) => { server.items.b1 = []; }, "b1"],
  ];
  for (const [name, change, boardId] of changes) {
    test(`${name} on one board among unchanged ones is shown and kept`, async () => {
      const { sync, store, server, clock, events, backend } = await setupWithCopy();
      await sync.load();
      const before = new Map(store.state.itemsByBoard);
      const writes = backend.writes.length;
      const seen = events.data;
      change(server);
      clock.advance(1000);
      await sync.poll({ force: true });
      assert.equal(events.data, seen + 1);
      assert.deepEqual(store.state.itemsByBoard.get(boardId), server.items[boardId].map((item) => ({ ...item, boardId })));
      for (const [id, list] of before) if (id !== boardId) assert.equal(store.state.itemsByBoard.get(id), list);
      assert.equal(backend.writes.length, writes + 1);
      assert.deepEqual(JSON.parse(backend.writes.at(-1)).data.itemsByBoard[boardId], store.state.itemsByBoard.get(boardId));
    });
  }

  test("a board answered afresh with the same items is not a change", async () => {
    // The browser's transport parses every answer anew: equal text, new lists.
    const { sync, store, events, server } = setup();
    await sync.load();
    const seen = events.data;
    server.answerFor = () => undefined;
    await sync.poll({ force: true });
    assert.equal(events.data, seen);
    assert.equal(store.state.itemsByBoard.get("b1")[0].itemId, "i1");
  });
});
