import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { reconcileAccount, reconcileAndReload, withAccountDrafts } from "../../data/account.js";
import { createDataCache } from "../../data/cache.js";
import { createDrafts } from "../../data/drafts.js";
import { createStore } from "../../data/store.js";
import { createSync } from "../../data/sync.js";
import { TransportError } from "../../data/transport.js";
import { platformSessionStorages, webStorage } from "../support/web-storage.js";

function fakes(keptAccount) {
  const log = [];
  const cache = {
    accountId: () => keptAccount,
    forget: async () => {
      await Promise.resolve();
      log.push("forget");
    },
  };
  const sync = {
    reset: () => log.push("reset"),
    load: async () => log.push("load"),
  };
  return { log, cache, sync };
}

const cases = [
  ["another account", "acc-2", "acc-1", true],
  ["the same account", "acc-1", "acc-1", false],
  ["same account given as a number", 42, "42", false],
  ["no id given", "", "acc-1", false],
  ["null id", null, "acc-1", false],
  ["kept entry names no account", "acc-2", "", false],
];

for (const [name, id, kept, drops] of cases) {
  test(`reconcileAccount: ${name}`, async () => {
    const { log, cache, sync } = fakes(kept);
    assert.equal(await reconcileAccount({ cache, sync }, id), drops);
    assert.deepEqual(log, drops ? ["forget", "reset"] : []);
  });

  test(`reconcileAndReload: ${name}`, async () => {
    const { log, cache, sync } = fakes(kept);
    assert.equal(await reconcileAndReload({ cache, sync }, id), drops);
    assert.deepEqual(log, drops ? ["forget", "reset", "load"] : []);
  });
}

// The kept copy, the drafts and sync as the page wires them: a copy of acc-1 is stored, acc-1
// has typed notes into a task it has open (i1) and into one it left before a reload (i2).
// `server.answer` answers every read; the first one may say the session has ended.
async function signedInPage({ answer = async () => [] } = {}) {
  let stored = null;
  let cleared = 0;
  const backend = {
    read: async () => stored,
    write: async (text) => { stored = text; },
    clear: async () => { stored = null; cleared += 1; },
  };
  const storage = webStorage({
    "evrinpellam.draft.i2": JSON.stringify({ versions: {}, fields: { descriptionMarkdown: "from before the reload" } }),
  });
  const drafts = createDrafts(platformSessionStorages(storage)[0][1]);
  const cache = withAccountDrafts(createDataCache({ backend }), drafts);
  await cache.save({ accountId: "acc-1", boards: [{ boardId: "b1" }], categories: [], itemsByBoard: { b1: [] } });
  const server = { answer };
  const read = (path) => server.answer(path);
  const store = createStore();
  const sync = createSync({ transport: { read, request: read, forget() {} }, store, cache, timers: null, accountId: () => "acc-1" });
  drafts.keep({ itemId: "i1", fieldVersions: { description: 1 } }, "descriptionMarkdown", "acc-1's private note");
  // The drafts the page offers whenever it draws data of an account.
  const drawn = [];
  store.subscribe("data", (state) => {
    if (state.ready && !state.needsSignIn) drawn.push(["i1", "i2"].filter((id) => drafts.get(id)));
  });
  const draftKeys = () => [...storage.entries.keys()].filter((key) => key.startsWith("evrinpellam.draft."));
  return { cache, drafts, sync, store, server, drawn, draftKeys, cleared: () => cleared };
}

const signedOutRead = async () => {
  throw new TransportError("Your session has ended. Sign in again.", { status: 401 });
};

describe("drafts go with the account that typed them", () => {
  // After each, the next account's boards are read and drawn.
  const nextAccountReads = async ({ server, sync }) => {
    server.answer = async () => [];
    await sync.load();
  };
  const cases = [
    // The page's own sign-out on either platform clears the copy first.
    { name: "the page's sign-out", act: ({ cache }) => cache.clear(), dropped: true },
    { name: "a signed-out answer to a read", answer: signedOutRead, act: ({ sync }) => sync.load(), dropped: true },
    { name: "another account named by the session", act: (page) => reconcileAccount(page, "acc-2"), dropped: true },
    { name: "the same account named by the session", act: (page) => reconcileAccount(page, "acc-1"), dropped: false },
    { name: "a session that names no account", act: (page) => reconcileAccount(page, ""), dropped: false },
  ];
  for (const { name, answer, act, dropped } of cases) {
    test(`${name}: ${dropped ? "no draft is left, and none is drawn with the next account's data" : "the drafts stay"}`, async () => {
      const page = await signedInPage({ answer });
      await act(page);
      await nextAccountReads(page);
      assert.ok(page.drawn.length > 0, "the next read was drawn");
      if (dropped) {
        assert.deepEqual(page.draftKeys(), []);
        assert.equal(page.drafts.get("i1"), null);
        assert.equal(page.drafts.get("i2"), null);
        for (const offered of page.drawn) assert.deepEqual(offered, [], "no draft is offered at any draw");
        assert.ok(page.cleared() > 0, "the copy was dropped too");
      } else {
        assert.deepEqual(page.draftKeys(), ["evrinpellam.draft.i2", "evrinpellam.draft.i1"]);
        assert.equal(page.drafts.value({ itemId: "i1" }, "descriptionMarkdown"), "acc-1's private note");
        assert.equal(page.cleared(), 0);
      }
    });
  }

  test("the drafts are gone as the copy's clear or forget is called, not when the copy's removal ends", async () => {
    for (const method of ["clear", "forget"]) {
      const page = await signedInPage();
      const removal = page.cache[method]();
      assert.deepEqual(page.draftKeys(), [], method);
      assert.equal(page.drafts.get("i1"), null, method);
      await removal;
      assert.equal(page.cleared(), 1, method);
    }
  });

  test("without drafts the copy is the same object; with them every other member passes through", () => {
    const cache = createDataCache({ backend: null });
    assert.equal(withAccountDrafts(cache, null), cache);
    const wrapped = withAccountDrafts(cache, createDrafts());
    assert.deepEqual(Object.keys(wrapped).sort(), Object.keys(cache).sort());
    assert.equal(wrapped.accountId, cache.accountId);
    assert.equal(wrapped.save, cache.save);
  });
});
