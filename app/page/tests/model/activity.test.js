import { test } from "node:test";
import assert from "node:assert/strict";
import { eventText, eventActor } from "../../model/activity.js";

test("eventText", async (t) => {
  const rows = [
    [{ action: "created" }, "Created the task"],
    [{ action: "description" }, "Updated notes"],
    [{ action: "mode" }, "Changed how progress is worked out"],
    [{ action: "linked" }, "Linked an EvrinList item"],
    [{ action: "status" }, "Updated status"],
    [{ action: "status", detail: {} }, "Updated status"],
    [{ action: "status", detail: { to: "inprogress" } }, "Updated status to In progress"],
    [{ action: "updated" }, "Updated the task"],
    [{ action: "renamedByRobot" }, "Updated the task"],
    // Names on the object's prototype are not actions.
    [{ action: "toString" }, "Updated the task"],
    [{}, "Updated the task"],
  ];
  for (const [event, text] of rows) {
    await t.test(JSON.stringify(event), () => assert.equal(eventText(event), text));
  }
});

test("eventActor", async (t) => {
  const rows = [
    [{ actor: { account: " ada ", override: "Bot" } }, { kind: "person", actor: { account: "ada", override: "Bot" } }],
    [{ actor: null, source: "evrinList" }, { kind: "source", name: "EvrinList" }],
    [{ actor: null, source: "system" }, { kind: "source", name: "Pellam" }],
    [{ actor: null }, { kind: "none", name: "Actor not recorded" }],
    [{ actor: { account: "", override: "" }, source: "mail" }, { kind: "none", name: "Actor not recorded" }],
  ];
  for (const [event, expected] of rows) {
    await t.test(JSON.stringify(event), () => {
      const got = eventActor(event);
      assert.equal(got.kind, expected.kind);
      if (expected.actor) {
        assert.equal(got.actor.account, expected.actor.account);
        assert.equal(got.actor.override, expected.actor.override);
      } else {
        assert.equal(got.name, expected.name);
      }
    });
  }
});
