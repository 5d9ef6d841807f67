// Sync and the item actions of the page, through the browser transport with Node's fetch and
// a web session, against a real local suite server on loopback.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";

import { createStore, boardById, itemsOf, categoriesOf } from "../app/page/data/store.js";
import { createTransport, archivedGuard, GUARD_MESSAGE } from "../app/page/data/transport.js";
import { createSync } from "../app/page/data/sync.js";
import { createFeatures } from "../app/page/data/features.js";
import { createItemActions } from "../app/page/data/items.js";
import { createPeopleLoader } from "../app/page/data/people.js";
import { createReportLoader } from "../app/page/data/reports.js";
import { createServerSettings } from "../app/page/data/server-settings.js";
import { createIconActions, uploadMessage } from "../app/page/data/icons.js";
import { teamModel } from "../app/page/model/people.js";
import { reportModel } from "../app/page/model/report.js";
import { isActive } from "../app/page/core.js";
import { startAndStop } from "./support/hooks.js";

// The page as one person sees it: store, browser transport, sync and actions, with Node's
// fetch standing in for the browser's (same origin, the session cookie sent along).
function pageFor(server, session, { guardBoard = null } = {}) {
  const sent = [];
  const fetchImpl = (url, init = {}) => {
    sent.push(`${init.method ?? "GET"} ${url}`);
    return fetch(new URL(url, server.url), { ...init, headers: { ...init.headers, Cookie: session.cookie } });
  };
  const store = createStore();
  const guard = guardBoard ? archivedGuard(() => boardById(store.state, guardBoard())) : undefined;
  const transport = createTransport({ fetchImpl, cookie: () => session.cookie, guard, knownOffline: () => store.state.offline });
  const features = createFeatures(store);
  const sync = createSync({
    transport,
    store,
    settings: { get: (key) => ({ autoRefresh: false, refreshSeconds: 5 })[key] },
    timers: null,
    cache: null,
  });
  const actions = createItemActions({ transport, store, sync, features });
  let dataEvents = 0;
  store.subscribe("data", () => { dataEvents += 1; });
  const toasts = [];
  store.subscribe("toast", (state) => toasts.push(state.toast?.text));
  return { store, transport, features, sync, actions, sent, toasts, dataEvents: () => dataEvents };
}

const tasksOf = (page, boardId) => itemsOf(page.store.state, boardId).filter((item) => item.kind !== "note");
const findItem = (page, boardId, itemId) => itemsOf(page.store.state, boardId).find((item) => item.itemId === itemId);

describe("sync and item actions against the local suite server", () => {
  let server;
  let ada;
  let ben;
  let shared;

  startAndStop(async () => {
    const support = await import("./support/suite-server.js");
    const binary = support.serverBinary();
    if (!existsSync(binary)) {
      throw new Error(`The suite server is not built: ${binary} is missing. Build it first (./test builds everything), or point EVRIN_SUITE_SERVER at a built binary.`);
    }
    server = await support.startSuiteServer({ demo: true });
    ada = pageFor(server, await support.webSession(server.url, "ada"));
    ben = pageFor(server, await support.webSession(server.url, "ben"));
  }, async () => {
    await server?.stop();
  });

  it("first load shows every active board's items and goes live", async () => {
    await ada.sync.load();
    const { state } = ada.store;
    assert.equal(state.ready, true);
    assert.equal(state.offline, false);
    assert.deepEqual(state.connection, { kind: "online", text: "Live" });
    assert.ok(state.boards.some((board) => board.title === "Current"), "every account has a Current board");
    const active = state.boards.filter((board) => !board.archivedAt).map((board) => String(board.boardId));
    assert.deepEqual([...state.itemsByBoard.keys()].map(String), active);
    for (const [boardId, items] of state.itemsByBoard) {
      for (const item of items) assert.equal(String(item.boardId), String(boardId));
    }
    assert.ok(state.refreshedAt, "a good read moves the refresh time");
  });

  it("sees a change made by another account on the next poll, and nothing on an unchanged one", async () => {
    await ben.sync.load();
    const adaBoards = new Set(ada.store.state.boards.map((board) => String(board.boardId)));
    shared = ben.store.state.boards.find((board) => !board.archivedAt && adaBoards.has(String(board.boardId))
      && tasksOf(ben, board.boardId).length > 0);
    assert.ok(shared, "the demo data has an active board shared by ada and ben with tasks on it");

    const before = ada.dataEvents();
    await ada.sync.poll({ force: true });
    assert.equal(ada.dataEvents(), before, "an unchanged poll emits nothing");

    const target = tasksOf(ben, shared.boardId)[0];
    const adaCopy = findItem(ada, shared.boardId, target.itemId);
    const title = `Changed by ben ${Date.now()}`;
    const saved = await ben.actions.patchItem(target, { titleMarkdown: title });
    assert.equal(saved.item.titleMarkdown, title);

    await ada.sync.poll({ force: true });
    assert.equal(ada.dataEvents(), before + 1);
    assert.equal(findItem(ada, shared.boardId, target.itemId).titleMarkdown, title);

    // ada's copy from before ben's change now conflicts on the title only.
    const result = await ada.actions.patchItem(adaCopy, { titleMarkdown: "ada's title", flagged: !adaCopy.flagged });
    assert.ok(result.conflict, "a title changed elsewhere is a conflict, not an overwrite");
    assert.ok(result.conflict.groups.includes("title"));
    assert.deepEqual(result.conflict.fields, ["Title"]);
    assert.equal(findItem(ada, shared.boardId, target.itemId).titleMarkdown, title, "the board was read again");

    // With the current versions the same change goes through.
    const fresh = findItem(ada, shared.boardId, target.itemId);
    const again = await ada.actions.patchItem(fresh, { titleMarkdown: "ada's title" });
    assert.equal(again.item.titleMarkdown, "ada's title");
    assert.equal(findItem(ada, shared.boardId, target.itemId).titleMarkdown, "ada's title");
  });

  it("creates a category and a task and moves the task between categories", async () => {
    const current = ada.store.state.boards.find((board) => board.title === "Current");
    const boardId = current.boardId;
    const name = `Moved here ${Date.now()}`;
    await ada.actions.createCategory({ boardId, name });
    let categories = categoriesOf(ada.store.state, boardId);
    if (categories.length < 2) {
      await ada.actions.createCategory({ boardId, name: `${name} too` });
      categories = categoriesOf(ada.store.state, boardId);
    }
    const to = categories.find((category) => category.name === name);
    const from = categories.find((category) => category !== to);
    await assert.rejects(ada.actions.createCategory({ boardId, name: name.toUpperCase() }), { status: 400 });

    const title = `Task to move ${Date.now()}`;
    await ada.actions.createItem({ boardId, categoryId: from.categoryId, parentId: null, title });
    const task = itemsOf(ada.store.state, boardId).find((item) => item.titleMarkdown === title);
    assert.ok(task, "the new task is on the board after the refresh");
    assert.equal(String(task.categoryId), String(from.categoryId));

    assert.equal(await ada.actions.dropOnCategory(task, to.categoryId), true);
    assert.equal(String(findItem(ada, boardId, task.itemId).categoryId), String(to.categoryId));
    await ada.sync.poll({ force: true });
    assert.equal(String(findItem(ada, boardId, task.itemId).categoryId), String(to.categoryId), "the server kept the move");

    // To another board: both boards are read again, so it leaves one list and joins the other.
    const other = await ada.actions.createBoard({ title: `Moved to ${Date.now()}` });
    await ada.actions.createCategory({ boardId: other.boardId, name: "Arrivals" });
    const arrivals = categoriesOf(ada.store.state, other.boardId).find((category) => category.name === "Arrivals");
    await ada.actions.moveItem(findItem(ada, boardId, task.itemId), { boardId: other.boardId, categoryId: arrivals.categoryId });
    assert.equal(findItem(ada, boardId, task.itemId), undefined);
    const arrived = findItem(ada, other.boardId, task.itemId);
    assert.ok(arrived, "the task is on the other board");
    assert.equal(String(arrived.categoryId), String(arrivals.categoryId));
    assert.equal(String(arrived.boardId), String(other.boardId));
  });

  it("reads a board's team and report for its moderator", async () => {
    const title = `Team board ${Date.now()}`;
    const board = await ada.actions.createBoard({ title });
    const boardId = board.boardId;
    let changed = () => {};
    const onChange = () => changed();
    const people = createPeopleLoader({ transport: ada.transport, features: ada.features, onChange });
    const reports = createReportLoader({ transport: ada.transport, features: ada.features, onChange });
    const answered = new Promise((resolve) => {
      changed = () => {
        if (team.status !== "loading" && report.status !== "loading") resolve();
      };
    });
    const team = people.get(boardId, "");
    const report = reports.get(boardId, 4, "");
    await answered;
    assert.equal(team.status, "ready", team.error?.message);
    assert.equal(report.status, "ready", report.error?.message);
    const session = await ada.transport.request("pellam/session/");
    const me = String(session.account.accountId ?? session.account.id);
    const model = teamModel(team.people, []);
    assert.ok(model.accounts.some((row) => String(row.accountId) === me && row.member), "the board's creator is on its team");
    assert.ok(typeof report.report.from === "string" && typeof report.report.to === "string");
  });

  it("shapes a busy board's team and report from the server's records", async () => {
    const board = ada.store.state.boards.find((entry) => !entry.archivedAt && entry.memberRole === "moderator"
      && tasksOf(ada, entry.boardId).length >= 5);
    assert.ok(board, "the demo data has a busy board that ada moderates");
    const items = itemsOf(ada.store.state, board.boardId);
    let changed = () => {};
    const answered = new Promise((resolve) => { changed = resolve; });
    const people = createPeopleLoader({ transport: ada.transport, features: ada.features, onChange: () => changed() });
    const team = people.get(board.boardId, board.lastChangeAt ?? "");
    await answered;
    assert.equal(team.status, "ready", team.error?.message);
    assert.ok(team.events.length > 0, "the board has recorded activity");

    const model = teamModel(team.people, items);
    // Every task with a recorded creator is counted once, under its account.
    const counted = model.accounts.reduce((sum, row) => sum + row.counts.active + row.counts.done, 0);
    const expected = tasksOf(ada, board.boardId)
      .filter((item) => (item.creator || item.createdBy) && (isActive(item) || item.status === "done")).length;
    assert.equal(counted, expected);
    for (const row of model.accounts) {
      for (const sub of row.overrides) {
        assert.ok(sub.counts.active <= row.counts.active, "an account's figures include its overrides'");
      }
    }

    let reported = () => {};
    const reportAnswered = new Promise((resolve) => { reported = resolve; });
    const reports = createReportLoader({ transport: ada.transport, features: ada.features, onChange: () => reported() });
    const entry = reports.get(board.boardId, 12, "");
    await reportAnswered;
    assert.equal(entry.status, "ready", entry.error?.message);
    const report = reportModel(entry.report, items, { now: new Date() });
    assert.equal(report.total, tasksOf(ada, board.boardId).length);
    assert.ok(report.series.points.length > 0, "twelve weeks of history give progress points");
    assert.ok(report.weeks.length >= 12, "every week of the period is listed");
  });

  it("an archived board takes no writes: the server refuses them and the page does not send them", async () => {
    const board = await ada.actions.createBoard({ title: `Archived board ${Date.now()}` });
    const boardId = board.boardId;
    await ada.actions.createCategory({ boardId, name: "Only" });
    const category = categoriesOf(ada.store.state, boardId)[0];
    await ada.actions.archiveBoard(boardId);
    const archived = boardById(ada.store.state, boardId);
    assert.ok(archived.archivedAt, "the board is archived");

    // Straight to the server: refused there.
    await assert.rejects(
      ada.transport.request("pellam/items/", { method: "POST", body: { boardId, categoryId: category.categoryId, parentId: null, titleMarkdown: "Not here" } }),
      (error) => error.status >= 400 && error.status < 500 && !error.offline,
    );

    // The page on that board's route refuses before the network.
    const session = { cookie: "" };
    const guarded = pageFor(server, session, { guardBoard: () => boardId });
    guarded.store.state.boards = ada.store.state.boards;
    await assert.rejects(
      guarded.transport.request(`pellam/categories/${category.categoryId}/`, { method: "PATCH", body: { name: "Renamed" } }),
      { status: 403, message: GUARD_MESSAGE },
    );
    assert.deepEqual(guarded.sent, [], "nothing was sent");

    // Restoring is not refused, and the board takes changes again.
    await ada.actions.restoreBoard(boardId);
    assert.ok(!boardById(ada.store.state, boardId).archivedAt);
    await ada.actions.createItem({ boardId, categoryId: category.categoryId, parentId: null, title: "Back in use" });
    assert.ok(itemsOf(ada.store.state, boardId).some((item) => item.titleMarkdown === "Back in use"));
  });
});

describe("the side loaders against an older suite server", () => {
  let server;
  let ada;

  startAndStop(async () => {
    const support = await import("./support/suite-server.js");
    if (!existsSync(support.serverBinary())) {
      throw new Error(`The suite server is not built: ${support.serverBinary()} is missing. Build it first (./test builds everything).`);
    }
    server = await support.startSuiteServer({ demo: true, older: true });
    ada = pageFor(server, await support.webSession(server.url, "ada"));
  }, async () => {
    await server?.stop();
  });

  it("says the features are not available, records them, and polls no faster than every 30 seconds", async () => {
    await ada.sync.load();
    assert.equal(ada.store.state.ready, true);
    assert.equal(ada.sync.gap(), 30000);
    const board = ada.store.state.boards.find((entry) => !entry.archivedAt);

    let pending = 3;
    let done = () => {};
    const answered = new Promise((resolve) => { done = resolve; });
    const onChange = () => { pending -= 1; if (pending === 0) done(); };
    const team = createPeopleLoader({ transport: ada.transport, features: ada.features, onChange }).get(board.boardId, "");
    const report = createReportLoader({ transport: ada.transport, features: ada.features, onChange }).get(board.boardId, 4, "");
    const settings = createServerSettings({ transport: ada.transport, features: ada.features, onChange });
    settings.ensure();
    await answered;

    assert.equal(team.status, "unavailable");
    assert.equal(report.status, "unavailable");
    assert.deepEqual({ ...settings.state() }, { status: "unavailable", autoArchiveBoards: true, error: "" });

    const icons = createIconActions({ transport: ada.transport, features: ada.features });
    await assert.rejects(icons.recentIcons(), { status: 404 });
    const png = { name: "dot.png", type: "image/png", size: 4, arrayBuffer: async () => new Uint8Array([137, 80, 78, 71]).buffer };
    await assert.rejects(icons.uploadIcon(png), (error) => uploadMessage(error) === "Icons are not available on this server yet.");
    assert.deepEqual([...ada.store.state.missing].sort(), ["icons", "people", "report", "settings"]);
  });
});
