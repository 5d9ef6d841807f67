import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";
import {
  createDocking, createDesktopPlatform, desktopCacheBackend, hasSignIn, nameAccount,
} from "../../platform/desktop.js";
import { createDataCache } from "../../data/cache.js";

const FRAME = 2; // physical pixels the frame adds on each side

// A window with a scale factor, a physical content size, a frame and a
// monitor, that records every change asked of it.
function fakeWindow({ scale = 1, inner = { width: 1200, height: 800 }, position = { x: 100, y: 50 }, maximized = false, monitor, lagging = false } = {}) {
  const state = { scale, inner: { ...inner }, position: { ...position }, maximized };
  const calls = [];
  const win = {
    calls,
    state,
    scaleFactor: async () => state.scale,
    innerSize: async () => ({ ...state.inner }),
    outerSize: async () => ({ width: state.inner.width + 2 * FRAME, height: state.inner.height + 2 * FRAME }),
    outerPosition: async () => ({ ...state.position }),
    isMaximized: async () => state.maximized,
    maximize: async () => {
      calls.push(["maximize"]);
      state.maximized = true;
    },
    unmaximize: async () => {
      calls.push(["unmaximize"]);
      state.maximized = false;
    },
    setMinSize: async (size) => calls.push(["setMinSize", size]),
    // A lagging window applies a resize only when the window manager answers, later than the
    // next question about its size, as GTK does.
    setSize: async (size) => {
      calls.push(["setSize", size]);
      const applied = { width: size.width * state.scale, height: size.height * state.scale };
      if (lagging) state.pending = applied;
      else state.inner = applied;
    },
    setPosition: async (point) => {
      calls.push(["setPosition", point]);
      state.position = { ...point };
    },
    currentMonitor: async () =>
      monitor === undefined
        ? {
            position: { x: 0, y: 0 },
            size: { width: 1920 * state.scale, height: 1080 * state.scale },
            workArea: { position: { x: 0, y: 32 * state.scale }, size: { width: 1920 * state.scale, height: 1048 * state.scale } },
            scaleFactor: state.scale,
          }
        : monitor,
  };
  return win;
}

const sizesOf = (calls) => calls.filter(([name]) => name === "setSize").map(([, size]) => size);

describe("docking height", () => {
  const cases = [
    ["500 high becomes 640", 1, 500, 640],
    ["700 high stays 700", 1, 700, 700],
    ["1200 high becomes 900", 1, 1200, 900],
    ["1400 physical at scale 2 is 700 logical", 2, 1400, 700],
    ["2400 physical at scale 2 is 900 logical", 2, 2400, 900],
  ];
  for (const [name, scale, physicalHeight, expected] of cases) {
    test(name, async () => {
      const win = fakeWindow({ scale, inner: { width: 1000 * scale, height: physicalHeight } });
      await createDocking({ window: win }).enter();
      assert.deepEqual(sizesOf(win.calls), [{ width: 460, height: expected }]);
    });
  }
});

test("enter sets the docked minimum, then sits flush with the work area's right edge and top", async () => {
  const win = fakeWindow({ scale: 2, inner: { width: 2400, height: 1600 } });
  await createDocking({ window: win }).enter();
  assert.deepEqual(win.calls, [
    ["setMinSize", { width: 430, height: 560 }],
    ["setSize", { width: 460, height: 800 }],
    ["setPosition", { x: 3840 - (920 + 2 * FRAME), y: 64 }],
  ]);
});

test("a resize that lands late still leaves the panel flush with the right edge", async () => {
  const win = fakeWindow({ scale: 2, inner: { width: 2400, height: 1600 }, lagging: true });
  await createDocking({ window: win }).enter();
  const [, point] = win.calls.find(([name]) => name === "setPosition");
  assert.deepEqual(point, { x: 3840 - (920 + 2 * FRAME), y: 64 });
  assert.deepEqual(win.state.inner, { width: 2400, height: 1600 }, "the fake answered with the old size");
});

test("a maximised window is unmaximised to dock and maximised again to leave, without the old size", async () => {
  const win = fakeWindow({ maximized: true, inner: { width: 1920, height: 1040 } });
  const docking = createDocking({ window: win });
  await docking.enter();
  assert.deepEqual(win.calls.slice(0, 2), [["unmaximize"], ["setMinSize", { width: 430, height: 560 }]]);
  win.calls.length = 0;
  await docking.leave();
  assert.deepEqual(win.calls, [["setMinSize", { width: 430, height: 640 }], ["maximize"]]);
});

test("leave restores the remembered physical size and position, and keeps them", async () => {
  const win = fakeWindow({ scale: 2, inner: { width: 2000, height: 1200 }, position: { x: 300, y: 200 } });
  const docking = createDocking({ window: win });
  await docking.enter();
  win.calls.length = 0;
  await docking.leave();
  assert.deepEqual(win.calls, [
    ["setMinSize", { width: 430, height: 640 }],
    ["setSize", { width: 1000, height: 600 }],
    ["setPosition", { x: 300, y: 200 }],
  ]);
  assert.deepEqual(win.state.inner, { width: 2000, height: 1200 });
  assert.deepEqual(docking.full, { size: { width: 2000, height: 1200 }, position: { x: 300, y: 200 }, maximized: false });
});

test("docking asks only for window operations that the host's injected bridge defines", async () => {
  const script = readFileSync(new URL("../../../host/src/window/bridge_script.cpp", import.meta.url), "utf8");
  const defined = new Set([...script.match(/const names = \[([^\]]*)\]/)[1].matchAll(/"(\w+)"/g)].map((m) => m[1]));
  assert.ok(defined.has("setSize"), "the bridge's list of operations was found");
  const asked = new Set();
  const watched = (win) => new Proxy(win, {
    get(target, name) {
      if (typeof target[name] === "function") asked.add(name);
      return target[name];
    },
  });
  for (const maximized of [false, true]) {
    const docking = createDocking({ window: watched(fakeWindow({ maximized })) });
    await docking.enter();
    await docking.leave();
  }
  assert.deepEqual([...asked].filter((name) => !defined.has(name)), []);
});

test("docking a docked window again keeps the full window's size for leave", async () => {
  const win = fakeWindow({ inner: { width: 1400, height: 1000 }, position: { x: 40, y: 30 } });
  const docking = createDocking({ window: win });
  await docking.enter();
  await docking.enter();
  win.calls.length = 0;
  await docking.leave();
  assert.deepEqual(win.calls.slice(1), [["setSize", { width: 1400, height: 1000 }], ["setPosition", { x: 40, y: 30 }]]);
  // Once left, a new dock remembers the window as it is then.
  win.state.inner = { width: 1000, height: 700 };
  await docking.enter();
  assert.deepEqual(docking.full.size, { width: 1000, height: 700 });
});

test("with no monitor the window is resized but not moved", async () => {
  const win = fakeWindow({ monitor: null, inner: { width: 1200, height: 500 } });
  await createDocking({ window: win }).enter();
  assert.deepEqual(win.calls.map(([name]) => name), ["setMinSize", "setSize"]);
});

test("leave with nothing remembered only sets the minimum size", async () => {
  const win = fakeWindow();
  await createDocking({ window: win }).leave();
  assert.deepEqual(win.calls, [["setMinSize", { width: 430, height: 640 }]]);
});

test("a failing step rejects enter", async () => {
  const win = fakeWindow();
  win.setSize = async () => Promise.reject("Not allowed");
  await assert.rejects(createDocking({ window: win }).enter());
});

describe("desktop cache backend", () => {
  function hostCommands({ tags = ["a".repeat(64)], failTag = false, stored = null } = {}) {
    const calls = [];
    let tagIndex = 0;
    let file = stored;
    const invoke = async (name, args) => {
      calls.push([name, args]);
      switch (name) {
        case "pellam_cache_tag":
          if (failTag) throw "The settings folder could not be found";
          return tags[tagIndex++] ?? null;
        case "pellam_cache_read":
          return file;
        case "pellam_cache_write":
          if (args.tag !== tags[tagIndex - 1] || args.tag === null) throw "The sign-in changed while this was read";
          file = args.text;
          return null;
        case "pellam_cache_clear":
          file = null;
          return null;
        default:
          throw `No command ${name}`;
      }
    };
    return { calls, invoke, get file() { return file; } };
  }

  test("write presents the tag taken by the last begin", async () => {
    const host = hostCommands({ tags: ["t1", "t2"] });
    const backend = desktopCacheBackend(host.invoke);
    await backend.begin();
    await backend.begin();
    await backend.write("{}");
    assert.deepEqual(host.calls.at(-1), ["pellam_cache_write", { text: "{}", tag: "t2" }]);
    assert.equal(backend.maxChars, undefined);
    assert.equal(backend.needsAccount, undefined);
  });

  test("a write before any begin presents no tag", async () => {
    const host = hostCommands();
    await assert.rejects(desktopCacheBackend(host.invoke).write("{}"));
    assert.deepEqual(host.calls, [["pellam_cache_write", { text: "{}", tag: null }]]);
  });

  test("a failed tag keeps the old one, and the cache sees the refused write as a failed save", async () => {
    const host = hostCommands({ failTag: true });
    const cache = createDataCache({ backend: desktopCacheBackend(host.invoke), now: () => 0 });
    await cache.begin();
    assert.equal(await cache.save({ accountId: "a", boards: [], categories: [], itemsByBoard: new Map() }), false);
    assert.deepEqual(host.calls.map(([name]) => name), ["pellam_cache_tag", "pellam_cache_write", "pellam_cache_clear"]);
  });

  test("read and clear pass to the host", async () => {
    const host = hostCommands({ stored: "text" });
    const backend = desktopCacheBackend(host.invoke);
    assert.equal(await backend.read(), "text");
    await backend.clear();
    assert.equal(host.file, null);
  });
});

function fakeEventTarget() {
  const listeners = new Map();
  return {
    addEventListener(type, fn) {
      listeners.set(type, [...(listeners.get(type) || []), fn]);
    },
    removeEventListener(type, fn) {
      listeners.set(type, (listeners.get(type) || []).filter((f) => f !== fn));
    },
    dispatch(type) {
      for (const fn of listeners.get(type) || []) fn({ type });
    },
    dispatchClick(event) {
      for (const fn of listeners.get("click") || []) fn(event);
    },
  };
}

describe("desktop platform", () => {
  function desktopWindow() {
    const document = { ...fakeEventTarget(), hidden: false };
    const win = fakeEventTarget();
    const invoked = [];
    win.document = document;
    win.__DESKTOP__ = {
      core: { invoke: async (name, args) => (invoked.push([name, args]), name === "get_setting" ? "dark" : null) },
      window: fakeWindow(),
    };
    win.sessionStorage = new Map();
    win.sessionStorage.getItem = (k) => win.sessionStorage.get(k) ?? null;
    win.sessionStorage.setItem = (k, v) => win.sessionStorage.set(k, v);
    win.sessionStorage.removeItem = (k) => win.sessionStorage.delete(k);
    return { win, document, invoked };
  }

  test("has the desktop's members", async () => {
    const { win, invoked } = desktopWindow();
    const platform = createDesktopPlatform(win);
    assert.equal(platform.name, "desktop");
    assert.equal(platform.isDesktop, true);
    assert.equal(platform.base, "");
    assert.equal(platform.history, null);
    assert.equal(platform.location, null);
    assert.equal(platform.storage, null);
    assert.equal(platform.fetchImpl, null);
    assert.equal(platform.cookie(), "");
    // No media queries in this stand-in window; the real one answers the page-width rule.
    assert.equal(platform.matchNarrow(), null);
    const asked = [];
    const withMedia = createDesktopPlatform({ ...win, matchMedia: (query) => { asked.push(query); return { matches: true }; } });
    assert.deepEqual(withMedia.matchNarrow(), { matches: true });
    assert.deepEqual(asked, ["(max-width: 640px)"]);
    assert.equal(platform.registerWorker, undefined);
    assert.equal(await platform.desktop.invoke("get_setting", { key: "ui.theme" }), "dark");
    assert.deepEqual(invoked, [["get_setting", { key: "ui.theme" }]]);
    platform.sessionStorage.setItem("draft", "x");
    assert.equal(win.sessionStorage.get("draft"), "x");
    await platform.docking.enter();
    assert.equal(win.__DESKTOP__.window.state.inner.width, 460);
  });

  test("a refusal of the bridge rejects with its text", async () => {
    const { win } = desktopWindow();
    win.__DESKTOP__.core.invoke = () => Promise.reject("Sign in with EvrinOffice first");
    await assert.rejects(createDesktopPlatform(win).desktop.invoke("pellam_cache_tag"), (e) => e === "Sign in with EvrinOffice first");
  });

  test("onVisible fires only when the document becomes visible; onOnline follows the window", () => {
    const { win, document } = desktopWindow();
    const platform = createDesktopPlatform(win);
    const heard = [];
    platform.onVisible(() => heard.push("visible"));
    const stop = platform.onOnline(() => heard.push("online"));
    document.hidden = true;
    document.dispatch("visibilitychange");
    assert.equal(platform.isHidden(), true);
    document.hidden = false;
    document.dispatch("visibilitychange");
    win.dispatch("online");
    stop();
    win.dispatch("online");
    assert.deepEqual(heard, ["visible", "online"]);
  });

  test("a window without session storage has none", () => {
    const { win } = desktopWindow();
    delete win.sessionStorage;
    assert.equal(createDesktopPlatform(win).sessionStorage, null);
  });
});

describe("the desktop's account at start-up", () => {
  test("a stored token is asked of the host; a host that cannot say means signed out", async () => {
    const cases = [
      [() => Promise.resolve(true), true],
      [() => Promise.resolve(false), false],
      [() => Promise.reject(new Error("no host")), false],
    ];
    for (const [invoke, expected] of cases) assert.equal(await hasSignIn(invoke), expected);
  });

  // The parts nameAccount touches: a store that records data events, a transport answering the
  // session read, and a kept copy of `keptId` whose drop is recorded.
  function parts({ sessionId, keptId }) {
    const log = [];
    const store = { state: { account: null }, set: (topic, change) => { log.push(["set", topic]); Object.assign(store.state, change); } };
    const transport = { request: async () => ({ signedIn: true, account: { accountId: sessionId, name: "From session" } }) };
    const cache = { accountId: () => keptId, forget: async () => log.push(["forget"]) };
    const sync = { reset: () => log.push(["reset"]), load: async () => log.push(["load"]) };
    return { log, store, transport, cache, sync };
  }

  test("names the account when the account site answers, and drops another account's copy", async () => {
    const rows = [
      // [whoAmI's name, the session's account, the kept copy's account, name shown, dropped]
      ["Ada Lovelace", "1", "1", "Ada Lovelace", false],
      ["Ada Lovelace", "2", "1", "Ada Lovelace", true],
      [null, "1", "", "From session", false],
    ];
    for (const [name, sessionId, keptId, shown, dropped] of rows) {
      const p = parts({ sessionId, keptId });
      const win = { Account: { whoAmI: async () => name } };
      await nameAccount(win, p);
      assert.equal(p.store.state.account.name, shown);
      assert.equal(p.store.state.account.signedIn, Boolean(name));
      assert.equal(p.log.some(([what]) => what === "forget"), dropped, `${sessionId} over ${keptId}`);
      assert.equal(p.log.some(([what]) => what === "load"), dropped, "dropped data is read again");
    }
  });

  test("an account site that never answers holds nothing up and changes nothing", async () => {
    const p = parts({ sessionId: "1", keptId: "1" });
    const win = { Account: { whoAmI: () => new Promise(() => {}) } };
    const naming = nameAccount(win, p);
    const settled = await Promise.race([naming.then(() => "named"), Promise.resolve("waiting")]);
    assert.equal(settled, "waiting");
    assert.deepEqual(p.log, []);
    assert.equal(await nameAccount({}, p), undefined, "no account helper: nothing to do");
  });
});

// The host's injected bridge, run as the window runs it, over a message channel that answers
// nothing: what the host emits reaches the page's link handler through the desktop adapter.
function injectedBridge(postMessage = () => new Promise(() => {})) {
  const source = readFileSync(new URL("../../../host/src/window/bridge_script.cpp", import.meta.url), "utf8");
  const script = source.match(/R"JS\(([\s\S]*?)\)JS"/)[1];
  const win = { webkit: { messageHandlers: { evrinpellam: { postMessage } } }, setTimeout };
  win.window = win;
  vm.runInNewContext(script, win);
  return win;
}

test("links the host hands over before the page listens wait in the bridge for the adapter's handler", async () => {
  const win = injectedBridge();
  const emit = (url) => win.__DESKTOP_EVENT__("openLink", { url });
  const heard = [];
  for (let i = 1; i <= 10; i += 1) emit(`evrinpellam://b/${i}`);
  win.__DESKTOP_EVENT__("resized", { width: 1, height: 1 });
  createDesktopPlatform(win).onLink((text) => heard.push(text));
  // The first eight, in the order they came; a flood of starts cannot grow the page's memory.
  assert.deepEqual(heard, [1, 2, 3, 4, 5, 6, 7, 8].map((i) => `evrinpellam://b/${i}`));
  emit("evrinpellam://b/later");
  win.__DESKTOP_EVENT__("openLink", null);
  assert.deepEqual(heard.slice(8), ["evrinpellam://b/later", undefined]);
  // Held links are given once: a second listener hears only what comes after it.
  const second = [];
  createDesktopPlatform(win).onLink((text) => second.push(text));
  emit("evrinpellam://b/both");
  assert.deepEqual([heard.at(-1), second], ["evrinpellam://b/both", ["evrinpellam://b/both"]]);
});

test("the adapter's link listener and suite site work without the newer bridge and account helper", async () => {
  const win = { __DESKTOP__: { core: { invoke: () => Promise.resolve(null) }, window: fakeWindow() } };
  const platform = createDesktopPlatform(win);
  assert.doesNotThrow(() => platform.onLink(() => {}));
  assert.equal(await platform.site(), "");
  win.Account = { site: () => Promise.resolve("https://office.evrin.example") };
  assert.equal(await platform.site(), "https://office.evrin.example");
});

// The host asks before the window closes (closeRequested) and closes on the page's answer
// (closeReady), whoever asked: the caption's button, the desktop's frame or its keys.
describe("closing the window through the injected bridge", () => {
  const settle = () => new Promise((done) => setImmediate(done));
  function closingWindow() {
    const sent = [];
    const win = injectedBridge((text) => {
      sent.push(JSON.parse(text).window);
      return Promise.resolve(JSON.stringify({ ok: true, value: null }));
    });
    win.addEventListener = () => {};
    win.removeEventListener = () => {};
    return { win, sent, platform: createDesktopPlatform(win) };
  }

  test("the page answers once what leaving sends has gone, and its own close button waits with it", async () => {
    const { win, sent, platform } = closingWindow();
    let delivered;
    const leaving = [];
    platform.onLeave(() => {
      leaving.push("flush");
      return new Promise((done) => { delivered = done; });
    });
    await settle();
    win.__DESKTOP_EVENT__("closeRequested", {});
    await settle();
    assert.deepEqual(leaving, ["flush"]);
    assert.deepEqual(sent, [], "the window stays while the delete is on its way");
    // A second press of the caption's button neither closes nor asks again.
    await Promise.race([win.__DESKTOP__.window.close(), settle()]);
    win.__DESKTOP_EVENT__("closeRequested", {});
    await settle();
    assert.deepEqual([sent, leaving], [[], ["flush"]]);
    delivered();
    await settle();
    assert.deepEqual(sent, ["closeReady"]);
  });

  test("with nothing to send, or a send that fails, the page answers at once", async (t) => {
    const cases = [
      ["nothing held", () => null],
      ["a failed send", () => Promise.reject(new Error("Could not reach the server."))],
      ["no listener at all", undefined],
    ];
    for (const [what, handler] of cases) {
      await t.test(what, async () => {
        const { win, sent, platform } = closingWindow();
        if (handler) platform.onLeave(handler);
        await settle();
        win.__DESKTOP_EVENT__("closeRequested", {});
        await settle();
        assert.deepEqual(sent, ["closeReady"]);
      });
    }
  });

  test("a listener that stopped is not asked", async () => {
    const { win, sent, platform } = closingWindow();
    let asked = 0;
    const stop = platform.onLeave(() => { asked += 1; return new Promise(() => {}); });
    stop();
    await settle();
    win.__DESKTOP_EVENT__("closeRequested", {});
    await settle();
    assert.deepEqual([asked, sent], [0, ["closeReady"]]);
  });
});
