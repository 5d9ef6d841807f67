// The real window, driven through WebKitWebDriver: the bridge, the page's policy and the
// refusal of outside addresses.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DesktopSession, PAGE_ORIGIN, waitFor } from "./support/desktop-session.js";
import { startAndStop } from "../support/hooks.js";

let session;

startAndStop(async () => {
  session = await DesktopSession.start();
  await session.pageShown();
}, async () => {
  await session?.close();
});

// Calls __DESKTOP__ in the page and reports how the promise settled.
const settle = (expression) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve().then(() => ${expression}).then(
       (value) => done({ settled: "resolved", value }),
       (error) => done({ settled: "rejected", type: typeof error, reason: String(error) }));`,
  );

test("the page is served from the host's own origin with the bridge in place", async () => {
  assert.equal(await session.url(), `${PAGE_ORIGIN}/index.html`);
  const shape = await session.execute(
    `return {
       invoke: typeof window.__DESKTOP__?.core?.invoke,
       innerSize: typeof window.__DESKTOP__?.window?.innerSize,
       onResized: typeof window.__DESKTOP__?.window?.onResized,
       title: document.title,
     };`,
  );
  assert.deepEqual(shape, {
    invoke: "function",
    innerSize: "function",
    onResized: "function",
    title: "EvrinPellam",
  });
});

test("a command's answer comes back through core.invoke", async () => {
  // No settings file in the test's own configuration folder: nobody is signed in.
  assert.deepEqual(await settle(`__DESKTOP__.core.invoke("account_signed_in", {})`), {
    settled: "resolved",
    value: false,
  });
});

test("refused calls reject with a plain text", async () => {
  const cases = [
    { call: `__DESKTOP__.core.invoke("package_managed", {})`, contains: "package_managed" },
    { call: `__DESKTOP__.core.invoke("Account_Signed_In", {})`, contains: "Account_Signed_In" },
    // Refused before the command runs: the text names the missing member.
    { call: `__DESKTOP__.core.invoke("pellam_cache_write", { tag: null })`, contains: "text" },
    { call: `__DESKTOP__.window.setBackgroundColor([0, 0, 0, 0])`, contains: "setBackgroundColor" },
  ];
  for (const { call, contains } of cases) {
    const outcome = await settle(call);
    assert.equal(outcome.settled, "rejected", call);
    assert.equal(outcome.type, "string", call);
    assert.ok(outcome.reason.includes(contains), `${call}: ${outcome.reason}`);
  }
});

test("a call nested past the bridge's limit is refused and the window goes on answering", async () => {
  // Posted as text, the way the injected bridge posts: the page's JSON writer has a depth
  // limit of its own, and a script in the page need not go through it.
  const reply = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const deep = "[".repeat(100000) + "]".repeat(100000);
     window.webkit.messageHandlers.evrinpellam
       .postMessage('{"name":"set_setting","args":{"key":"ui.deep","value":' + deep + "}}")
       .then((text) => JSON.parse(text))
       // A result with an "error" member would be taken for the driver's own failure.
       .then(({ ok, error }) => done({ ok, refusal: error }), (error) => done({ failed: String(error) }));`,
  );
  assert.deepEqual(reply, { ok: false, refusal: "The call is nested too deeply to be read." });
  // Within what a call may carry, but far deeper than any preference: refused, nothing kept.
  const deepValue = `JSON.parse("[".repeat(40) + "]".repeat(40))`;
  assert.deepEqual(await settle(`__DESKTOP__.core.invoke("set_setting", { key: "ui.deep", value: ${deepValue} })`), {
    settled: "rejected",
    type: "string",
    reason: "That setting is nested too deeply to keep. Nothing was changed.",
  });
  assert.deepEqual(await settle(`__DESKTOP__.core.invoke("get_setting", { key: "ui.deep" })`), {
    settled: "resolved",
    value: null,
  });
});

test("window queries answer in physical pixels", async () => {
  const outcome = await settle(
    `Promise.all([__DESKTOP__.window.innerSize(), __DESKTOP__.window.scaleFactor(),
                  __DESKTOP__.window.isMaximized(), __DESKTOP__.window.currentMonitor()])`,
  );
  assert.equal(outcome.settled, "resolved", outcome.reason);
  const [inner, scale, maximized, monitor] = outcome.value;
  assert.equal(scale, 1);
  assert.equal(maximized, false);
  // 1440 x 900 fits the 1920 x 1080 test screen: the window keeps its configured size.
  assert.deepEqual(inner, { width: 1440, height: 900 });
  assert.deepEqual(monitor.size, { width: 1920, height: 1080 });
});

test("a window narrowed to 640 px or less takes the narrow layout where it stands, and widened the wide one", async () => {
  const outcome = await settle(`(async () => {
    const w = __DESKTOP__.window;
    const mode = () => document.getElementById("app").getAttribute("data-mode");
    // Waits (ten seconds at most) for the layout the width calls for, and answers the one drawn.
    const modeAfter = async (width, wanted) => {
      const resized = new Promise((done) => w.onResized(done));
      await w.setSize({ width, height: 700 });
      await resized;
      for (let i = 0; i < 500 && (window.innerWidth !== width || mode() !== wanted); i++) {
        await new Promise((done) => setTimeout(done, 20));
      }
      return mode();
    };
    await w.setPosition({ x: 100, y: 60 });
    const before = await w.outerPosition();
    const narrow = await modeAfter(600, "docked");
    const position = await w.outerPosition();
    const size = await w.innerSize();
    const wide = await modeAfter(1440, "wide");
    // Back to the configured size, which the tests after this one start from.
    await w.setSize({ width: 1440, height: 900 });
    return { narrow, wide, width: size.width, moved: position.x !== before.x || position.y !== before.y };
  })()`);
  assert.equal(outcome.settled, "resolved", outcome.reason);
  assert.deepEqual(outcome.value, { narrow: "docked", wide: "wide", width: 600, moved: false });
});

test("window changes take effect and resizes are reported to subscribers", async () => {
  const outcome = await settle(`(async () => {
    const w = __DESKTOP__.window;
    const seen = [];
    const stop = await w.onResized((event) => seen.push(event.payload));
    const resized = new Promise((done) => w.onResized(done));
    await w.setMinSize({ width: 430, height: 640 });
    await w.setSize({ width: 1000, height: 700 });
    const event = await resized;
    await w.setPosition({ x: 120, y: 80 });
    // The move reaches the X server before the question does.
    let position = await w.outerPosition();
    for (let i = 0; i < 50 && (position.x !== 120 || position.y !== 80); i++) {
      await new Promise((done) => setTimeout(done, 50));
      position = await w.outerPosition();
    }
    stop();
    const countBefore = seen.length;
    await w.setSize({ width: 1440, height: 900 });
    await new Promise((done) => w.onResized(done));
    return { event: event.event, payload: event.payload, position, size: await w.innerSize(),
             stopped: seen.length === countBefore };
  })()`);
  assert.equal(outcome.settled, "resolved", outcome.reason);
  assert.deepEqual(outcome.value, {
    event: "resized",
    payload: { width: 1000, height: 700 },
    position: { x: 120, y: 80 },
    size: { width: 1440, height: 900 },
    stopped: true,
  });
});

test("bad arguments to a window operation are refused", async () => {
  for (const call of [
    `__DESKTOP__.window.setSize("big")`,
    `__DESKTOP__.window.setPosition({ x: 1 })`,
    `__DESKTOP__.window.startResizeDragging("Up")`,
    // Beyond what the display can take: refused rather than cut down to another size.
    `__DESKTOP__.window.setSize({ width: 1e12, height: 700 })`,
    `__DESKTOP__.window.setMinSize({ width: 430, height: -1 })`,
    `__DESKTOP__.window.setPosition({ x: 0, y: 4294967296 })`,
  ]) {
    const outcome = await settle(call);
    assert.equal(outcome.settled, "rejected", call);
    assert.equal(outcome.type, "string", call);
  }
  // Nothing was changed by any of them.
  const size = await settle(`__DESKTOP__.window.innerSize()`);
  assert.deepEqual(size, { settled: "resolved", value: { width: 1440, height: 900 } });
});

test("the bridge is there for the first script; a module loads under the policy and an inline script does not run", async () => {
  await session.navigate(`${PAGE_ORIGIN}/_testing/policy.html`);
  const marks = await waitFor(
    async () => {
      const value = await session.execute(
        `return document.readyState === "complete"
           ? { module: document.documentElement.dataset.module ?? null,
               inline: document.documentElement.dataset.inline ?? null,
               bridgeAtStart: document.documentElement.dataset.bridgeAtStart ?? null }
           : undefined;`,
      );
      return value && value.module ? value : undefined;
    },
    { what: "the module script" },
  );
  // The page's first script already found the bridge.
  assert.deepEqual(marks, { module: "loaded", inline: null, bridgeAtStart: "function" });

  // Inline script added later is held to the same policy.
  const added = await session.execute(
    `const script = document.createElement("script");
     script.textContent = "document.documentElement.dataset.inline = 'late';";
     document.body.append(script);
     return document.documentElement.dataset.inline ?? null;`,
  );
  assert.equal(added, null);
  await session.navigate(`${PAGE_ORIGIN}/index.html`);
});

test("navigation to an outside address is refused, not loaded", async () => {
  await session.execute(`window.__stillHere = "yes";`);
  // Loopback and a port nothing listens on: even a mistaken load would contact nothing else.
  await session.execute(`location.href = "http://127.0.0.1:9/elsewhere";`);
  await session.execute(`window.open("http://127.0.0.1:9/popup", "_blank");`);
  const links = await session.execute(
    `const a = document.createElement("a");
     a.href = "http://127.0.0.1:9/link";
     document.body.append(a);
     a.click();
     return true;`,
  );
  assert.equal(links, true);
  // Give a wrongly allowed navigation time to replace the document, then look.
  await new Promise((done) => setTimeout(done, 1500));
  assert.equal(await session.url(), `${PAGE_ORIGIN}/index.html`);
  assert.equal(await session.execute(`return window.__stillHere ?? null;`), "yes");
  const handles = await session.command("GET", "/window/handles");
  assert.equal(handles.length, 1);
});
