import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { crypto } from "../../support/runtime.js";
import { createSignInActions, signInStart, OPENER_FAILED } from "../../../views/app/sign-in.js";
import { signInCard } from "../../../views/app/page-view.js";

const SCRIPT = fileURLToPath(new URL("../../../shell/account.js", import.meta.url));
const factory = vm.runInThisContext(`(function (window, module) {\n${readFileSync(SCRIPT, "utf8")}\n})`, {
  filename: SCRIPT,
});

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

// The real sign-in helper over a host whose browser answers when the test says so.
function helperOver(overrides = {}) {
  const calls = [];
  const browser = deferred();
  const handlers = {
    get_setting: () => null,
    set_setting: () => null,
    begin_sign_in: () => 5123,
    open_in_browser: () => null,
    await_sign_in: () => browser.promise,
    cancel_sign_in: () => null,
    account_exchange: () => null,
    account_whoami: () => ({ status: 200, body: { username: "ada", name: "Ada" } }),
    ...overrides,
  };
  const win = { crypto, btoa, TextEncoder, navigator: { platform: "Linux" } };
  win.__DESKTOP__ = {
    core: {
      invoke: (name, args) => {
        calls.push({ name, args });
        return new Promise((resolve) => resolve(handlers[name](args)));
      },
    },
  };
  factory(win, undefined);
  const opened = () => calls.find((call) => call.name === "open_in_browser")?.args.url;
  return { Account: win.Account, calls, names: () => calls.map((call) => call.name), browser, opened };
}

// A controller with the parts the sign-in actions use; `page()` is the card as drawn last.
function controller(helper, { clipboard = async () => {} } = {}) {
  const drawn = [];
  const focused = [];
  const copied = [];
  const c = {
    view: { signIn: signInStart() },
    store: { state: { needsSignIn: true } },
    draw: { page: () => drawn.push(signInCard({ isDesktop: true, progress: c.view.signIn })) },
    afterPaint: (work) => work(),
    root: { querySelector: (css) => ({ focus: () => focused.push(css) }) },
    win: {
      AbortController,
      navigator: { clipboard: { writeText: async (text) => { copied.push(text); await clipboard(text); } } },
    },
    platform: {
      isDesktop: true,
      signIn: async (options) => {
        await helper.Account.signIn("pellam", "Pellam", options);
        c.store.state.needsSignIn = false;
      },
      // The host command the card calls itself, logged with the helper's.
      desktop: {
        invoke: (name, args) => {
          helper.calls.push({ name, args });
          return Promise.resolve(null);
        },
      },
    },
  };
  const handlers = createSignInActions(c, () => {});
  return { c, handlers, drawn, focused, copied, page: () => drawn[drawn.length - 1] };
}

// The helper's steps pass through the host stand-in's promises and the digest of the proof key.
const until = async (check) => {
  const deadline = Date.now() + 5000;
  while (!check() && Date.now() < deadline) await new Promise((done) => setTimeout(done, 2));
  assert.ok(check(), "the condition never came");
};

describe("the desktop sign-in card's actions", () => {
  it("shows each step of a sign-in and leaves the card once it is done", async () => {
    const helper = helperOver();
    const { c, handlers, page, focused } = controller(helper);
    const running = handlers["sign-in"]();
    assert.match(page(), /data-signin="opening"[\s\S]*Opening your browser…/);
    assert.deepEqual(focused, ['.signin-card [data-action="cancel-sign-in"]']);
    await until(() => c.view.signIn.step === "waiting");
    assert.match(page(), /Waiting for your browser\.\.\./);
    assert.equal(c.view.signIn.address, helper.opened(), "the copy fallback holds the address the browser was given");
    helper.browser.resolve({ code: "c", state: new URL(helper.opened()).searchParams.get("state"), error: null });
    await running;
    assert.ok(helper.names().includes("account_exchange"));
    assert.equal(c.view.signIn.step, "");
    assert.equal(c.store.state.needsSignIn, false);
  });

  it("Cancel returns the card to its start, tells the host, and a code that comes back later is never exchanged",
    async () => {
      const helper = helperOver();
      const { c, handlers, page, focused } = controller(helper);
      const running = handlers["sign-in"]();
      await until(() => c.view.signIn.step === "waiting");
      await handlers["cancel-sign-in"]();
      assert.match(page(), /data-signin="start"[\s\S]*data-action="sign-in"/);
      assert.doesNotMatch(page(), /role="alert"/);
      assert.equal(focused.at(-1), '.signin-card [data-action="sign-in"]');
      assert.ok(helper.names().includes("cancel_sign_in"));
      helper.browser.resolve({ code: "late", state: new URL(helper.opened()).searchParams.get("state"), error: null });
      await running;
      assert.ok(!helper.names().includes("account_exchange"), helper.names().join(", "));
      assert.equal(c.view.signIn.step, "");
      assert.equal(c.view.signIn.failure, null, "a given-up attempt reports nothing");
      assert.equal(c.store.state.needsSignIn, true);
    });

  it("a new attempt after a Cancel is not ended by the old one's failure", async () => {
    const waits = [deferred(), deferred()];
    let wait = 0;
    const helper = helperOver({ await_sign_in: () => waits[wait++].promise });
    const { c, handlers } = controller(helper);
    const first = handlers["sign-in"]();
    await until(() => c.view.signIn.step === "waiting");
    handlers["cancel-sign-in"]();
    const second = handlers["sign-in"]();
    await until(() => c.view.signIn.step === "waiting" && wait === 2);
    waits[0].reject("Sign-in timed out. Nothing was changed.");
    await first;
    assert.equal(c.view.signIn.step, "waiting", "the second attempt still waits");
    assert.equal(c.view.signIn.failure, null);
    waits[1].reject("Sign-in timed out. Nothing was changed.");
    await second;
    assert.deepEqual(c.view.signIn.failure, { text: "The sign-in was not completed.", detail: "" });
  });

  it("an opener that fails is said on the card, with a way to try again", async () => {
    const helper = helperOver({
      open_in_browser: () => {
        throw "Could not open the browser: Failed to execute child process “xdg-open”";
      },
    });
    const { handlers, page, focused } = controller(helper);
    await handlers["sign-in"]();
    assert.match(page(), new RegExp(`role="alert">${OPENER_FAILED.replace(/[.,]/g, "\\$&")}<`));
    assert.match(page(), /signin-detail">Could not open the browser: Failed to execute child process “xdg-open”</);
    assert.match(page(), /data-action="sign-in"/);
    assert.equal(focused.at(-1), '.signin-card [data-action="sign-in"]');
  });

  it("a failure after the sign-in itself goes to the page's own failure line, not the card", async () => {
    const helper = helperOver();
    const { c, handlers } = controller(helper);
    c.platform.signIn = async (options) => {
      await helper.Account.signIn("pellam", "Pellam", options);
      c.store.state.needsSignIn = false;
      throw new Error("Could not reach EvrinPellam.");
    };
    const running = handlers["sign-in"]();
    await until(() => c.view.signIn.step === "waiting");
    helper.browser.resolve({ code: "c", state: new URL(helper.opened()).searchParams.get("state"), error: null });
    await assert.rejects(running, /Could not reach EvrinPellam/);
    assert.equal(c.view.signIn.failure, null);
  });

  it("copies the opened address, and shows it to copy by hand when the clipboard refuses", async () => {
    for (const [clipboard, expected] of [[async () => {}, /Link copied/], [async () => { throw new Error("no"); }, /signin-address/]]) {
      const helper = helperOver();
      const { c, handlers, page, copied } = controller(helper, { clipboard });
      handlers["sign-in"]();
      await until(() => c.view.signIn.step === "waiting");
      await handlers["copy-sign-in-link"]();
      assert.deepEqual(copied, [helper.opened()]);
      assert.match(page(), expected);
    }
  });

  it("a second press while an attempt runs starts nothing", async () => {
    const helper = helperOver();
    const { c, handlers } = controller(helper);
    handlers["sign-in"]();
    await until(() => c.view.signIn.step === "waiting");
    await handlers["sign-in"]();
    assert.equal(helper.names().filter((name) => name === "begin_sign_in").length, 1);
  });
});
