import { test } from "node:test";
import assert from "node:assert/strict";
import { pageEvents } from "../../platform/page-events.js";

function target() {
  const handlers = new Map();
  return {
    addEventListener: (type, fn) => handlers.set(type, [...(handlers.get(type) || []), fn]),
    removeEventListener: (type, fn) => handlers.set(type, (handlers.get(type) || []).filter((f) => f !== fn)),
    dispatch: (type) => (handlers.get(type) || []).forEach((fn) => fn()),
  };
}

test("a window without a document is never hidden and has no visibility events", () => {
  const win = target();
  const events = pageEvents(win);
  assert.equal(events.isHidden(), false);
  const stop = events.onVisible(() => assert.fail("no document, no event"));
  assert.equal(typeof stop, "function");
  stop();
});

test("the document is looked up at each call, so one that arrives later is heard", () => {
  const win = target();
  const events = pageEvents(win);
  win.document = { ...target(), hidden: true };
  assert.equal(events.isHidden(), true);
  const heard = [];
  const stop = events.onVisible(() => heard.push("visible"));
  win.document.dispatch("visibilitychange");
  win.document.hidden = false;
  win.document.dispatch("visibilitychange");
  stop();
  win.document.dispatch("visibilitychange");
  assert.deepEqual(heard, ["visible"]);
});

test("leaving is heard when the page goes out of sight or away, not when it comes back", () => {
  const win = target();
  win.document = { ...target(), hidden: false };
  const events = pageEvents(win);
  const heard = [];
  const stop = events.onLeave(() => heard.push(win.document.hidden ? "hidden" : "away"));
  win.document.dispatch("visibilitychange"); // shown again: nothing
  win.document.hidden = true;
  win.document.dispatch("visibilitychange");
  win.document.hidden = false;
  win.dispatch("pagehide");
  stop();
  win.document.hidden = true;
  win.document.dispatch("visibilitychange");
  win.dispatch("pagehide");
  assert.deepEqual(heard, ["hidden", "away"]);
});
