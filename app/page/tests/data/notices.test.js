import { test } from "node:test";
import assert from "node:assert/strict";

import { createNotices } from "../../data/notices.js";
import { createStore } from "../../data/store.js";
import { createRouter, HOME } from "../../data/router.js";

const START = Date.parse("2026-10-28T12:00:00Z");
const ana = { account: "Ana", override: "" };
const bo = { account: "Bo", override: "" };

function task(extra = {}) {
  return {
    itemId: "t1",
    kind: "task",
    status: "inprogress",
    titleMarkdown: "Ship the brochure",
    creator: { ...ana, accountId: "7" },
    updatedBy: ana,
    updatedAt: "2026-10-28T11:00:00Z",
    entityRevision: 1,
    ...extra,
  };
}

const boards = [{ boardId: "b1", title: "Autumn launch" }];
const read = (items) => ({ boards, itemsByBoard: new Map([["b1", items]]) });
const blockedByBo = task({ status: "blocked", updatedBy: bo, updatedAt: "2026-10-28T12:00:03Z", entityRevision: 2 });

function setup({ on = true, notify = null } = {}) {
  const values = { notifyAttention: on };
  const settings = { get: (key) => values[key], set: (key, value) => { values[key] = value; } };
  const store = createStore();
  store.state.account = { accountId: "7", name: "Ana", signedIn: true };
  const router = createRouter();
  const sent = [];
  const activations = [];
  const platform = {
    notify: notify || ((notice) => { sent.push(notice); }),
    onNotifyActivate: (handler) => activations.push(handler),
  };
  let time = START;
  const notices = createNotices({ platform, settings, store, router, now: () => (time += 5000) });
  return { notices, sent, settings, router, activations, store };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test("a session's first read says nothing; the next tells one blocked task once", async () => {
  const { notices, sent } = setup();
  assert.equal(notices.observe(read([blockedByBo]), 0), null, "blocked before the start: not news");
  assert.equal(notices.observe(read([task()]), 0), null);
  const notice = notices.observe(read([blockedByBo]), 0);
  await settle();
  assert.deepEqual(sent, [{ title: "Ship the brochure", body: "Blocked \u00b7 Autumn launch", boardId: "b1", taskId: "t1" }]);
  assert.deepEqual(notice, sent[0]);
  notices.observe(read([task({ updatedBy: bo, entityRevision: 3 })]), 0);
  notices.observe(read([{ ...blockedByBo, entityRevision: 4 }]), 0);
  await settle();
  assert.equal(sent.length, 1, "never twice for the same task and kind");
});

test("a new session, a sign-in and the switch turned off each start over without telling", async () => {
  const { notices, sent, settings } = setup();
  notices.observe(read([task()]), 0);
  assert.equal(notices.observe(read([blockedByBo]), 1), null, "another sync session");

  notices.observe(read([task()]), 1);
  notices.restart();
  assert.equal(notices.observe(read([blockedByBo]), 1), null, "the first read after a sign-in");

  notices.observe(read([task()]), 1);
  settings.set("notifyAttention", false);
  assert.equal(notices.observe(read([blockedByBo]), 1), null, "switched off");
  assert.equal(notices.enabled(), false);
  settings.set("notifyAttention", true);
  assert.equal(notices.observe(read([blockedByBo]), 1), null, "what changed while off is not told later");
  await settle();
  assert.deepEqual(sent, []);
});

test("a notice the platform cannot show is dropped quietly", async () => {
  const { notices } = setup({ notify: () => Promise.reject(new Error("no service")) });
  notices.observe(read([task()]), 0);
  assert.ok(notices.observe(read([blockedByBo]), 0));
  await settle();
});

test("activating a notice opens its task, its board, or Home", () => {
  const { router, activations } = setup();
  assert.equal(activations.length, 1, "the notices listen from the start");
  const [activate] = activations;
  const cases = [
    [{ boardId: "b1", taskId: "t1" }, { level: "board", boardId: "b1", tab: "work", layout: null, category: null, taskId: "t1" }],
    [{ boardId: "b2", taskId: "" }, { level: "board", boardId: "b2", tab: "work", layout: null, category: null, taskId: null }],
    [{ boardId: "", taskId: "t9" }, HOME],
    [{}, HOME],
  ];
  for (const [payload, route] of cases) {
    router.replace({ level: "settings" });
    activate(payload);
    assert.deepEqual(router.current(), route, JSON.stringify(payload));
  }
});

test("a hidden window counts as shown to the poll while notices are on", () => {
  const { notices, settings } = setup();
  const cases = [
    // window hidden, notices on, hidden for the poll
    [true, true, false],
    [true, false, true],
    [false, true, false],
    [false, false, false],
  ];
  for (const [hidden, on, expected] of cases) {
    settings.set("notifyAttention", on);
    assert.equal(notices.hiddenFor(() => hidden)(), expected, `hidden ${hidden}, notices ${on}`);
  }
  assert.equal(notices.hiddenFor(undefined)(), false, "a platform that cannot tell is never hidden");
});
