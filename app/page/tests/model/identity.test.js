import { test } from "node:test";
import assert from "node:assert/strict";
import { toActor, identityLabel, identityLines, avatarInitial, creatorOf, NOT_RECORDED } from "../../model/identity.js";

test("toActor normalises", () => {
  const cases = [
    [[{ account: " Ann ", override: " bot " }], { account: "Ann", override: "bot" }],
    [[{ account: "Ann" }], { account: "Ann", override: "" }],
    [[{ account: "", override: "  Agent  " }], { account: "Agent", override: "" }],
    [[{ account: " ", override: null }], null],
    [[null, "  Bob "], { account: "Bob", override: "" }],
    [[null, "   "], null],
    [["Ann"], null],
    [[undefined], null],
  ];
  for (const [args, expected] of cases) assert.deepEqual(toActor(...args), expected, JSON.stringify(args));
});

test("labels, lines and initials", () => {
  const both = { account: "Ann", override: "builder" };
  const plain = { account: "ann" };
  assert.equal(identityLabel(both), "@builder (Ann)");
  assert.equal(identityLabel(plain), "ann");
  assert.equal(identityLabel(null), NOT_RECORDED);
  assert.deepEqual(identityLines(both), { primary: "builder", secondary: "Ann" });
  assert.deepEqual(identityLines(plain), { primary: "ann", secondary: "" });
  assert.deepEqual(identityLines({}), { primary: "Actor not recorded", secondary: "" });
  assert.equal(avatarInitial(both), "B");
  assert.equal(avatarInitial(plain), "A");
  assert.equal(avatarInitial(null), "?");
  assert.equal(avatarInitial({ account: "😀x" }), "😀");
});

test("creatorOf reads creator, then the old createdBy text", () => {
  assert.deepEqual(creatorOf({ creator: { account: "Ann", override: "", accountId: "a1" } }), { account: "Ann", override: "" });
  assert.deepEqual(creatorOf({ createdBy: " Old " }), { account: "Old", override: "" });
  assert.deepEqual(creatorOf({ creator: null, createdBy: "Old" }), { account: "Old", override: "" });
  assert.equal(creatorOf({ creator: null }), null);
  assert.equal(creatorOf(null), null);
});
