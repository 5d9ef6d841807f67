import { test, describe } from "node:test";
import assert from "node:assert/strict";

import { createOutbox, conflictToast, draftText, TASK_DELETED, BOARD_GONE, signOutQuestion } from "../../data/outbox.js";
import { createItemActions } from "../../data/items.js";
import { createFeatures } from "../../data/features.js";
import { createDrafts, groupOfField } from "../../data/drafts.js";
import { createDataCache, parseEntry } from "../../data/cache.js";
import { withAccountDrafts } from "../../data/account.js";
import { createStore } from "../../data/store.js";
import { saveDraft, QUEUED_MESSAGE } from "../../data/editor.js";
import { TransportError, GUARD_MESSAGE, WRITE_OFFLINE_MESSAGE } from "../../data/transport.js";
import { createPageActions } from "../../views/app/actions.js";
import { webStorage } from "../support/web-storage.js";

const settle = () => new Promise((resolve) => setImmediate(resolve));

function item(itemId, extra = {}) {
  return {
    itemId, boardId: "b1", categoryId: "c1", kind: "task", titleMarkdown: `Task ${itemId}`, status: "todo",
    descriptionMarkdown: "", fieldVersions: { title: 1, description: 1, state: 1 }, ...extra,
  };
}

const offlineWrite = () => new TransportError(`Nothing was saved. ${WRITE_OFFLINE_MESSAGE}`, { offline: true, nothingSaved: true });

// The server: while `down`, every write fails as the transport fails one when the page knows it
// is offline; otherwise a PATCH is answered by `answer(itemId, body)` (a record, or an error
// to throw), by default the item with the changes and every sent group one version on.
function fakeServer() {
  const server = { down: true, patches: [], answers: new Map() };
  server.transport = {
    async request(path, options = {}) {
      const method = (options.method || "GET").toUpperCase();
      if (server.down) throw offlineWrite();
      if (method !== "PATCH") return null;
      const itemId = path.match(/items\/([^/]+)\//)[1];
      server.patches.push({ itemId, body: options.body });
      const answer = server.answers.get(itemId);
      if (answer instanceof Error) throw answer;
      const versions = { ...options.body.expectedVersions };
      for (const group of Object.keys(versions)) versions[group] = Number(versions[group]) + 1;
      return { item: { ...item(itemId), ...options.body.changes, fieldVersions: versions } };
    },
    read: async () => null,
  };
  return server;
}

function memoryBackend(text = null) {
  const backend = {
    text,
    async read() { return backend.text; },
    async write(value) { backend.text = value; },
    async clear() { backend.text = null; },
  };
  return backend;
}

const SHOWN = { boardId: "b1", title: "Launch" };

// One page over a server, a kept copy (the backend) and session storage, as boot wires them.
async function page({ server, backend, session = webStorage(), items = [item("i1"), item("i2"), item("i3")] }) {
  const store = createStore();
  const drafts = createDrafts(session);
  const cache = withAccountDrafts(createDataCache({ backend }), drafts);
  const sync = { refreshed: [], reports: [] };
  sync.refreshBoard = async (boardId) => { sync.refreshed.push(boardId); };
  sync.report = (error) => sync.reports.push(error);
  const actions = createItemActions({ transport: server.transport, store, sync, features: createFeatures(store) });
  const outbox = createOutbox({ store, drafts, actions, cache, report: sync.report });
  const toasts = [];
  store.subscribe("toast", (state) => toasts.push(state.toast.text));
  const loaded = await cache.load();
  if (loaded.status === "ready") outbox.adopt(loaded.entry.pending);
  else await cache.save({ accountId: "7", boards: [SHOWN], categories: [], itemsByBoard: new Map([["b1", items]]) });
  store.set("data", {
    boards: [SHOWN], itemsByBoard: new Map([["b1", items]]), ready: true, offline: true, fromCache: false,
  });
  const find = (id) => store.state.itemsByBoard.get("b1").find((entry) => entry.itemId === id);
  // The person types into the inspector and presses Save.
  async function edit(id, fields) {
    for (const [field, value] of Object.entries(fields)) drafts.keep(find(id), field, value);
    return saveDraft({ item: find(id), drafts, actions, queue: (kept) => drafts.queue(kept) });
  }
  // The first good read: the server is back and the page says so.
  async function back(next = {}) {
    server.down = false;
    store.set("data", { offline: false, ...next });
    await outbox.flush();
    await settle();
  }
  return { store, drafts, cache, outbox, actions, sync, toasts, edit, back, find };
}

function keptPending(backend) {
  const parsed = parseEntry(backend.text);
  return parsed.entry ? parsed.entry.pending : null;
}

describe("edits saved while the server cannot be reached", () => {
  test("are kept, marked and counted, then settle on a clean send with the versions they began from", async () => {
    const server = fakeServer();
    const backend = memoryBackend();
    const p = await page({ server, backend });
    const result = await p.edit("i1", { titleMarkdown: "Venue contract signed" });
    assert.deepEqual(result, { state: "queued" });
    assert.match(QUEUED_MESSAGE, /kept on this computer and will be sent when the connection returns/);
    assert.deepEqual(p.store.state.pending.map((entry) => [entry.itemId, entry.state]), [["i1", "waiting"]]);
    assert.equal(p.outbox.waiting(), 1);
    await settle();
    assert.deepEqual(keptPending(backend).map((entry) => entry.draft.fields), [{ titleMarkdown: "Venue contract signed" }],
      "the kept copy holds the edit");

    // Someone else changed the notes meanwhile: the title's version is still the one it began from.
    const moved = { ...p.find("i1"), fieldVersions: { title: 1, description: 5, state: 1 } };
    await p.back({ itemsByBoard: new Map([["b1", [moved, p.find("i2"), p.find("i3")]]]) });
    assert.deepEqual(server.patches.map((patch) => [patch.itemId, patch.body]), [
      ["i1", { expectedVersions: { title: 1, description: 1, state: 1 }, changes: { titleMarkdown: "Venue contract signed" } }],
    ]);
    assert.equal(p.drafts.get("i1"), null, "the sent draft is gone");
    assert.deepEqual(p.store.state.pending, []);
    assert.equal(p.find("i1").titleMarkdown, "Venue contract signed");
    assert.deepEqual(keptPending(backend), [], "the kept copy no longer holds it");
    assert.equal(p.toasts.at(-1), "1 change made offline was saved.");
  });

  test("are sent one at a time, oldest first, and a second save keeps its place", async () => {
    const server = fakeServer();
    const p = await page({ server, backend: memoryBackend() });
    await p.edit("i3", { titleMarkdown: "third first" });
    await p.edit("i1", { statusReason: "waiting on legal" });
    await p.edit("i3", { descriptionMarkdown: "more" });
    assert.deepEqual(p.store.state.pending.map((entry) => entry.itemId), ["i3", "i1"]);
    let out = 0;
    let most = 0;
    const request = server.transport.request;
    server.transport.request = async (...args) => {
      out += 1;
      most = Math.max(most, out);
      try {
        return await request(...args);
      } finally {
        out -= 1;
      }
    };
    await p.back();
    assert.deepEqual(server.patches.map((patch) => patch.itemId), ["i3", "i1"]);
    assert.deepEqual(server.patches[0].body.changes, { titleMarkdown: "third first", descriptionMarkdown: "more" });
    assert.equal(most, 1, "never two at once");
    assert.equal(p.toasts.at(-1), "2 changes made offline were saved.");
  });

  test("a conflict keeps the draft, surfaces it on the task and names the task", async () => {
    const server = fakeServer();
    const p = await page({ server, backend: memoryBackend() });
    await p.edit("i1", { titleMarkdown: "Venue contract (ours)" });
    await p.edit("i2", { titleMarkdown: "clean" });
    const conflict = new TransportError("That changed elsewhere.", {
      status: 409, data: { error: { code: "fieldConflict", conflictingGroups: ["title"] } },
    });
    server.answers.set("i1", conflict);
    await p.back();
    const [kept] = p.store.state.pending;
    assert.equal(p.store.state.pending.length, 1, "the clean one after it was still sent");
    assert.deepEqual([kept.itemId, kept.state, kept.conflict.fields], ["i1", "conflict", ["Title"]]);
    assert.deepEqual(p.drafts.get("i1").fields, { titleMarkdown: "Venue contract (ours)" });
    assert.ok(p.toasts.includes(conflictToast("Task i1")));
    assert.equal(conflictToast("Venue contract"),
      "\u201cVenue contract\u201d changed elsewhere while you were offline: check your edit.");
    assert.equal(p.outbox.waiting(), 0, "a conflict is not sent again by itself");
  });

  const refusals = [
    {
      name: "the task was deleted",
      arrange: (p) => ({ itemsByBoard: new Map([["b1", [p.find("i2")]]]) }),
      reason: TASK_DELETED,
    },
    {
      name: "the board was archived",
      arrange: () => ({ boards: [{ ...SHOWN, archivedAt: "2026-12-01T00:00:00Z" }] }),
      reason: GUARD_MESSAGE,
    },
    {
      name: "the person lost access to the board",
      arrange: () => ({ boards: [], itemsByBoard: new Map([["b1", [item("i1")]]]) }),
      reason: BOARD_GONE,
    },
    {
      name: "the server refuses it",
      arrange: (p, server) => {
        server.answers.set("i1", new TransportError("You do not have permission to do that.", { status: 403 }));
        return {};
      },
      reason: "You do not have permission to do that.",
    },
  ];
  for (const { name, arrange, reason } of refusals) {
    test(`a refusal keeps the text and says why: ${name}`, async () => {
      const server = fakeServer();
      const p = await page({ server, backend: memoryBackend() });
      await p.edit("i1", { titleMarkdown: "Keep me", flagged: true });
      await p.back(arrange(p, server));
      const [kept] = p.store.state.pending;
      assert.deepEqual([kept.state, kept.reason], ["refused", reason]);
      assert.equal(draftText(p.drafts.get("i1").fields), "Title: Keep me\nFlag: flagged");
      assert.match(p.toasts.at(-1), new RegExp(`was not saved\\. ${reason.replace(/\./g, "\\.")}`));
      await p.back();
      assert.equal(p.store.state.pending[0].state, "refused", "not sent again by itself");
    });
  }

  for (const [name, failure] of [
    ["the connection failed under it", () => new TransportError("Could not confirm that it was saved.", { offline: true, unconfirmed: true })],
    ["the page already knew it was offline again", offlineWrite],
  ]) {
    test(`a send that finds the server gone again keeps waiting and marks the page offline: ${name}`, async () => {
      const server = fakeServer();
      const p = await page({ server, backend: memoryBackend() });
      await p.edit("i1", { titleMarkdown: "later" });
      await p.edit("i2", { titleMarkdown: "after it" });
      server.answers.set("i1", failure());
      await p.back();
      assert.deepEqual(p.store.state.pending.map((entry) => entry.state), ["waiting", "waiting"], "nothing after it was tried");
      assert.deepEqual(server.patches.map((patch) => patch.itemId), ["i1"]);
      assert.equal(p.sync.reports.length, 1);
      const [report] = p.sync.reports;
      // Neither a toast asking to check the board nor one saying nothing was saved: it waits.
      assert.deepEqual([report.offline, report.unconfirmed, report.nothingSaved], [true, false, false]);
    });
  }

  test("survive a restart of the page: a fresh store over the same kept copy sends them", async () => {
    const server = fakeServer();
    const backend = memoryBackend();
    const first = await page({ server, backend });
    await first.edit("i2", { titleMarkdown: "two" });
    await first.edit("i1", { priority: 4 });
    await settle();

    // The window closed: session storage is gone, the kept copy is not.
    const again = await page({ server, backend, session: webStorage() });
    assert.deepEqual(again.store.state.pending.map((entry) => [entry.itemId, entry.state]), [["i2", "waiting"], ["i1", "waiting"]]);
    assert.deepEqual(again.drafts.get("i1").fields, { priority: 4 });
    await again.back();
    assert.deepEqual(server.patches.map((patch) => [patch.itemId, patch.body.changes]), [["i2", { titleMarkdown: "two" }], ["i1", { priority: 4 }]]);
    assert.deepEqual(again.store.state.pending, []);
  });

  test("go with the account's copy, and sign-out clears them only after the question", async () => {
    const server = fakeServer();
    const backend = memoryBackend();
    const p = await page({ server, backend });
    await p.edit("i1", { titleMarkdown: "one" });
    await p.edit("i2", { titleMarkdown: "two" });
    await settle();
    let signedOut = 0;
    const platform = {
      signOut: async () => {
        signedOut += 1;
        await p.cache.clear();
      },
    };
    const { handlers } = createPageActions({ store: p.store, router: {}, settings: { get: () => null }, viewPrefs: {}, platform, drafts: p.drafts });

    await handlers["sign-out"]();
    assert.deepEqual(p.store.state.ui.dialog, { kind: "sign-out-unsent", count: 2 });
    assert.equal(signOutQuestion(2), "2 changes have not been sent. Sign out and discard them?");
    assert.equal(signedOut, 0);
    assert.equal(p.store.state.pending.length, 2, "asking discards nothing");

    await handlers["sign-out-discard"]();
    await settle();
    assert.equal(signedOut, 1);
    assert.deepEqual(p.store.state.pending, []);
    assert.equal(p.drafts.get("i1"), null);
    assert.equal(backend.text, null);
  });

  test("another account's copy is dropped with its edits", async () => {
    const server = fakeServer();
    const backend = memoryBackend();
    const p = await page({ server, backend });
    await p.edit("i1", { titleMarkdown: "mine" });
    await p.cache.forget();
    await settle();
    assert.deepEqual(p.store.state.pending, []);
    assert.equal(p.drafts.get("i1"), null);
    const next = await page({ server, backend, session: webStorage() });
    assert.deepEqual(next.store.state.pending, []);
  });

  test("a write that may have arrived, or any other failure, is not kept", async () => {
    const server = fakeServer();
    const p = await page({ server, backend: memoryBackend() });
    server.down = false;
    server.answers.set("i1", new TransportError("Could not confirm that it was saved.", { offline: true, unconfirmed: true }));
    await assert.rejects(p.edit("i1", { titleMarkdown: "maybe" }), /Could not confirm/);
    assert.deepEqual(p.store.state.pending, []);
  });
});

// Save pressed on a task whose kept edit is going out as the connection returns, or the
// connection returning while the person's own save is out: the draft reaches the server once.
describe("a kept edit and a save of the same task at once", () => {
  // The server as it judges versions: a PATCH whose changed groups moved on since the versions
  // it names is a conflict. Each PATCH waits until the test lets it through.
  function versionedServer() {
    const server = fakeServer();
    const now = new Map();
    const gates = [];
    server.transport.request = async (path, options = {}) => {
      if (server.down) throw offlineWrite();
      if ((options.method || "GET").toUpperCase() !== "PATCH") return null;
      const itemId = path.match(/items\/([^/]+)\//)[1];
      server.patches.push({ itemId, body: options.body });
      if (!server.opened) await new Promise((go) => gates.push(go));
      const versions = now.get(itemId) || { ...item(itemId).fieldVersions };
      const groups = [...new Set(Object.keys(options.body.changes).map(groupOfField))];
      const moved = groups.filter((group) => Number(options.body.expectedVersions[group]) !== versions[group]);
      if (moved.length) {
        throw new TransportError("That changed elsewhere.", {
          status: 409, data: { error: { code: "fieldConflict", conflictingGroups: moved } },
        });
      }
      for (const group of groups) versions[group] += 1;
      now.set(itemId, versions);
      return { item: { ...item(itemId), ...options.body.changes, fieldVersions: { ...versions } } };
    };
    // Lets the requests waiting now through, once each has reached the server.
    server.release = async (count) => {
      while (gates.length < count) await settle();
      gates.splice(0, count).forEach((go) => go());
      await settle();
    };
    // From now on nothing waits.
    server.open = () => {
      server.opened = true;
      gates.splice(0).forEach((go) => go());
    };
    return server;
  }

  // Kept offline, then the server is back: `first` starts sending, and `second` while it is out.
  async function race(first, { typedMeanwhile = null } = {}) {
    const server = versionedServer();
    const p = await page({ server, backend: memoryBackend() });
    await p.edit("i1", { titleMarkdown: "Venue contract signed" });
    server.down = false;
    const save = () => saveDraft({ item: p.find("i1"), drafts: p.drafts, actions: p.actions, current: () => p.find("i1"),
      queue: (kept) => p.drafts.queue(kept) });
    const start = {
      outbox: () => { p.store.set("data", { offline: false }); return p.outbox.flush(); },
      save,
    };
    const second = first === "outbox" ? "save" : "outbox";
    const results = {};
    const one = start[first]().then((value) => { results[first] = value; });
    while (server.patches.length < 1) await settle();
    if (typedMeanwhile) p.drafts.keep(p.find("i1"), ...typedMeanwhile);
    const two = start[second]().then((value) => { results[second] = value; });
    const done = () => {
      server.open();
      return Promise.all([one, two]);
    };
    return { server, p, results, done };
  }

  for (const first of ["outbox", "save"]) {
    test(`the draft is sent once when the ${first} sends it first`, async () => {
      const { server, p, results, done } = await race(first);
      await server.release(1);
      await done();
      assert.deepEqual(server.patches.map((patch) => patch.body.changes), [{ titleMarkdown: "Venue contract signed" }]);
      assert.equal(results.save.state, "saved");
      assert.equal(results.save.item.titleMarkdown, "Venue contract signed");
      assert.deepEqual([p.drafts.get("i1"), p.store.state.pending], [null, []]);
      assert.ok(!p.toasts.some((text) => /changed elsewhere/.test(text)), p.toasts.join(" | "));
    });
  }

  test("what was typed while the kept edit was out goes after it, with the versions it moved to", async () => {
    const { server, p, results, done } = await race("outbox", { typedMeanwhile: ["descriptionMarkdown", "Signed on Friday."] });
    await server.release(1);
    await done();
    assert.deepEqual(server.patches.map((patch) => patch.body.changes),
      [{ titleMarkdown: "Venue contract signed" }, { descriptionMarkdown: "Signed on Friday." }]);
    assert.equal(server.patches[1].body.expectedVersions.title, 2, "the title's version the first send moved to");
    assert.equal(results.save.state, "saved");
    assert.equal(p.drafts.get("i1"), null);
  });

  test("a conflict met by the kept edit is the save's answer, and nothing is sent again", async () => {
    const { server, p, results, done } = await race("outbox");
    // Someone else saved the title after the edit was kept.
    server.patches[0].body.expectedVersions.title = 0;
    await server.release(1);
    await done();
    assert.equal(server.patches.length, 1);
    assert.deepEqual([results.save.state, results.save.fields], ["conflict", ["Title"]]);
    assert.deepEqual(p.drafts.get("i1").fields, { titleMarkdown: "Venue contract signed" }, "the text is kept");
    assert.equal(p.drafts.pendingOf("i1").state, "conflict");
  });
});

test("typing into a kept draft rewrites the copy but redraws nothing", async () => {
  const server = fakeServer();
  const backend = memoryBackend();
  const p = await page({ server, backend });
  await p.edit("i1", { titleMarkdown: "first" });
  await settle();
  let redraws = 0;
  p.store.subscribe("data", () => { redraws += 1; });
  p.drafts.keep(p.find("i1"), "titleMarkdown", "first, then more");
  await settle();
  assert.equal(redraws, 0);
  assert.deepEqual(keptPending(backend)[0].draft.fields, { titleMarkdown: "first, then more" });
});

test("a reload keeps the newer text of session storage over the kept copy's", async () => {
  const server = fakeServer();
  const backend = memoryBackend();
  const session = webStorage();
  const first = await page({ server, backend, session });
  await first.edit("i1", { titleMarkdown: "saved offline" });
  await settle();
  // Typed after the save, and the copy's write had not happened when the page went away.
  session.setItem("evrinpellam.draft.i1", JSON.stringify({ versions: { title: 1 }, fields: { titleMarkdown: "typed after" } }));
  const again = await page({ server, backend, session });
  assert.deepEqual(again.drafts.get("i1").fields, { titleMarkdown: "typed after" });
  assert.deepEqual(again.store.state.pending.map((entry) => entry.itemId), ["i1"]);
});
