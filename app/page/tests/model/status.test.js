import { test } from "node:test";
import assert from "node:assert/strict";
import { STATUS, STATUS_ORDER, statusInfo, statusLabel } from "../../model/status.js";
import { STATUS_KEYS } from "../../core.js";

test("every status has a label, tone and symbol, in the shared order", () => {
  assert.deepEqual([...STATUS_ORDER], [...STATUS_KEYS]);
  for (const key of STATUS_ORDER) {
    const info = STATUS[key];
    assert.equal(info.key, key);
    assert.ok(info.label && info.tone && info.glyph.base && info.glyph.mark && info.glyph.markTone, key);
  }
  assert.deepEqual(STATUS.abandoned.glyph, { base: "dashed", mark: "fall", markTone: "status" });
  assert.equal(STATUS.inprogress.label, "In progress");
});

test("unknown statuses read as To do", () => {
  for (const key of ["", "weird", undefined, null, "toString", "__proto__"]) {
    assert.equal(statusLabel(key), "To do", String(key));
    assert.equal(statusInfo(key), STATUS.todo);
  }
  assert.equal(statusLabel("failed"), "Failed");
});
