import { test } from "node:test";
import assert from "node:assert/strict";
import {
  HOME, boardRoute, parseRoute, formatRoute, sameRoute, createRouter,
} from "../../data/router.js";

const board = (boardId, options) => boardRoute(boardId, options);

test("boardRoute checks its options", () => {
  assert.deepEqual(boardRoute("b", { tab: "calendar", layout: "grid", category: "", taskId: "" }),
    { level: "board", boardId: "b", tab: "work", layout: null, category: null, taskId: null });
  assert.deepEqual(boardRoute("b"), boardRoute("b", {}));
});

test("parseRoute", () => {
  const cases = [
    ["/pellam/b/abc/team", "?layout=list&category=c1", "/pellam/", board("abc", { tab: "team", layout: "list", category: "c1" })],
    ["/pellam/b/abc/calendar", "", "/pellam/", board("abc")],
    ["/pellam/b/abc/t/i9", "layout=columns", "/pellam/", board("abc", { taskId: "i9", layout: "columns" })],
    ["/pellam/b/abc/t/", "", "/pellam/", board("abc", { tab: "t" })],
    ["/pellam/b/", "", "/pellam/", HOME],
    ["/pellam/", "", "/pellam/", HOME],
    ["", "", "/pellam/", HOME],
    ["/pellam/settings/", "", "/pellam/", { level: "settings" }],
    ["/pellam/b/abc/work", "?layout=grid", "/pellam/", board("abc")],
    ["/pellam/b/a%2Fb%20c/work", "", "/pellam/", board("a/b c")],
    ["/pellam/b/%E0%A4%A/work", "", "/pellam/", HOME],
    ["/b/x/reports", "", "", board("x", { tab: "reports" })],
    ["/settings", "", "", { level: "settings" }],
    ["/elsewhere/b/x/team", "", "/pellam/", HOME],
  ];
  for (const [path, search, base, expected] of cases) {
    assert.deepEqual(parseRoute(path, search, base), expected, `${base} ${path}${search}`);
  }
});

test("formatRoute and round trips", () => {
  const cases = [
    [HOME, "/pellam/", "/pellam/"],
    [null, "/pellam/", "/pellam/"],
    [{ level: "settings" }, "/pellam/", "/pellam/settings"],
    [board("abc", { tab: "team", taskId: "i9" }), "/pellam/", "/pellam/b/abc/t/i9"],
    [board("abc", { tab: "reports", category: "c 1", layout: "list" }), "/pellam/", "/pellam/b/abc/reports?layout=list&category=c%201"],
    [board("a/b"), "", "/b/a%2Fb/work"],
    [HOME, "", "/"],
    [{ level: "settings" }, "", "/settings"],
  ];
  for (const [route, base, address] of cases) {
    assert.equal(formatRoute(route, base), address);
    const url = new URL(address, "http://x");
    const back = parseRoute(url.pathname, url.search, base);
    assert.equal(formatRoute(back, base), address, `round trip of ${address}`);
  }
  assert.ok(sameRoute(board("b", { tab: "team", taskId: "t" }), board("b", { taskId: "t" })));
  assert.ok(!sameRoute(board("b"), board("b", { layout: "list" })));
});

test("memory router: push, replace, back", () => {
  const router = createRouter({ base: "" });
  const seen = [];
  router.subscribe((route) => seen.push(formatRoute(route, "")));
  assert.deepEqual(router.current(), HOME);
  assert.equal(router.canGoBack(), false);

  router.push(HOME);
  assert.deepEqual(seen, []);
  router.push(board("b1"));
  router.push(board("b1"));
  router.push(board("b1", { taskId: "t" }));
  assert.deepEqual(seen, ["/b/b1/work", "/b/b1/t/t"]);

  router.back();
  assert.equal(formatRoute(router.current(), ""), "/b/b1/work");
  router.push({ level: "settings" });
  router.back();
  router.back();
  assert.deepEqual(router.current(), HOME);
  assert.equal(router.canGoBack(), false);

  router.replace(HOME);
  assert.equal(seen.at(-1), "/", "replace tells the listeners even when unchanged");
  const count = seen.length;
  router.back(board("b2"));
  assert.equal(seen.length, count + 1);
  assert.equal(formatRoute(router.current(), ""), "/b/b2/work");
  assert.equal(router.canGoBack(), false);
});

test("back on the first entry falls back to Home", () => {
  const router = createRouter({ base: "" });
  router.replace(board("b1"));
  router.back();
  assert.deepEqual(router.current(), HOME);
  assert.equal(router.canGoBack(), false);
});

// A small stand-in for the browser's history: entries, an index and popstate on back/forward.
function fakeBrowser(start) {
  const entries = [{ url: start, state: null }];
  let at = 0;
  let handler = null;
  const location = {};
  const sync = () => {
    const url = new URL(entries[at].url, "http://host");
    location.pathname = url.pathname;
    location.search = url.search;
  };
  sync();
  const history = {
    pushState(state, _title, url) { entries.splice(at + 1); entries.push({ url, state }); at += 1; sync(); },
    replaceState(state, _title, url) { entries[at] = { url, state }; sync(); },
    back() { this.go(-1); },
    forward() { this.go(1); },
    go(delta) {
      const next = at + delta;
      if (next < 0 || next >= entries.length) return;
      at = next;
      sync();
      if (handler) handler();
    },
  };
  const listen = (fn) => { handler = fn; return () => { handler = null; }; };
  return { history, location, listen, entries, navigate(url) { history.pushState(null, "", url); handler(); } };
}

test("browser router follows Back and Forward", () => {
  const browser = fakeBrowser("/pellam/b/b1/team");
  const router = createRouter({ history: browser.history, location: browser.location, listen: browser.listen });
  assert.deepEqual(router.current(), board("b1", { tab: "team" }));
  const seen = [];
  router.subscribe((route) => seen.push(formatRoute(route)));

  router.push(board("b1", { taskId: "t1" }));
  router.push({ level: "settings" });
  assert.deepEqual(browser.entries.map((entry) => entry.url),
    ["/pellam/b/b1/team", "/pellam/b/b1/t/t1", "/pellam/settings"]);
  assert.deepEqual(browser.entries.at(-1).state, { i: 2 });

  router.back();
  assert.equal(formatRoute(router.current()), "/pellam/b/b1/t/t1");
  assert.equal(router.canGoBack(), true);
  browser.history.back();
  assert.equal(formatRoute(router.current()), "/pellam/b/b1/team");
  assert.equal(router.canGoBack(), false);
  browser.history.forward();
  assert.equal(formatRoute(router.current()), "/pellam/b/b1/t/t1");
  browser.history.forward();
  assert.equal(formatRoute(router.current()), "/pellam/settings");
  assert.deepEqual(seen, ["/pellam/b/b1/t/t1", "/pellam/settings", "/pellam/b/b1/t/t1",
    "/pellam/b/b1/team", "/pellam/b/b1/t/t1", "/pellam/settings"]);

  // An address nowhere next to the current entry cuts the forward entries and is added.
  browser.history.back();
  browser.history.back();
  assert.equal(formatRoute(router.current()), "/pellam/b/b1/team");
  browser.navigate("/pellam/b/b9/work");
  assert.equal(formatRoute(router.current()), "/pellam/b/b9/work");
  router.back();
  assert.equal(formatRoute(router.current()), "/pellam/b/b1/team");
  assert.equal(router.canGoBack(), false);
});

test("browser router replace rewrites the current history entry", () => {
  const browser = fakeBrowser("/pellam/");
  const router = createRouter({ history: browser.history, location: browser.location, listen: browser.listen });
  router.replace(board("b1", { layout: "list" }));
  assert.deepEqual(browser.entries, [{ url: "/pellam/b/b1/work?layout=list", state: { i: 0 } }]);
});
