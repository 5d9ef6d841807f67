import { test } from "node:test";
import assert from "node:assert/strict";

import { createFeatures } from "../../data/features.js";
import { createStore } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";

test("a missing route is learnt once; other failures are not missing routes", () => {
  const store = createStore();
  let events = 0;
  store.subscribe("data", () => { events += 1; });
  const features = createFeatures(store);
  const html404 = new TransportError("That could not be found. It may have been removed.", {
    status: 404, data: { detail: "<!DOCTYPE html><html></html>" },
  });
  const deletedTask = new TransportError("That could not be found. It may have been removed.", {
    status: 404, data: { detail: "Not found." },
  });

  assert.equal(features.missing("people", deletedTask), false);
  assert.equal(features.missing("people", new TransportError("Offline", { offline: true })), false);
  assert.equal(events, 0);

  assert.equal(features.missing("people", html404), true);
  assert.equal(features.missing("people", html404), true);
  assert.equal(events, 1, "the views are told the first time only");
  assert.deepEqual([...store.state.missing], ["people"]);

  assert.equal(features.missing("report", html404), true);
  assert.deepEqual([...store.state.missing], ["people", "report"]);
  assert.equal(events, 2);
});
