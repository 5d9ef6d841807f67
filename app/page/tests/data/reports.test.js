import { test } from "node:test";
import assert from "node:assert/strict";
import { createReportLoader } from "../../data/reports.js";
import { createFeatures } from "../../data/features.js";
import { createStore } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";

const flush = () => new Promise((resolve) => setImmediate(resolve));

function setup(answer) {
  const store = createStore();
  const calls = [];
  let changes = 0;
  const transport = {
    async request(path) {
      calls.push(path);
      return answer(path);
    },
  };
  const loader = createReportLoader({ transport, features: createFeatures(store), onChange: () => { changes += 1; } });
  return { store, calls, loader, changes: () => changes };
}

test("each board and period is its own entry, read again when the stamp moves", async () => {
  let version = 1;
  const { calls, loader, changes } = setup((path) => ({ from: "2026-10-01", to: "2026-10-28", path, version }));
  const four = loader.get("b1", 4, "s1");
  const eight = loader.get("b1", 8, "s1");
  assert.notEqual(four, eight);
  assert.equal(loader.get("b1", 4, "s1"), four);
  await flush();
  assert.deepEqual(calls, ["pellam/boards/b1/report/?weeks=4", "pellam/boards/b1/report/?weeks=8"]);
  assert.equal(four.status, "ready");
  assert.equal(four.report.path, calls[0]);
  assert.equal(changes(), 2);

  version = 2;
  const moved = loader.get("b1", 4, "s2");
  assert.equal(moved.status, "ready");
  assert.equal(moved.report.version, 1, "the old report shows while the new one loads");
  await flush();
  assert.equal(moved.report.version, 2);
});

test("a failure keeps the old report; a missing route is unavailable for good", async () => {
  let failure = null;
  const { store, calls, loader } = setup(() => {
    if (failure) throw failure;
    return { samples: [] };
  });
  loader.get("b1", 4, "s1");
  await flush();
  failure = new TransportError("Something went wrong. Try again.", { status: 500, data: null });
  const failed = loader.get("b1", 4, "s2");
  await flush();
  assert.equal(failed.status, "error");
  assert.equal(failed.error.status, 500);
  assert.deepEqual(failed.report, { samples: [] });
  assert.equal(store.state.missing.size, 0);

  failure = new TransportError("That could not be found.", { status: 404, data: { detail: "<html><body>404</body></html>" } });
  const gone = loader.get("b2", 4, "s1");
  await flush();
  assert.equal(gone.status, "unavailable");
  assert.ok(store.state.missing.has("report"));
  assert.equal(loader.get("b2", 4, "s9"), gone);
  assert.equal(calls.length, 3);
});
