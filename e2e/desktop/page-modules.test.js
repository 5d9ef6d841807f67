// The page's own data modules running inside the real desktop window against the real local
// suite server: the desktop adapter, the transport through the host's relay with its entity-tag
// memory, a write, sync keeping its read in the host's local copy and reading it back after a
// reload, signing out, and docking over the real window operations.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { DesktopSession, PAGE_ORIGIN, waitFor, removeFolder } from "./support/desktop-session.js";
import { serverBinary, startSuiteServer } from "../support/suite-server.js";
import { configFor, invoke } from "./support/signed-in.js";
import { inPageOk, pageAssemble, pageIdentify, pageTakeCalls, signIn } from "./support/page-modules.js";
import { startAndStop } from "../support/hooks.js";

const BOARD_LIST = "pellam/boards/?includeArchived=1";
const SIGNED_OUT = "Sign in with EvrinOffice first";

let server;
let config;
let session;
// Filled as the tests go: ada's account id as the session names it, her Current board, and the
// title of the task written from the window.
let accountId;
let boardsTag;
let current;
let title;

async function pageLoaded() {
  await waitFor(
    async () => ((await session.execute(`return document.readyState === "complete" && location.href;`)) === `${PAGE_ORIGIN}/index.html` ? true : undefined),
    { what: "the page to load" },
  );
}

// What the server itself answers for ada's token, asked from node with the token the host
// stored, so that the window's reads are compared with the server rather than with themselves.
async function asAda(path) {
  const token = config.settings().accountToken;
  const answer = await fetch(`${server.url}/api/${path}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(answer.status, 200, `${path} answered ${answer.status}`);
  return answer.json();
}

const requests = (calls) => calls.filter((call) => call.name === "pellam_request");

startAndStop(async () => {
  if (!existsSync(serverBinary())) {
    throw new Error(`The suite server is not built: ${serverBinary()} is missing. Build it first, or point EVRIN_SUITE_SERVER at a built binary.`);
  }
  server = await startSuiteServer({ demo: true });
  config = configFor(server.url);
  session = await DesktopSession.start({ env: { XDG_CONFIG_HOME: config.home } });
  await pageLoaded();
  await signIn(session, server.url, "ada");
  assert.deepEqual(await invoke(session, "account_signed_in"), { ok: true, value: true });
}, async () => {
  await session?.close();
  await server?.stop();
  if (config) removeFolder(config.home);
});

test("the desktop adapter is chosen and its transport reads ada's boards and items through the relay", async () => {
  const built = await inPageOk(session, pageAssemble);
  assert.deepEqual(built, {
    chosen: "desktop",
    name: "desktop",
    isDesktop: true,
    docking: "function",
    backend: ["read", "write", "clear", "begin"],
  });
  const who = await inPageOk(session, pageIdentify);
  assert.equal(who.signedIn, true);
  assert.notEqual(who.accountId, "");
  accountId = who.accountId;

  const read = await inPageOk(session, async (path) => {
    const { transport } = window.__pellam;
    const boards = await transport.read(path);
    const current = boards.find((board) => board.title === "Current");
    const items = await transport.read(`pellam/items/?boardId=${encodeURIComponent(current.boardId)}`);
    return { boards, current, items };
  }, BOARD_LIST);
  current = read.current;
  assert.ok(current, "every account has a Current board");
  // The same lists the server gives ada's token: the relay ran the calls as her.
  assert.deepEqual(read.boards, await asAda(BOARD_LIST));
  const items = await asAda(`pellam/items/?boardId=${encodeURIComponent(current.boardId)}`);
  assert.deepEqual(read.items, items);

  const calls = requests(await inPageOk(session, pageTakeCalls));
  assert.deepEqual(calls.map(({ method, path, ifNoneMatch, status }) => ({ method, path, ifNoneMatch, status })), [
    { method: "GET", path: "pellam/session/", ifNoneMatch: null, status: 200 },
    { method: "GET", path: BOARD_LIST, ifNoneMatch: null, status: 200 },
    { method: "GET", path: `pellam/items/?boardId=${encodeURIComponent(current.boardId)}`, ifNoneMatch: null, status: 200 },
  ]);
  for (const call of calls.slice(1)) assert.match(call.etag ?? "", /^(W\/)?".+"$/, "conditional reads come back with a tag");
  boardsTag = calls[1].etag;
});

test("an unchanged second read is answered 304 and the transport gives back the remembered body", async () => {
  assert.ok(boardsTag, "needs the read above");
  const again = await inPageOk(session, async (path) => {
    const { transport } = window.__pellam;
    const boards = await transport.read(path);
    return { boards };
  }, BOARD_LIST);
  const [call] = requests(await inPageOk(session, pageTakeCalls));
  // The tag remembered from the first read was sent, the server found nothing new, and the body
  // handed back is the one remembered, not the empty 304 answer.
  assert.equal(call.ifNoneMatch, boardsTag);
  assert.equal(call.status, 304);
  assert.equal(call.bodyIsNull, true);
  assert.deepEqual(again.boards, await asAda(BOARD_LIST));
  assert.ok(again.boards.some((board) => board.title === "Current"));
});

test("a task written from the window reaches the server and the next conditional read sees it", async () => {
  assert.ok(current, "needs the read above");
  // Letters beyond ASCII and beyond the basic plane cross the bridge, the relay and the file.
  title = `Zoë’s task from the desktop window 🚀 ${Date.now()}`;
  const written = await inPageOk(session, async ({ boardId, title: text }) => {
    const { actions, store, transport } = window.__pellam;
    // The store needs the board's categories: a task is filed under one.
    let categories = (await transport.request("pellam/categories/")).filter((category) => String(category.boardId) === String(boardId));
    if (categories.length === 0) {
      await actions.createCategory({ boardId, name: "Desktop test" });
      categories = (await transport.request("pellam/categories/")).filter((category) => String(category.boardId) === String(boardId));
    }
    const answer = await actions.createItem({ boardId, categoryId: categories[0].categoryId, parentId: null, title: text });
    const items = (store.state.itemsByBoard instanceof Map ? store.state.itemsByBoard.get(boardId) : null) || [];
    return { itemId: answer?.itemId ?? answer?.item?.itemId ?? null, onBoard: items.some((item) => item.titleMarkdown === text) };
  }, { boardId: current.boardId, title });
  assert.ok(written.itemId !== null, "the server answers with the new item");
  // The board was read again with the old tag; a 304 there would have kept the task out.
  assert.equal(written.onBoard, true, "the new task is on the board after the write");

  const onServer = await asAda(`pellam/items/?boardId=${encodeURIComponent(current.boardId)}`);
  assert.ok(onServer.some((item) => item.titleMarkdown === title), "the server holds the task");

  const calls = requests(await inPageOk(session, pageTakeCalls));
  const post = calls.find((call) => call.method === "POST" && call.path === "pellam/items/");
  assert.equal(post?.status, 201, JSON.stringify(calls));
  const reread = calls.findLast((call) => call.method === "GET" && call.path.startsWith("pellam/items/"));
  assert.equal(reread.status, 200, "the changed board is sent again, not answered 304");
});

test("sync's first load fills the store and keeps the copy in the host's file; a reload reads it back before any request", async () => {
  assert.ok(title, "needs the write above");
  const loaded = await inPageOk(session, async () => {
    const { sync, store } = window.__pellam;
    await sync.load();
    const { state } = store;
    return {
      ready: state.ready,
      fromCache: state.fromCache,
      connection: state.connection,
      boards: state.boards.map((board) => String(board.boardId)),
      items: [...state.itemsByBoard].map(([boardId, items]) => [String(boardId), items.map((item) => item.titleMarkdown)]),
    };
  });
  assert.equal(loaded.ready, true);
  assert.equal(loaded.fromCache, false);
  assert.deepEqual(loaded.connection, { kind: "online", text: "Live" });
  const serverBoards = await asAda(BOARD_LIST);
  assert.deepEqual(loaded.boards, serverBoards.map((board) => String(board.boardId)));
  const shown = new Map(loaded.items);
  assert.ok(shown.get(String(current.boardId)).includes(title));

  // The host holds the copy, bound to the sign-in's tag; the page's text is inside.
  const tag = await invoke(session, "pellam_cache_tag");
  assert.equal(tag.ok, true, tag.reason);
  const file = JSON.parse(readFileSync(config.cachePath, "utf8"));
  assert.deepEqual(Object.keys(file), ["tokenTag", "entry"]);
  assert.equal(file.tokenTag, tag.value);
  const entry = JSON.parse(file.entry);
  assert.equal(entry.format, 1);
  assert.equal(entry.accountId, accountId);
  assert.deepEqual(entry.data.boards.map((board) => String(board.boardId)), loaded.boards);
  assert.ok(entry.data.itemsByBoard[current.boardId].some((item) => item.titleMarkdown === title));

  await session.navigate(`${PAGE_ORIGIN}/index.html`);
  await pageLoaded();
  assert.equal(await session.execute(`return typeof window.__pellam;`), "undefined", "a new document");
  await inPageOk(session, pageAssemble);
  const restored = await inPageOk(session, async () => {
    const { cache, sync, store } = window.__pellam;
    const result = await cache.load();
    if (result.status === "ready") sync.restore(result.entry);
    return {
      status: result.status,
      accountId: result.entry?.accountId ?? null,
      ready: store.state.ready,
      fromCache: store.state.fromCache,
      boards: store.state.boards.map((board) => String(board.boardId)),
      titles: [...store.state.itemsByBoard.values()].flat().map((item) => item.titleMarkdown),
    };
  });
  assert.deepEqual(
    { status: restored.status, accountId: restored.accountId, ready: restored.ready, fromCache: restored.fromCache },
    { status: "ready", accountId, ready: true, fromCache: true },
  );
  assert.deepEqual(restored.boards, loaded.boards);
  assert.ok(restored.titles.includes(title));
  assert.deepEqual(requests(await inPageOk(session, pageTakeCalls)), [], "no API request before the copy was shown");

  // The first read after the reload, once the account is known, finds what the copy holds: it
  // replaces the copy on screen but, within a minute of loading it, leaves the host's file as
  // it was.
  const keptText = readFileSync(config.cachePath, "utf8");
  assert.equal((await inPageOk(session, pageIdentify)).accountId, accountId);
  const reread = await inPageOk(session, async () => {
    const { sync, store } = window.__pellam;
    await sync.load();
    return { ready: store.state.ready, fromCache: store.state.fromCache };
  });
  assert.deepEqual(reread, { ready: true, fromCache: false });
  const keptAfter = readFileSync(config.cachePath, "utf8");
  const stamps = (text) => {
    const { accountId: account, savedAt, checkedAt } = JSON.parse(JSON.parse(text).entry);
    return { account, savedAt, checkedAt };
  };
  assert.deepEqual(stamps(keptAfter), stamps(keptText));
  assert.ok(keptAfter === keptText, "the file was not rewritten");
});

test("after signing out the transport reports signed out, sync shows it, and the kept copy gives nothing", async () => {
  assert.ok(existsSync(config.cachePath), "needs the kept copy above");
  // A kept copy of its own, whose tag is taken before the sign-out, as at the start of a read.
  await inPageOk(session, async () => {
    const { modules, platform } = window.__pellam;
    window.__earlier = modules.cache.createDataCache({ backend: modules.platform.desktopCacheBackend(platform.desktop.invoke) });
    await window.__earlier.begin();
  });

  assert.deepEqual(await invoke(session, "account_sign_out"), { ok: true, value: null });
  const after = await inPageOk(session, async (path) => {
    const { transport, modules, cache, sync, store } = window.__pellam;
    let failure = null;
    try {
      await transport.read(path);
    } catch (caught) {
      failure = { message: caught.message, signedOut: modules.transport.isSignedOut(caught), offline: Boolean(caught.offline) };
    }
    const kept = await cache.load();
    await sync.load();
    return {
      failure,
      kept,
      needsSignIn: store.state.needsSignIn,
      connection: store.state.connection,
      boards: store.state.boards.length,
    };
  }, BOARD_LIST);
  assert.ok(after.failure, "the read is refused");
  assert.equal(after.failure.signedOut, true, after.failure.message);
  assert.ok(after.failure.message.startsWith(SIGNED_OUT), after.failure.message);
  assert.equal(after.failure.offline, false, "signed out is not offline");
  assert.deepEqual(after.kept, { status: "none", reason: "empty" });
  assert.equal(after.needsSignIn, true);
  assert.deepEqual(after.connection, { kind: "error", text: "Signed out" });
  assert.equal(after.boards, 0);
  assert.equal(existsSync(config.cachePath), false);
});

test("a read begun under one sign-in is never kept under the next", async () => {
  assert.ok(await session.execute(`return Boolean(window.__earlier);`), "needs the sign-out above");
  await signIn(session, server.url, "ada");
  const read = { accountId, boards: [{ boardId: "1", title: "Read before the sign-out" }], categories: [] };
  const outcomes = await inPageOk(session, async (kept) => {
    const data = { ...kept, itemsByBoard: new Map() };
    const stale = await window.__earlier.save(data);
    const afterStale = await window.__pellam.platform.cacheBackend.read();
    // The same cache after it notes the new sign-in: now the write goes through.
    await window.__earlier.begin();
    const fresh = await window.__earlier.save(data);
    return { stale, afterStale, fresh };
  }, read);
  assert.deepEqual({ stale: outcomes.stale, afterStale: outcomes.afterStale }, { stale: false, afterStale: null });
  assert.equal(outcomes.fresh, true);
  const file = JSON.parse(readFileSync(config.cachePath, "utf8"));
  assert.equal(file.tokenTag, (await invoke(session, "pellam_cache_tag")).value);
  assert.equal(JSON.parse(file.entry).data.boards[0].title, "Read before the sign-out");
});

test("a large kept copy crosses the bridge to the host's file and back whole", async () => {
  const outcome = await inPageOk(session, async () => {
    const { modules, platform } = window.__pellam;
    const items = [];
    for (let index = 0; index < 20000; index += 1) {
      items.push({ itemId: String(index), boardId: "7", titleMarkdown: `Task ${index} — “quoted” \\ 🚀`, notes: "x".repeat(300) });
    }
    const data = { accountId: "large", boards: [{ boardId: "7", title: "Large" }], categories: [], itemsByBoard: new Map([["7", items]]) };
    const writer = modules.cache.createDataCache({ backend: platform.cacheBackend });
    await writer.begin();
    const saved = await writer.save(data);
    const reader = modules.cache.createDataCache({ backend: platform.cacheBackend });
    const loaded = await reader.load();
    const back = loaded.entry ? loaded.entry.data.itemsByBoard["7"] : [];
    return {
      saved,
      status: loaded.status,
      count: back.length,
      same: JSON.stringify(back) === JSON.stringify(items),
      chars: JSON.stringify(items).length,
    };
  });
  assert.ok(outcome.chars > 5000000, `a copy of ${outcome.chars} characters`);
  assert.deepEqual({ saved: outcome.saved, status: outcome.status, count: outcome.count, same: outcome.same },
    { saved: true, status: "ready", count: 20000, same: true });
});

// Xvfb runs no window manager: the window has no frame, the work area is the whole screen, and
// a resize takes effect when the X server answers, so each size is waited for.
test("docking makes the window a narrow panel at the right edge and leaving gives the old size and place back", async () => {
  const ops = async (names) => inPageOk(session, async (list) => {
    const w = window.__DESKTOP__.window;
    const values = await Promise.all(list.map((name) => w[name]()));
    return Object.fromEntries(list.map((name, index) => [name, values[index]]));
  }, names);
  // Waits a bounded time for the window to report what is wanted; names what it last saw.
  const settled = async (want, what) => {
    let seen = null;
    try {
      return await waitFor(async () => {
        seen = await ops(["innerSize", "outerSize", "outerPosition"]);
        return want(seen) ? seen : undefined;
      }, { what });
    } catch (failure) {
      throw new Error(`${failure.message}; the window last said ${JSON.stringify(seen)}`);
    }
  };
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  const cases = [
    // The configured start size: as high as the panel may be.
    { start: null, dockedHeight: 900 },
    // Higher than a panel may be: cut down to the tallest panel.
    { start: { width: 1000, height: 1000, x: 300, y: 40 }, dockedHeight: 900 },
    // Between the two: the panel keeps the window's height.
    { start: { width: 1200, height: 700, x: 200, y: 150 }, dockedHeight: 700 },
  ];
  for (const { start, dockedHeight } of cases) {
    await inPageOk(session, pageAssemble);
    if (start) {
      await inPageOk(session, async ({ width, height, x, y }) => {
        const w = window.__DESKTOP__.window;
        await w.setSize({ width, height });
        await w.setPosition({ x, y });
      }, start);
      await settled((now) => same(now.innerSize, { width: start.width, height: start.height })
        && same(now.outerPosition, { x: start.x, y: start.y }), "the start size and place");
    }
    const before = await ops(["innerSize", "outerPosition", "scaleFactor", "currentMonitor"]);
    assert.equal(before.scaleFactor, 1);
    const area = before.currentMonitor.workArea;

    await inPageOk(session, () => window.__pellam.platform.docking.enter());
    const docked = await settled(
      (now) => same(now.innerSize, { width: 460, height: dockedHeight })
        && now.outerPosition.x + now.outerSize.width === area.position.x + area.size.width
        && now.outerPosition.y === area.position.y,
      `the docked panel ${460}x${dockedHeight} at the right edge`,
    );
    assert.deepEqual(docked.innerSize, { width: 460, height: dockedHeight });

    await inPageOk(session, () => window.__pellam.platform.docking.leave());
    const back = await settled(
      (now) => same(now.innerSize, before.innerSize) && same(now.outerPosition, before.outerPosition),
      `the size ${JSON.stringify(before.innerSize)} and place ${JSON.stringify(before.outerPosition)} again`,
    );
    assert.deepEqual(back.innerSize, before.innerSize);
  }

  // The panel may be made lower than the full window: each mode sets its own minimum, and the
  // toolkit holds a smaller size to it.
  const shrink = () => inPageOk(session, () => window.__DESKTOP__.window.setSize({ width: 300, height: 300 }));
  await inPageOk(session, () => window.__pellam.platform.docking.enter());
  await shrink();
  await settled((now) => same(now.innerSize, { width: 430, height: 560 }), "the docked minimum 430x560");
  await inPageOk(session, () => window.__pellam.platform.docking.leave());
  await shrink();
  await settled((now) => same(now.innerSize, { width: 430, height: 640 }), "the full window's minimum 430x640");
});
