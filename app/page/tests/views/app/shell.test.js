import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { looksLike } from "../../../views/app/shell.js";

// A window whose fetch answers every address with one fixed answer.
const windowAnswering = (answer) => ({
  fetch: async () => {
    if (answer instanceof Error) throw answer;
    return {
      ok: answer.status >= 200 && answer.status < 300,
      headers: new Map(answer.type === undefined ? [] : [["content-type", answer.type]]),
      text: async () => answer.body,
    };
  },
});

describe("telling a shared script from the page the host gives for an unknown file", () => {
  const cases = [
    ["a script with its type", { status: 200, type: "text/javascript", body: "// x" }, true],
    ["the page under a script's name, typed", { status: 200, type: "text/html", body: "<!doctype html>" }, false],
    ["a script from a scheme that gives no type", { status: 200, body: "// The window caption\n" }, true],
    ["the page from a scheme that gives no type", { status: 200, body: "\n <!doctype html><html>" }, false],
    ["a missing file", { status: 404, type: "text/javascript", body: "" }, false],
    ["a failed read", new Error("offline"), false],
  ];
  for (const [what, answer, expected] of cases) {
    it(what, async () => {
      // headers.get of a Map answers undefined for a missing key, as the code expects of null.
      assert.equal(await looksLike(windowAnswering(answer), "./shell/titlebar.js", /javascript/i), expected);
    });
  }
});
