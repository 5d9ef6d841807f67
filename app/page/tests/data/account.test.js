import { test } from "node:test";
import assert from "node:assert/strict";
import { reconcileAccount, reconcileAndReload } from "../../data/account.js";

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
