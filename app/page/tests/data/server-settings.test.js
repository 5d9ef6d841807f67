import { test } from "node:test";
import assert from "node:assert/strict";
import { createServerSettings } from "../../data/server-settings.js";
import { createFeatures } from "../../data/features.js";
import { createStore } from "../../data/store.js";
import { TransportError, OFFLINE_MESSAGE, UNCONFIRMED_MESSAGE } from "../../data/transport.js";

const flush = () => new Promise((resolve) => setImmediate(resolve));

function setup(answer) {
  const store = createStore();
  const calls = [];
  const seen = [];
  let settings;
  const transport = {
    async request(path, options = {}) {
      calls.push([options.method ?? "GET", path, options.body]);
      return answer(options.method ?? "GET", options.body);
    },
  };
  settings = createServerSettings({
    transport,
    features: createFeatures(store),
    onChange: () => seen.push({ ...settings.state() }),
  });
  return { store, calls, settings, seen };
}

test("ensure reads once, and again only after a failure", async () => {
  let fail = true;
  const { calls, settings } = setup(() => {
    if (fail) throw new TransportError(OFFLINE_MESSAGE, { offline: true, data: null });
    return { autoArchiveBoards: false };
  });
  assert.equal(settings.state().status, "idle");
  assert.equal(settings.state().autoArchiveBoards, true);
  assert.equal(settings.ensure().status, "loading");
  settings.ensure();
  assert.equal(calls.length, 1, "nothing while a read is out");
  await flush();
  assert.equal(settings.state().status, "error");
  assert.equal(settings.state().error, OFFLINE_MESSAGE);

  fail = false;
  settings.ensure();
  await flush();
  assert.deepEqual({ ...settings.state() }, { status: "ready", autoArchiveBoards: false, error: "" });
  settings.ensure();
  assert.equal(calls.length, 2);
});

test("reading", async (t) => {
  const rows = [
    { name: "anything but false is on", answer: () => ({ autoArchiveBoards: "no" }), want: { status: "ready", autoArchiveBoards: true, error: "" } },
    { name: "an empty answer is on", answer: () => null, want: { status: "ready", autoArchiveBoards: true, error: "" } },
    {
      name: "a missing route is unavailable with no error",
      answer: () => { throw new TransportError("That could not be found.", { status: 404, data: "<!DOCTYPE html>" }); },
      want: { status: "unavailable", autoArchiveBoards: true, error: "" },
      missing: ["settings"],
    },
    {
      name: "a failure without a message has the read sentence",
      answer: () => { throw new TransportError("", { status: 500 }); },
      want: { status: "error", autoArchiveBoards: true, error: "The setting could not be read." },
    },
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const { store, settings } = setup(row.answer);
      settings.ensure();
      await flush();
      assert.deepEqual({ ...settings.state() }, row.want);
      assert.deepEqual([...store.state.missing], row.missing ?? []);
    });
  }
});

test("setAutoArchive shows the change at once and puts it back when the server refuses", async () => {
  const { calls, settings, seen } = setup((method) => {
    if (method === "PATCH") throw new TransportError(UNCONFIRMED_MESSAGE, { offline: true, unconfirmed: true });
    return { autoArchiveBoards: true };
  });
  settings.ensure();
  await flush();
  seen.length = 0;
  const done = settings.setAutoArchive(false);
  assert.equal(settings.state().autoArchiveBoards, false);
  assert.deepEqual(seen, [{ status: "ready", autoArchiveBoards: false, error: "" }]);
  await done;
  assert.deepEqual(calls.at(-1), ["PATCH", "pellam/settings/", { autoArchiveBoards: false }]);
  assert.deepEqual(seen.at(-1), { status: "ready", autoArchiveBoards: true, error: UNCONFIRMED_MESSAGE });
});

test("setAutoArchive takes the server's answer and clears an earlier error", async () => {
  let refuse = true;
  const { settings } = setup((method, body) => {
    if (method === "PATCH" && refuse) throw new TransportError("", { status: 500 });
    return method === "PATCH" ? { autoArchiveBoards: body.autoArchiveBoards } : { autoArchiveBoards: false };
  });
  await settings.setAutoArchive(1);
  assert.equal(settings.state().error, "The setting could not be saved.");
  assert.equal(settings.state().autoArchiveBoards, true, "the value before the change");
  refuse = false;
  await settings.setAutoArchive(0);
  assert.deepEqual({ ...settings.state() }, { status: "idle", autoArchiveBoards: false, error: "" });
});

test("a read sent before a change cannot put the old value back when it answers last", async () => {
  let answerRead;
  const { settings } = setup((method, body) => (method === "PATCH"
    ? { autoArchiveBoards: body.autoArchiveBoards }
    : new Promise((resolve) => { answerRead = resolve; })));
  settings.ensure();
  await settings.setAutoArchive(false);
  answerRead({ autoArchiveBoards: true });
  await flush();
  assert.deepEqual({ ...settings.state() }, { status: "ready", autoArchiveBoards: false, error: "" });
});
