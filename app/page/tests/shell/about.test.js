import { test, describe, mock } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import vm from "node:vm";
import { mockTimers } from "../support/runtime.js";

const PAGE = fileURLToPath(new URL("../../", import.meta.url));
const SCRIPT = join(PAGE, "shell/about.js");
const UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";

// Loaded as the page loads it: a classic script given a window of our own making.
const factory = vm.runInThisContext(`(function (window, module, setTimeout, clearTimeout) {\n${readFileSync(SCRIPT, "utf8")}\n})`, {
  filename: SCRIPT,
});

function load({ invoke, clipboard } = {}) {
  const win = { navigator: { userAgent: UA, clipboard } };
  if (invoke) win.__DESKTOP__ = { core: { invoke } };
  // Timers go through the globals so that mock.timers can drive them.
  factory(win, undefined, (...a) => setTimeout(...a), (...a) => clearTimeout(...a));
  return win.EvrinAbout;
}

// Just enough of an element: its text or markup, and the one copy button inside.
function fakeHost() {
  const button = {
    textContent: "",
    listeners: [],
    addEventListener(kind, handler) { this.listeners.push(handler); },
    click() { for (const l of this.listeners) l(); },
  };
  return {
    button,
    textContent: "",
    _html: "",
    set innerHTML(html) {
      this._html = html;
      const label = /<button[^>]*class="about-copy"[^>]*>([^<]*)<\/button>/.exec(html);
      button.textContent = label ? label[1] : "";
    },
    get innerHTML() { return this._html; },
    querySelector(selector) { return selector === ".about-copy" && this._html.includes("about-copy") ? button : null; },
  };
}

function record(overrides = {}) {
  return {
    app: "Pellam", version: "0.8.0", suiteVersion: "0.8.0", release: "0.8.0-r19", build: "412",
    commit: "0123abcd", commitDate: "2026-05-01T10:00:00Z", modified: false, gitState: "clean, from git",
    built: "2026-05-02T08:30:00Z", target: "x86_64-unknown-linux-gnu", profile: "release",
    framework: "2.50.6 (GTK 3.24.38)", ...overrides,
  };
}

// The definition list rows of the markup, label to value.
function rowsOf(html) {
  const rows = {};
  for (const [, label, value] of html.matchAll(/<dt>(.*?)<\/dt><dd>(.*?)<\/dd>/g)) rows[label] = value;
  return rows;
}

describe("lines", () => {
  const cases = [
    { name: "a release build", a: record(), expected: [
      "Pellam 0.8.0", "EvrinOffice 0.8.0 (0.8.0-r19)", "Build 412, commit 0123abcd",
      "Built 2026-05-02T08:30:00Z for x86_64-unknown-linux-gnu (release)",
      "WebKitGTK 2.50.6 (GTK 3.24.38)", UA] },
    { name: "development build, nothing counted, local changes",
      a: record({ release: "", build: "", modified: true, profile: "debug" }),
      expected: ["Pellam 0.8.0", "EvrinOffice 0.8.0, development build",
        "Build not recorded, commit 0123abcd with uncommitted changes",
        "Built 2026-05-02T08:30:00Z for x86_64-unknown-linux-gnu (debug)",
        "WebKitGTK 2.50.6 (GTK 3.24.38)", UA] },
    { name: "git failed wins over commit and modified",
      a: record({ gitState: "git failed: not a git repository", modified: true }),
      line: 2, value: "Build 412, commit unknown (git failed: not a git repository)" },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const lines = load().lines(c.a);
      if (c.expected) assert.deepEqual(lines, c.expected);
      else assert.equal(lines[c.line], c.value);
    });
  }
});

test("updateWording", () => {
  const about = load();
  const cases = [
    ["latest", undefined, "You have the latest version"],
    ["unreachable", undefined, "Could not reach the update server"],
    ["managed", "Updated by your package manager", "Updated by your package manager"],
    ["unsupported", undefined, "This build cannot update itself"],
    ["available", "0.9.0", "Version 0.9.0 is available"],
    ["other", "x", ""],
  ];
  for (const [kind, detail, expected] of cases) assert.equal(about.updateWording(kind, detail), expected, kind);
});

describe("fill", () => {
  test("in a browser it says where the details are", async () => {
    const host = fakeHost();
    await load().fill(host);
    assert.equal(host.textContent, "Build details are available in the desktop app.");
    await load().fill(null); // a missing host is no error
  });

  test("a refused call says why", async () => {
    const host = fakeHost();
    await load({ invoke: () => Promise.reject("no such command") }).fill(host);
    assert.equal(host.textContent, "The build details could not be read: no such command");
  });

  test("the section's rows", async () => {
    const cases = [
      { name: "release", a: record(), check: (rows, html) => {
        assert.match(html, /<p class="about-app">Pellam 0.8.0<\/p>/);
        assert.equal(rows.Suite, "EvrinOffice 0.8.0");
        assert.equal(rows.Release, "0.8.0-r19");
        assert.equal(rows.Build, "412");
        assert.equal(rows.Commit, "0123abcd");
        assert.equal(rows.Platform, "x86_64-unknown-linux-gnu");
        assert.equal(rows.WebKitGTK, "2.50.6 (GTK 3.24.38)");
        assert.equal(rows.Engine, "AppleWebKit 605.1.15");
        assert.ok(rows.Committed && rows.Committed !== "2026-05-01T10:00:00Z");
        assert.match(html, /<details class="about-build"><summary>Build details<\/summary>/);
        assert.match(html, /<button type="button" class="about-copy">Copy details<\/button>/);
      } },
      { name: "development, uncounted, modified, debug",
        a: record({ release: "", build: "", modified: true, profile: "debug", commitDate: "" }),
        check: (rows) => {
          assert.equal(rows.Release, "Development build");
          assert.equal(rows.Build, "not recorded");
          assert.equal(rows.Commit, "0123abcd (with uncommitted changes)");
          assert.equal(rows.Platform, "x86_64-unknown-linux-gnu, debug build");
          assert.equal("Committed" in rows, false); // empty rows are left out
        } },
      { name: "git failed, odd date", a: record({ gitState: "git failed: <none>", commitDate: "yesterday" }),
        check: (rows) => {
          assert.equal(rows.Commit, "unknown (git failed: &lt;none&gt;)"); // escaped
          assert.equal(rows.Committed, "yesterday");
        } },
    ];
    for (const c of cases) {
      const host = fakeHost();
      await load({ invoke: async (name) => { assert.equal(name, "about_info"); return c.a; } }).fill(host);
      c.check(rowsOf(host.innerHTML), host.innerHTML);
    }
  });

  test("copy puts the lines on the clipboard and the label comes back", async (t) => {
    mockTimers(t, ["setTimeout"]);
    const written = [];
    let refuse = false;
    const clipboard = { writeText: async (value) => { if (refuse) throw new Error("denied"); written.push(value); } };
    const about = load({ invoke: async () => record(), clipboard });
    const host = fakeHost();
    await about.fill(host);
    const settle = () => new Promise((done) => setImmediate(done));

    host.button.click();
    await settle();
    assert.equal(written[0], about.lines(record()).join("\n"));
    assert.equal(host.button.textContent, "Copied");
    t.mock.timers.tick(1999);
    assert.equal(host.button.textContent, "Copied");
    t.mock.timers.tick(1);
    assert.equal(host.button.textContent, "Copy details");

    refuse = true;
    host.button.click();
    await settle();
    assert.equal(host.button.textContent, "Could not reach the clipboard");
    t.mock.timers.tick(2000);
    assert.equal(host.button.textContent, "Copy details");
  });

  test("only the latest fill of a host writes it", async () => {
    let answer;
    const answers = [new Promise((done) => { answer = done; }), Promise.resolve(record({ version: "2" }))];
    const about = load({ invoke: () => answers.shift() });
    const host = fakeHost();
    const first = about.fill(host);
    await about.fill(host);
    answer(record({ version: "1" }));
    await first;
    assert.match(host.innerHTML, /Pellam 2</);
  });
});
