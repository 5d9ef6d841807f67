import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  createBrowserPlatform,
  browserCacheBackend,
  registerOfflinePage,
  readSession,
  signOutForm,
  safeStorage,
  CACHE_KEY,
  MAX_CHARS,
} from "../../platform/browser.js";
import { createDataCache } from "../../data/cache.js";
import { createSettings, DEFAULTS } from "../../data/settings.js";
import { createTransport } from "../../data/transport.js";
import { memoryStorage } from "../support/storage.js";

function fullStorage(initial = {}) {
  const storage = memoryStorage(initial);
  storage.setItem = () => {
    throw new Error("QuotaExceededError");
  };
  return storage;
}

// A window whose storages throw as soon as they are touched, as in a
// browser with site data blocked.
function blockedWindow() {
  const win = {};
  for (const name of ["localStorage", "sessionStorage"]) {
    Object.defineProperty(win, name, {
      get() {
        throw new Error("SecurityError: The operation is insecure.");
      },
    });
  }
  return win;
}

describe("safe storage", () => {
  test("blocked storage reads as empty and ignores writes", () => {
    const platform = createBrowserPlatform(blockedWindow());
    for (const storage of [platform.storage, platform.sessionStorage]) {
      assert.equal(storage.getItem("k"), null);
      storage.setItem("k", "v");
      storage.removeItem("k");
      assert.deepEqual(storage.keys(), []);
    }
  });

  test("the storage is looked up at each call", () => {
    let current = null;
    const storage = safeStorage(() => current);
    assert.equal(storage.getItem("k"), null);
    current = memoryStorage({ k: "v" });
    assert.equal(storage.getItem("k"), "v");
  });

  test("settings, kept copy and platform all work with blocked storage", async () => {
    const win = blockedWindow();
    const platform = createBrowserPlatform(win);
    const settings = createSettings({ storage: platform.storage });
    assert.deepEqual(await settings.load(), DEFAULTS);
    await settings.set("theme", "dark");
    assert.equal(settings.get("theme"), "dark");
    const cache = createDataCache({ backend: platform.cacheBackend, now: () => 0 });
    assert.deepEqual(await cache.load(), { status: "none", reason: "empty" });
    assert.equal(await cache.save({ accountId: "a", boards: [], categories: [], itemsByBoard: new Map() }), false);
    await cache.clear();
  });
});

describe("browser cache backend", () => {
  const read = (accountId, size = 10) => ({
    accountId,
    boards: [{ boardId: "b1", title: "x".repeat(size) }],
    categories: [],
    itemsByBoard: new Map([["b1", []]]),
  });

  test("keeps the copy under its key only once the account is known", async () => {
    const localStorage = memoryStorage();
    const backend = browserCacheBackend({ localStorage });
    assert.equal(backend.needsAccount, true);
    assert.equal(backend.maxChars, MAX_CHARS);
    const cache = createDataCache({ backend, now: () => 0 });
    assert.equal(await cache.save(read("")), false);
    assert.equal(localStorage.map.has(CACHE_KEY), false);
    assert.equal(await cache.save(read("acc-1")), true);
    assert.equal(JSON.parse(localStorage.map.get(CACHE_KEY)).accountId, "acc-1");
  });

  test("a copy over 1,500,000 characters is not kept and the old one is deleted", async () => {
    const localStorage = memoryStorage();
    const cache = createDataCache({ backend: browserCacheBackend({ localStorage }), now: () => 0 });
    await cache.save(read("acc-1"));
    assert.equal(await cache.save(read("acc-1", MAX_CHARS)), false);
    assert.equal(localStorage.map.has(CACHE_KEY), false);
  });

  test("a full storage fails the save, and the cache deletes what it had", async () => {
    const localStorage = fullStorage({ [CACHE_KEY]: "old" });
    const cache = createDataCache({ backend: browserCacheBackend({ localStorage }), now: () => 0 });
    assert.equal(await cache.save(read("acc-1")), false);
    assert.equal(localStorage.map.has(CACHE_KEY), false);
  });
});

describe("registerOfflinePage", () => {
  test("false without a service worker container", async () => {
    assert.equal(await registerOfflinePage({ navigator: {} }), false);
    assert.equal(await registerOfflinePage({}), false);
  });

  test("registers sw.js beside the page for the whole page folder, from any address, and names every loaded file to the active worker", async () => {
    const registered = [];
    const posted = [];
    const win = {
      location: { href: "https://suite.example/pellam/board/b1" },
      performance: {
        getEntriesByType: (type) =>
          type === "resource"
            ? [{ name: "https://suite.example/pellam/main.js" }, { name: "https://suite.example/pellam/app.css" }]
            : [],
      },
      navigator: {
        serviceWorker: {
          register: async (script, options) => registered.push([script, options]),
          ready: Promise.resolve({ active: { postMessage: (message) => posted.push(message) } }),
        },
      },
    };
    assert.equal(await registerOfflinePage(win), true);
    // Opened at a board's address, the worker is still the one of the page folder.
    assert.deepEqual(registered, [["/pellam/sw.js", { scope: "/pellam/" }]]);
    assert.deepEqual(posted, [
      {
        type: "keep",
        urls: [
          "https://suite.example/pellam/board/b1",
          "https://suite.example/pellam/main.js",
          "https://suite.example/pellam/app.css",
        ],
      },
    ]);
  });

  test("a failed registration rejects, for the caller to ignore", async () => {
    const win = { location: { href: "/" }, navigator: { serviceWorker: { register: async () => Promise.reject(new Error("insecure")) } } };
    await assert.rejects(registerOfflinePage(win));
  });
});

describe("readSession", () => {
  const jsonAnswer = (status, body) => async () => ({ status, text: async () => JSON.stringify(body) });

  test("the session answer through the transport", async () => {
    const seen = [];
    const fetchImpl = async (url) => {
      seen.push(url);
      return { status: 200, text: async () => '{"signedIn":true,"account":{"accountId":"a1"}}' };
    };
    assert.deepEqual(await readSession(createTransport({ fetchImpl })), { signedIn: true, account: { accountId: "a1" } });
    assert.deepEqual(seen, ["/api/pellam/session/"]);
  });

  for (const [name, fetchImpl] of [
    ["an error status", jsonAnswer(500, { detail: "boom" })],
    ["a signed-out status", jsonAnswer(401, {})],
    ["a network failure", async () => Promise.reject(new TypeError("Failed to fetch"))],
  ]) {
    test(`${name} resolves to null`, async () => {
      assert.equal(await readSession(createTransport({ fetchImpl })), null);
    });
  }

  test("a time limit above 0 is the read's own; otherwise none is given", async () => {
    const asked = [];
    const transport = { request: async (path, options) => (asked.push([path, options]), { signedIn: false }) };
    await readSession(transport, 1500);
    await readSession(transport);
    assert.deepEqual(asked, [
      ["pellam/session/", { timeoutMs: 1500 }],
      ["pellam/session/", {}],
    ]);
  });
});

// Just enough of a document to build and submit a form.
function fakeDocument(cookie) {
  const submitted = [];
  const element = (tag) => ({
    tag,
    children: [],
    appendChild(child) {
      this.children.push(child);
    },
    submit() {
      submitted.push(this);
    },
  });
  const body = element("body");
  return { cookie, body, submitted, createElement: element };
}

describe("signOutForm", () => {
  const session = {
    signOutUrl: "/account/sign-out/",
    signOutCsrfCookie: "evrin_csrf",
    accountUrl: "/account/me/",
  };

  test("posts a form with the decoded token and next", () => {
    const document = fakeDocument("csrftoken=other; evrin_csrf=a%2Bb%3D; sessionid=s");
    const went = [];
    signOutForm({ document, location: { assign: (url) => went.push(url) } }, session);
    assert.deepEqual(went, []);
    const [form] = document.submitted;
    assert.equal(document.body.children[0], form);
    assert.equal(form.method, "post");
    assert.equal(form.action, "/account/sign-out/");
    assert.deepEqual(
      form.children.map(({ type, name, value }) => ({ type, name, value })),
      [
        { type: "hidden", name: "csrfmiddlewaretoken", value: "a+b=" },
        { type: "hidden", name: "next", value: "/pellam/" },
      ],
    );
  });

  const goesToAccount = [
    ["the named cookie is missing", session, "csrftoken=abc", "/account/me/"],
    ["no sign-out address", { accountUrl: "/account/me/" }, "csrftoken=abc", "/account/me/"],
    ["no session answer at all", null, "csrftoken=abc", "/account/"],
  ];
  for (const [name, answer, cookie, expected] of goesToAccount) {
    test(`${name}: goes to the account address`, () => {
      const document = fakeDocument(cookie);
      const went = [];
      signOutForm({ document, location: { assign: (url) => went.push(url) } }, answer);
      assert.deepEqual(went, [expected]);
      assert.deepEqual(document.submitted, []);
    });
  }

  test("defaults to the csrftoken cookie", () => {
    const document = fakeDocument("csrftoken=xyz");
    signOutForm({ document, location: { assign() {} } }, { signOutUrl: "/out/" });
    assert.equal(document.submitted[0].children[0].value, "xyz");
  });
});

describe("browser platform", () => {
  test("has the browser's members", async () => {
    const listeners = [];
    const localStorage = memoryStorage({ "evrinpellam.theme": '"dark"' });
    const fetched = [];
    const win = {
      history: { length: 1 },
      location: { href: "/pellam/" },
      document: { cookie: "csrftoken=t", hidden: false },
      localStorage,
      sessionStorage: memoryStorage(),
      matchMedia: (query) => ({ media: query, matches: false }),
      addEventListener: (type, fn) => listeners.push([type, fn]),
      removeEventListener() {},
      fetch(...args) {
        assert.equal(this, win, "fetch keeps its window");
        fetched.push(args[0]);
        return Promise.resolve({ status: 204 });
      },
    };
    const platform = createBrowserPlatform(win);
    assert.equal(platform.name, "browser");
    assert.equal(platform.isDesktop, false);
    assert.equal(platform.desktop, null);
    assert.equal(platform.base, "/pellam/");
    assert.equal(platform.history, win.history);
    assert.equal(platform.location, win.location);
    assert.equal(platform.docking, null);
    assert.equal(platform.cookie(), "csrftoken=t");
    assert.equal(platform.storage.getItem("evrinpellam.theme"), '"dark"');
    assert.equal(platform.matchNarrow().media, "(max-width: 640px)");
    assert.equal(typeof platform.registerWorker, "function");
    const handler = () => {};
    platform.listen(handler);
    assert.deepEqual(listeners, [["popstate", handler]]);
    await platform.fetchImpl("/api/x/");
    assert.deepEqual(fetched, ["/api/x/"]);
    assert.equal(platform.cacheBackend.needsAccount, true);
  });

  test("no matchMedia gives no narrow query", () => {
    assert.equal(createBrowserPlatform({ addEventListener() {} }).matchNarrow(), null);
  });
});
