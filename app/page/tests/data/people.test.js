import { test } from "node:test";
import assert from "node:assert/strict";
import { createPeopleLoader } from "../../data/people.js";
import { createFeatures } from "../../data/features.js";
import { createStore } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";

const flush = () => new Promise((resolve) => setImmediate(resolve));
const htmlMissing = () => new TransportError("That could not be found.", { status: 404, data: { detail: "<!doctype html><p>Not Found</p>" } });

// Answers each path from a table of handlers, holding every answer until released,
// so a test can look at the entry while the read is out.
function fakeTransport(answer) {
  const calls = [];
  const held = [];
  return {
    calls,
    request(path, options = {}) {
      calls.push(path);
      return new Promise((resolve, reject) => {
        held.push(() => {
          try {
            resolve(answer(path, options));
          } catch (error) {
            reject(error);
          }
        });
      });
    },
    release() {
      for (const go of held.splice(0)) go();
      return flush();
    },
  };
}

function setup(answer) {
  const store = createStore();
  const transport = fakeTransport(answer);
  let changes = 0;
  const loader = createPeopleLoader({ transport, features: createFeatures(store), onChange: () => { changes += 1; } });
  return { store, transport, loader, changes: () => changes };
}

test("people are read once per stamp, and a new stamp reads again with the old rows showing", async () => {
  let round = 1;
  const { transport, loader, changes } = setup((path) => (path.includes("/people/")
    ? { people: [{ accountId: "1", account: `ada${round}` }] }
    : { events: [{ action: "created", at: "2026-10-01T00:00:00Z" }] }));

  const first = loader.get("b1", "2026-10-01T00:00:00Z");
  assert.equal(first.status, "loading");
  assert.equal(loader.get("b1", "2026-10-01T00:00:00Z"), first);
  assert.deepEqual(transport.calls, ["pellam/boards/b1/people/", "pellam/boards/b1/activity/?limit=100"]);
  await transport.release();
  assert.equal(first.status, "ready", "the entry handed out is the one filled in");
  assert.equal(first.people[0].account, "ada1");
  assert.equal(first.events.length, 1);
  assert.equal(changes(), 1);
  assert.equal(loader.get("b1", "2026-10-01T00:00:00Z"), first);
  assert.equal(transport.calls.length, 2);

  round = 2;
  const second = loader.get("b1", "2026-10-02T00:00:00Z");
  assert.notEqual(second, first);
  assert.equal(second.status, "ready");
  assert.equal(second.people[0].account, "ada1", "old rows show while the new ones load");
  assert.equal(transport.calls.length, 4);
  await transport.release();
  assert.equal(second.people[0].account, "ada2");
  assert.equal(changes(), 2);
});

test("a failed read is an error state kept with its failure until the stamp moves", async () => {
  let fail = false;
  const { transport, loader } = setup((path) => {
    if (fail && path.includes("/activity/")) throw new TransportError("You do not have permission to do that.", { status: 403, data: { detail: "Moderators only." } });
    return path.includes("/people/") ? { people: [{ account: "ben" }] } : {};
  });
  const ready = loader.get("b1", "s1");
  await transport.release();
  assert.deepEqual(ready.events, [], "an answer without events is an empty list");

  fail = true;
  const failed = loader.get("b1", "s2");
  await transport.release();
  assert.equal(failed.status, "error");
  assert.equal(failed.error.status, 403);
  assert.equal(failed.people[0].account, "ben", "the old rows stay");
  assert.equal(loader.get("b1", "s2"), failed);
  assert.equal(transport.calls.length, 4, "an error is not retried for the same stamp");

  fail = false;
  const again = loader.get("b1", "s3");
  assert.equal(again.status, "loading", "after an error the rows are not claimed current");
  await transport.release();
  assert.equal(again.status, "ready");
  assert.equal(again.error, null);
});

test("a server without the route gives unavailable, records the feature and is not asked again", async (t) => {
  const rows = [
    { name: "people route missing", missing: ["people"], feature: "people" },
    { name: "activity route missing", missing: ["activity"], feature: "activity" },
    { name: "both missing records people", missing: ["people", "activity"], feature: "people" },
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const { store, transport, loader } = setup((path) => {
        if (row.missing.some((m) => path.includes(`/${m}/`))) throw htmlMissing();
        return {};
      });
      const entry = loader.get("b1", "s1");
      await transport.release();
      assert.equal(entry.status, "unavailable");
      assert.deepEqual([...store.state.missing], [row.feature]);
      assert.equal(loader.get("b1", "s2"), entry);
      assert.equal(transport.calls.length, 2);
    });
  }
});

test("forget drops a board's entry so the next look reads again", async () => {
  const { transport, loader } = setup(() => ({}));
  loader.get("b1", "s");
  loader.get("b2", "s");
  await transport.release();
  loader.forget("b1");
  assert.equal(loader.get("b1", "s").status, "loading");
  assert.equal(loader.get("b2", "s").status, "ready");
  assert.equal(transport.calls.length, 6);
});
