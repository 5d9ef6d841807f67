import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import vm from "node:vm";
import { createHash } from "node:crypto";
import { crypto } from "../support/runtime.js";

const PAGE = fileURLToPath(new URL("../../", import.meta.url));
const SCRIPT = join(PAGE, "shell/account.js");
const DEFAULT_SITE = "https://office.evrin.example";

// The page loads the helper as a classic script; compile it the same way, with
// a window of our own making, and give back what it published.
const factory = vm.runInThisContext(`(function (window, module) {\n${readFileSync(SCRIPT, "utf8")}\n})`, {
  filename: SCRIPT,
});

function fakeWindow({ bridge, navigator = { platform: "Linux x86_64" } } = {}) {
  const win = { crypto, btoa, TextEncoder, navigator };
  if (bridge) win.__DESKTOP__ = { core: { invoke: bridge.invoke } };
  return win;
}

function load(options) {
  const win = fakeWindow(options);
  factory(win, undefined);
  return win.Account;
}

// A host stand-in: each command answers through its handler, which may throw
// to refuse; a missing handler refuses like an unknown command. The settings
// file is a map that get_setting and set_setting read and write.
function fakeHost(handlers = {}, settings = {}) {
  const calls = [];
  const stored = new Map(Object.entries(settings));
  const builtIn = {
    get_setting: ({ key }) => (stored.has(key) ? stored.get(key) : null),
    set_setting: ({ key, value }) => {
      if (value === null) stored.delete(key);
      else stored.set(key, value);
      return null;
    },
    cancel_sign_in: () => null,
  };
  return {
    calls,
    stored,
    names: () => calls.map((c) => c.name),
    invoke(name, args) {
      calls.push({ name, args });
      const handler = name in handlers ? handlers[name] : builtIn[name];
      if (!handler) return Promise.reject(`No such command ${name}`);
      return new Promise((resolve) => resolve(handler(args, calls)));
    },
  };
}

const refuse = (text) => () => {
  throw text;
};

// The consent address of the latest attempt.
function consentOf(calls) {
  const open = calls.findLast((c) => c.name === "open_in_browser");
  return open ? open.args.url : null;
}

function stateOf(calls) {
  return new URL(consentOf(calls)).searchParams.get("state");
}

function base64Url(buffer) {
  return buffer.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// A sign-in host whose browser comes back with the given callback, made from
// the state the page put in the consent address.
function signInHost(callbackFor, extra = {}, settings = {}) {
  return fakeHost(
    {
      begin_sign_in: () => 5123,
      open_in_browser: () => null,
      await_sign_in: (_args, calls) => callbackFor(stateOf(calls)),
      account_exchange: () => null,
      account_whoami: () => ({ status: 200, body: { username: "ada@example.org", name: "Ada" } }),
      ...extra,
    },
    settings,
  );
}

describe("signIn", () => {
  test("runs the browser sign-in with a fresh proof key and stores who signed in", async () => {
    const host = signInHost((state) => ({ code: "the-code", state, error: null }));
    const Account = load({ bridge: host });
    const steps = [];
    const result = await Account.signIn("pellam", "Pellam", { onStep: (text) => steps.push(text) });

    assert.deepEqual({ ...result }, { username: "ada@example.org", name: "Ada" });
    assert.deepEqual(steps, ["Waiting for your browser...", "Finishing..."]);
    assert.deepEqual(host.names(), [
      "get_setting",
      "begin_sign_in",
      "open_in_browser",
      "await_sign_in",
      "account_exchange",
      "account_whoami",
      "set_setting",
    ]);

    const consent = consentOf(host.calls);
    const url = new URL(consent);
    assert.equal(`${url.origin}${url.pathname}`, `${DEFAULT_SITE}/account/authorize/`);
    assert.deepEqual([...url.searchParams.keys()], ["redirect", "device", "app", "challenge", "state"]);
    assert.ok(consent.includes("redirect=http%3A%2F%2F127.0.0.1%3A5123%2Fcallback&device=Pellam%20on%20Linux&app=pellam&"));

    const exchange = host.calls.find((c) => c.name === "account_exchange").args;
    assert.equal(exchange.code, "the-code");
    assert.match(exchange.verifier, /^[A-Za-z0-9_-]{43}$/);
    assert.match(url.searchParams.get("state"), /^[A-Za-z0-9_-]{22}$/);
    const expected = base64Url(createHash("sha256").update(exchange.verifier, "utf8").digest());
    assert.equal(url.searchParams.get("challenge"), expected);

    const memory = host.stored.get("accountState");
    assert.equal(memory.username, "ada@example.org");
    assert.equal(memory.name, "Ada");
    assert.equal(typeof memory.at, "number");
  });

  test("every attempt makes a new verifier and state", async () => {
    const host = signInHost((state) => ({ code: "c", state, error: null }));
    const Account = load({ bridge: host });
    await Account.signIn("pellam", "Pellam");
    await Account.signIn("pellam", "Pellam");
    const exchanges = host.calls.filter((c) => c.name === "account_exchange").map((c) => c.args.verifier);
    const states = host.calls
      .filter((c) => c.name === "open_in_browser")
      .map((c) => new URL(c.args.url).searchParams.get("state"));
    assert.notEqual(exchanges[0], exchanges[1]);
    assert.notEqual(states[0], states[1]);
  });

  const refusedCallbacks = [
    ["an error, even with a code", (state) => ({ code: "c", state, error: "access_denied" }), "access_denied"],
    ["no state", () => ({ code: "c", state: null, error: null }), "That sign-in did not match the one this app started."],
    ["another state", () => ({ code: "c", state: "someone-else", error: null }), "That sign-in did not match the one this app started."],
    ["no code", (state) => ({ code: null, state, error: null }), "The browser came back without a code."],
    // A forged error must not put its text in front of the person.
    ["an error and another state", () => ({ code: null, state: "WRONG", error: "Your account is locked. Call 0800 123" }), "That sign-in did not match the one this app started."],
    ["an error and no state", () => ({ code: null, state: null, error: "Your account is locked. Call 0800 123" }), "That sign-in did not match the one this app started."],
    ["an empty code", (state) => ({ code: "", state, error: null }), "The browser came back without a code."],
  ];
  for (const [name, callbackFor, message] of refusedCallbacks) {
    test(`a callback with ${name} is refused and nothing is exchanged`, async () => {
      const host = signInHost(callbackFor);
      const Account = load({ bridge: host });
      await assert.rejects(Account.signIn("pellam", "Pellam"), { message });
      assert.ok(!host.names().includes("account_exchange"));
    });
  }

  test("the wait is told the state that the consent address carries", async () => {
    const host = signInHost((state) => ({ code: "c", state, error: null }));
    await load({ bridge: host }).signIn("pellam", "Pellam");
    const wait = host.calls.find((c) => c.name === "await_sign_in");
    assert.deepEqual(Object.keys(wait.args), ["state"]);
    assert.match(wait.args.state, /^[A-Za-z0-9_-]{22}$/);
    assert.equal(wait.args.state, stateOf(host.calls));
  });

  test("a failed wait cancels the listener, even when cancelling fails too", async () => {
    for (const cancel of [() => null, refuse("the lock")]) {
      const host = signInHost(refuse("Sign-in timed out. Nothing was changed."), { cancel_sign_in: cancel });
      const Account = load({ bridge: host });
      await assert.rejects(Account.signIn("pellam", "Pellam"), { message: "The sign-in was not completed." });
      assert.ok(host.names().includes("cancel_sign_in"));
    }
  });

  test("the host's refusal to begin or to open the browser is passed on", async () => {
    const begin = signInHost(() => null, { begin_sign_in: refuse("Could not listen: Address in use") });
    await assert.rejects(load({ bridge: begin }).signIn("pellam", "Pellam"), {
      message: "Could not listen: Address in use",
    });
    const open = signInHost(() => null, { open_in_browser: refuse("Only a secure web address can be opened") });
    await assert.rejects(load({ bridge: open }).signIn("pellam", "Pellam"), {
      message: "Only a secure web address can be opened",
    });
    assert.ok(!open.names().includes("await_sign_in"));
  });

  const exchangeErrors = [
    ["a text", "That code has expired.", "That code has expired."],
    ["an empty text", "", ""],
    ["an error object", new Error("Could not reach office.evrin.example."), "Could not reach office.evrin.example."],
    ["something else", { status: 400 }, "The site would not issue a token."],
  ];
  for (const [name, thrown, message] of exchangeErrors) {
    test(`an exchange refused with ${name} rejects with ${JSON.stringify(message)}`, async () => {
      const host = signInHost((state) => ({ code: "c", state, error: null }), { account_exchange: refuse(thrown) });
      await assert.rejects(load({ bridge: host }).signIn("pellam", "Pellam"), { message });
    });
  }

  test("the consent address uses the configured site with a single slash", async () => {
    const host = signInHost((state) => ({ code: "c", state, error: null }), {}, {
      accountSite: "http://localhost:8000//",
    });
    await load({ bridge: host }).signIn("pellam", "Pellam");
    assert.ok(consentOf(host.calls).startsWith("http://localhost:8000/account/authorize/?redirect="));
  });

  test("the device name comes from the platform, or says a computer", async () => {
    const cases = [
      [{ userAgentData: { platform: "Linux" }, platform: "Win32" }, "Pellam on Linux"],
      [{ userAgentData: { platform: "" }, platform: "Linux armv7l" }, "Pellam on Linux"],
      [{ platform: "" }, "Pellam on a computer"],
      [{}, "Pellam on a computer"],
    ];
    for (const [navigator, device] of cases) {
      const host = signInHost((state) => ({ code: "c", state, error: null }));
      await load({ bridge: host, navigator }).signIn("pellam", "Pellam");
      assert.equal(new URL(consentOf(host.calls)).searchParams.get("device"), device);
    }
  });
});

describe("site", () => {
  const cases = [
    ["https://accounts.example///", "https://accounts.example"],
    ["  https://accounts.example", "  https://accounts.example"],
    ["   ", DEFAULT_SITE],
    ["", DEFAULT_SITE],
    [42, DEFAULT_SITE],
    [null, DEFAULT_SITE],
  ];
  for (const [configured, expected] of cases) {
    test(`accountSite ${JSON.stringify(configured)} gives ${expected}`, async () => {
      const host = fakeHost({}, configured === null ? {} : { accountSite: configured });
      assert.equal(await load({ bridge: host }).site(), expected);
    });
  }
  test("a failed read gives the default site", async () => {
    const host = fakeHost({ get_setting: refuse("That setting is not available to the window.") });
    assert.equal(await load({ bridge: host }).site(), DEFAULT_SITE);
  });
});

describe("who am I", () => {
  test("displayName shows a name, never a whole address", () => {
    const Account = load();
    const cases = [
      [null, ""],
      [undefined, ""],
      [{}, ""],
      [{ name: "  Ada Lovelace  ", username: "ada@example.org" }, "Ada Lovelace"],
      [{ name: "   ", username: " ada@example.org " }, "ada"],
      [{ name: "", username: "ada" }, "ada"],
      [{ username: "@example.org" }, ""],
      [{ name: 7, username: "x@y" }, "x"],
    ];
    for (const [account, expected] of cases) assert.equal(Account.displayName(account), expected, JSON.stringify(account));
  });

  const whoAmICases = [
    ["a name", { account_whoami: () => ({ status: 200, body: { name: "Ada" } }) }, {}, "Ada"],
    ["a blank account", { account_whoami: () => ({ status: 200, body: {} }) }, {}, null],
    ["an address only", { account_whoami: () => ({ status: 200, body: { username: "bo@x.org" } }) }, {}, "bo"],
    ["nobody signed in", { account_whoami: () => ({ status: 0, body: null }) }, { accountState: { name: "Old" } }, null],
    ["offline, remembered", { account_whoami: refuse("Could not reach office.evrin.example.") }, { accountState: { name: "Ada" } }, "Ada"],
    ["offline, the older key", { account_whoami: refuse("offline") }, { accountState: "x", accountCache: { name: "Cy" } }, "Cy"],
    ["offline, nothing remembered", { account_whoami: refuse("offline") }, {}, null],
    ["a server error", { account_whoami: () => ({ status: 500, body: null }) }, { accountState: { name: "Ada" } }, "Ada"],
    [
      "a memory that cannot be written",
      { account_whoami: () => ({ status: 200, body: { name: "New" } }), set_setting: refuse("Disk full") },
      { accountState: { name: "Old" } },
      "Old",
    ],
  ];
  for (const [name, handlers, settings, expected] of whoAmICases) {
    test(`whoAmI with ${name} gives ${JSON.stringify(expected)}`, async () => {
      const Account = load({ bridge: fakeHost(handlers, settings) });
      assert.equal(await Account.whoAmI(), expected);
    });
  }

  test("a 401 ends the session until a later success or a sign-out clears it", async () => {
    let answer = () => ({ status: 401, body: null });
    const host = fakeHost({ account_whoami: () => answer(), account_sign_out: () => null });
    const Account = load({ bridge: host });
    assert.equal(Account.sessionEnded(), null);

    assert.equal(await Account.refresh(), null);
    const ended = Account.sessionEnded();
    assert.equal(ended.reason, "The site no longer recognises this device.");
    assert.equal(typeof ended.at, "number");
    assert.equal(Account.sessionEnded(), ended); // read, not consumed

    answer = refuse("offline");
    await Account.refresh();
    assert.equal(Account.sessionEnded(), ended);
    answer = () => ({ status: 503, body: null });
    await Account.refresh();
    assert.equal(Account.sessionEnded(), ended);

    answer = () => ({ status: 200, body: { name: "Ada" } });
    assert.equal(await Account.whoAmI(), "Ada");
    assert.equal(Account.sessionEnded(), null);

    answer = () => ({ status: 401, body: null });
    await Account.refresh();
    assert.notEqual(Account.sessionEnded(), null);
    await Account.signOut();
    assert.equal(Account.sessionEnded(), null);
  });

  test("signOut never rejects", async () => {
    const Account = load({ bridge: fakeHost({ account_sign_out: refuse("Disk full") }) });
    await Account.signOut();
  });
});

describe("destinations", () => {
  const cases = [
    ["status 0", () => ({ status: 0, body: null }), [], false],
    ["status 404", () => ({ status: 404, body: null }), [], true],
    ["status 500", () => ({ status: 500, body: { destinations: [{ id: "x" }] } }), [], false],
    ["offline", refuse("Could not reach office.evrin.example."), [], false],
    ["no list", () => ({ status: 200, body: { destinations: "x" } }), [], false],
    ["a list", () => ({ status: 200, body: { destinations: [{ id: "d1" }] } }), [{ id: "d1" }], false],
  ];
  for (const [name, handler, expected, gone] of cases) {
    test(`${name} gives ${JSON.stringify(expected)}`, async () => {
      const Account = load({ bridge: fakeHost({ account_destinations: handler }) });
      assert.deepEqual(await Account.destinations(), expected);
      if (gone) assert.equal(Account.streamingUnavailable().reason, "This site does not serve streaming.");
      else assert.equal(Account.streamingUnavailable(), null);
    });
  }

  test("a later success clears the streaming reason, a server error does not", async () => {
    let answer = () => ({ status: 404, body: null });
    const Account = load({ bridge: fakeHost({ account_destinations: () => answer() }) });
    await Account.destinations();
    const gone = Account.streamingUnavailable();
    answer = () => ({ status: 500, body: null });
    await Account.destinations();
    assert.equal(Account.streamingUnavailable(), gone);
    answer = () => ({ status: 200, body: { destinations: [] } });
    await Account.destinations();
    assert.equal(Account.streamingUnavailable(), null);
  });
});

describe("without the desktop bridge", () => {
  test("commands reject, and the rest falls back quietly", async () => {
    const Account = load();
    await assert.rejects(Account.signIn("pellam", "Pellam"), { message: "this needs the desktop app" });
    assert.equal(await Account.site(), DEFAULT_SITE);
    assert.equal(await Account.refresh(), null);
    assert.equal(await Account.whoAmI(), null);
    assert.deepEqual(await Account.destinations(), []);
    await Account.signOut();
  });
});

test("under a module system the helper is the module's exports", () => {
  const win = fakeWindow();
  const module = { exports: {} };
  factory(win, module);
  assert.equal(typeof module.exports.signIn, "function");
  assert.equal(win.Account, undefined);
});

// Comments may explain the rule; code may not break it.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/<!--[\s\S]*?-->/g, "").replace(/(^|[^:])\/\/.*$/gm, "$1");
}

function pageFiles(dir) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "tests" && name !== "node_modules") found.push(...pageFiles(path));
    } else if (/\.(js|mjs|html)$/.test(name)) {
      found.push(path);
    }
  }
  return found;
}

test("no page script names the device credential or builds an authorisation header", () => {
  // Header names are case-insensitive, so "authorization" would be the same header.
  const forbidden = /accountToken|Authorization|Bearer/i;
  const offenders = pageFiles(PAGE).filter((path) => forbidden.test(withoutComments(readFileSync(path, "utf8"))));
  assert.deepEqual(offenders, []);
});
