import { test } from "node:test";
import assert from "node:assert/strict";
import { createViewPrefs } from "../../data/view-prefs.js";
import { memoryStorage } from "../support/storage.js";

test("boards without a stored choice follow the legacy starting value", () => {
  const storage = memoryStorage({ "evrinpellam.hideClosed.b1": "1", "evrinpellam.hideClosed.b2": "0", "evrinpellam.hideClosed.b3": "yes" });
  for (const legacyHide of [false, true]) {
    const prefs = createViewPrefs({ storage, legacyHide });
    assert.deepEqual(["b1", "b2", "b3", "b4"].map(prefs.hideClosed), [true, false, legacyHide, legacyHide]);
  }
});

test("a set choice is stored as 1 or 0 and wins after a restart", () => {
  const storage = memoryStorage();
  const prefs = createViewPrefs({ storage, legacyHide: true });
  prefs.setHideClosed("b1", false);
  prefs.setHideClosed("b2", true);
  assert.equal(storage.map.get("evrinpellam.hideClosed.b1"), "0");
  assert.equal(storage.map.get("evrinpellam.hideClosed.b2"), "1");
  const restarted = createViewPrefs({ storage, legacyHide: true });
  assert.equal(restarted.hideClosed("b1"), false);
  assert.equal(restarted.hideClosed("b2"), true);
});

test("the choice in memory wins over what storage says", () => {
  const storage = memoryStorage();
  const prefs = createViewPrefs({ storage });
  prefs.setHideClosed("b1", true);
  storage.map.set("evrinpellam.hideClosed.b1", "0");
  assert.equal(prefs.hideClosed("b1"), true);
});

test("a choice that cannot be stored lasts for the page", () => {
  const blocked = {
    getItem() {
      throw new Error("SecurityError");
    },
    setItem() {
      throw new Error("QuotaExceededError");
    },
  };
  for (const storage of [blocked, null]) {
    const prefs = createViewPrefs({ storage, legacyHide: false });
    assert.equal(prefs.hideClosed("b1"), false);
    prefs.setHideClosed("b1", true);
    assert.equal(prefs.hideClosed("b1"), true);
  }
});
