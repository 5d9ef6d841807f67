import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { getEventListeners } from "node:events";
import {
  createTransport,
  errorSentence,
  isRouteMissing,
  isSignedOut,
  writeFailure,
  csrfFrom,
  archivedGuard,
  READ_TIMEOUT_MS,
  GUARD_MESSAGE,
  OFFLINE_MESSAGE,
  WRITE_OFFLINE_MESSAGE,
  UNCONFIRMED_MESSAGE,
  BY_STATUS,
} from "../../data/transport.js";

const GENERIC = "Something went wrong. Try again.";
const HTML_PAGE = "<!DOCTYPE html><html><body>Not Found</body></html>";

// A one-shot timer clock that only moves when told to.
function fakeClock() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  return {
    setTimeout(fn, ms) {
      const id = nextId++;
      pending.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout(id) {
      pending.delete(id);
    },
    async advance(ms) {
      now += ms;
      for (const [id, timer] of [...pending]) {
        if (timer.at <= now) {
          pending.delete(id);
          timer.fn();
        }
      }
      await flush();
    },
    get pending() {
      return pending.size;
    },
  };
}

const flush = () => new Promise((resolve) => setImmediate(resolve));

function jsonResponse(status, body) {
  const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
  return { status, ok: status >= 200 && status < 300, text: async () => text };
}

function recordingFetch(answer) {
  const calls = [];
  const fetchImpl = async (url, init) => {
    calls.push({ url, init });
    return typeof answer === "function" ? answer(url, init) : answer;
  };
  return { calls, fetchImpl };
}

function fakeDesktop(answer) {
  const calls = [];
  return {
    calls,
    invoke: async (name, args) => {
      calls.push({ name, args: structuredClone(args) });
      return typeof answer === "function" ? answer(args, calls.length) : answer;
    },
  };
}

describe("errorSentence", () => {
  const cases = [
    ["error detail sentence wins whatever the code", 400, { error: { code: "fieldConflict", detail: "Someone else changed the title." } }, "Someone else changed the title."],
    ["error detail as field lists", 400, { error: { code: "invalid", detail: { parentId: ["Choose a parent in this category."] } } }, "Choose a parent in this category."],
    ["empty error detail falls to the status", 409, { error: { code: "x", detail: "" } }, BY_STATUS[409]],
    ["plain detail", 403, { detail: "Only moderators may archive boards." }, "Only moderators may archive boards."],
    ["CSRF detail", 403, { detail: "CSRF Failed: CSRF token missing." }, "Your session has expired. Reload the page and try again."],
    ["csrf detail in lower case", 403, { detail: "csrf cookie not set" }, "Your session has expired. Reload the page and try again."],
    ["HTML detail gives the status sentence", 404, { detail: HTML_PAGE }, BY_STATUS[404]],
    ["HTML detail with leading space and head tag", 500, { detail: "\n  <HEAD><title>x</title>" }, GENERIC],
    ["HTML detail beside fields gives no field messages", 400, { detail: "<html>", title: ["Too long."] }, GENERIC],
    ["plain field errors joined", 400, { title: ["Too long.", "Not unique."], dueAt: ["Not a date."] }, "Too long. Not unique. Not a date."],
    ["field holding one text", 400, { name: "Required." }, "Required."],
    ["fields ignored when an error record is present", 400, { error: { code: "x" }, title: ["Too long."] }, GENERIC],
    ["nested objects give nothing", 400, { items: { 0: ["x"] } }, GENERIC],
    ["a JSON list", 400, ["Too long."], GENERIC],
    ["no body", 401, null, BY_STATUS[401]],
    ["a text body", 413, "Request Entity Too Large", BY_STATUS[413]],
    ["unknown status", 418, {}, GENERIC],
    ["503 with nothing readable", 503, { detail: "" }, GENERIC],
  ];
  for (const [name, status, data, expected] of cases) {
    test(name, () => assert.equal(errorSentence(status, data), expected));
  }
});

describe("isRouteMissing", () => {
  const cases = [
    ["404 without a body", { status: 404, data: null }, true],
    ["404 with a JSON list", { status: 404, data: [] }, true],
    ["404 wrapped HTML page", { status: 404, data: { detail: HTML_PAGE } }, true],
    ["404 JSON detail (a deleted record)", { status: 404, data: { detail: "Not found." } }, false],
    ["404 HTML detail plus another key", { status: 404, data: { detail: HTML_PAGE, code: 1 } }, false],
    ["500 without a body", { status: 500, data: null }, false],
    ["network failure", { offline: true, data: null }, false],
    ["nothing", null, false],
  ];
  for (const [name, error, expected] of cases) {
    test(name, () => assert.equal(isRouteMissing(error), expected));
  }
});

test("isSignedOut: 401 or the host's signed-out refusal, as an error or a text", () => {
  assert.equal(isSignedOut({ status: 401, message: "x" }), true);
  assert.equal(isSignedOut(new Error("Sign in with EvrinOffice first")), true);
  assert.equal(isSignedOut("Sign in with EvrinOffice first"), true);
  assert.equal(isSignedOut({ status: 403, message: "You do not have permission to do that." }), false);
  assert.equal(isSignedOut(null), false);
});

test("writeFailure prefixes only a failed read, and promises no retry for a write", () => {
  // The poll tries reads again, but nothing tries a dialog's own action again.
  assert.equal(writeFailure({ message: OFFLINE_MESSAGE, offline: true }), "Nothing was saved. " + WRITE_OFFLINE_MESSAGE);
  assert.doesNotMatch(writeFailure({ message: OFFLINE_MESSAGE, offline: true }), /tries again/);
  assert.equal(writeFailure({ message: UNCONFIRMED_MESSAGE, offline: true, unconfirmed: true }), UNCONFIRMED_MESSAGE);
  const nothingSaved = "Nothing was saved. " + WRITE_OFFLINE_MESSAGE;
  assert.equal(writeFailure({ message: nothingSaved, offline: true, nothingSaved: true }), nothingSaved);
  assert.equal(writeFailure({ message: "That is too large to send.", status: 413 }), "That is too large to send.");
});

describe("csrfFrom", () => {
  const cases = [
    ["prefers the list application's token", "csrftoken=plain; evrinlist_csrftoken=list", "list"],
    ["falls back to csrftoken", "sessionid=s; csrftoken=abc", "abc"],
    ["percent-decoded", "csrftoken=a%2Fb%20c", "a/b c"],
    ["stops at a further equals sign", "csrftoken=abc=def", "abc"],
    ["a name that merely ends the same does not count", "xcsrftoken=no", ""],
    ["bad percent escape kept as it is", "csrftoken=%zz", "%zz"],
    ["empty cookie", "", ""],
    ["no cookie at all", undefined, ""],
  ];
  for (const [name, cookie, expected] of cases) {
    test(name, () => assert.equal(csrfFrom(cookie), expected));
  }
});

describe("archivedGuard", () => {
  const archived = { boardId: "b1", archivedAt: "2026-10-01T10:00:00Z" };
  const active = { boardId: "b2", archivedAt: null };
  const cases = [
    ["write to an archived board", archived, "pellam/items/", "POST", GUARD_MESSAGE],
    ["delete on an archived board", archived, "pellam/items/i1/", "DELETE", GUARD_MESSAGE],
    ["read of an archived board", archived, "pellam/items/?boardId=b1", "GET", null],
    ["restore an archived board", archived, "pellam/boards/b1/restore/", "POST", null],
    ["archive a board", archived, "pellam/boards/b1/archive/", "POST", null],
    ["something after the restore path", archived, "pellam/boards/b1/restore/x/", "POST", GUARD_MESSAGE],
    ["write to an active board", active, "pellam/items/", "POST", null],
    ["no board on the route", null, "pellam/items/", "PATCH", null],
  ];
  for (const [name, board, path, method, expected] of cases) {
    test(name, () => assert.equal(archivedGuard(() => board)(path, method), expected));
  }
});

describe("request guard", () => {
  test("a refused write rejects with status 403 and sends nothing", async () => {
    const web = recordingFetch(jsonResponse(200, {}));
    const desktop = fakeDesktop({ status: 200, body: {}, etag: null });
    const guard = archivedGuard(() => ({ archivedAt: "2026-01-01" }));
    for (const transport of [
      createTransport({ fetchImpl: web.fetchImpl, guard }),
      createTransport({ desktop, guard }),
    ]) {
      await assert.rejects(transport.request("pellam/items/", { method: "post", body: {} }), (error) => {
        assert.equal(error.message, GUARD_MESSAGE);
        assert.equal(error.status, 403);
        assert.equal(error.offline, false);
        return true;
      });
      assert.deepEqual(await transport.request("pellam/boards/b/restore/", { method: "POST" }), {});
    }
    assert.equal(web.calls.length, 1);
    assert.equal(desktop.calls.length, 1);
  });
});

describe("browser path", () => {
  test("a write carries JSON, the CSRF token and the actor; a read carries neither body nor actor", async () => {
    const web = recordingFetch(jsonResponse(201, { itemId: "i9" }));
    const transport = createTransport({
      fetchImpl: web.fetchImpl,
      cookie: () => "csrftoken=tok%3D1",
      actor: () => "  Agent Smith ",
    });
    const created = await transport.request("pellam/items/", {
      method: "post",
      body: { title: "A" },
      headers: { "X-Extra": "1" },
      cache: "no-store",
    });
    assert.deepEqual(created, { itemId: "i9" });
    const [write] = web.calls;
    assert.equal(write.url, "/api/pellam/items/");
    assert.equal(write.init.method, "POST");
    assert.equal(write.init.credentials, "same-origin");
    assert.equal(write.init.cache, "no-store");
    assert.equal(write.init.body, '{"title":"A"}');
    assert.deepEqual(write.init.headers, {
      Accept: "application/json",
      "X-Extra": "1",
      "Content-Type": "application/json",
      "X-CSRFToken": "tok=1",
      "X-Pellam-Actor": "Agent Smith",
    });
    assert.equal(write.init.signal, undefined, "writes are never cut off");

    await transport.read("pellam/boards/?includeArchived=1");
    const read = web.calls[1];
    assert.equal(read.init.method, "GET");
    assert.equal(read.init.body, undefined);
    assert.equal(read.init.headers["X-Pellam-Actor"], undefined);
    assert.equal("conditional" in read.init, false);
    assert.ok(read.init.signal, "a read carries an abort signal for its time limit");
  });

  test("extra headers may come as a Headers object", async () => {
    const web = recordingFetch(jsonResponse(200, {}));
    await createTransport({ fetchImpl: web.fetchImpl }).request("pellam/x/", { headers: new Headers({ "X-Extra": "1" }) });
    assert.equal(web.calls[0].init.headers["x-extra"], "1");
  });

  test("a text body is sent as it is, without a content type", async () => {
    const web = recordingFetch(jsonResponse(200, {}));
    await createTransport({ fetchImpl: web.fetchImpl }).request("pellam/x/", { method: "PATCH", body: '{"a":1}' });
    assert.equal(web.calls[0].init.body, '{"a":1}');
    assert.equal(web.calls[0].init.headers["Content-Type"], undefined);
    assert.equal(web.calls[0].init.headers["X-CSRFToken"], undefined);
  });

  test("empty, 204 and non-JSON answers resolve to null", async () => {
    for (const response of [jsonResponse(200, ""), jsonResponse(204, "ignored"), jsonResponse(200, "<html>ok</html>")]) {
      const web = recordingFetch(response);
      assert.equal(await createTransport({ fetchImpl: web.fetchImpl }).request("pellam/x/"), null);
    }
  });

  const statusCases = [
    ["read 503", "GET", 503, { detail: "Service Unavailable" }, { message: OFFLINE_MESSAGE, status: 503, offline: true }],
    ["read 502 without a body", "GET", 502, "", { message: OFFLINE_MESSAGE, status: 502, offline: true }],
    ["write 503 with a sentence", "POST", 503, { detail: "Down for maintenance." }, { message: "Down for maintenance.", status: 503, offline: false }],
    ["write 503 with nothing readable", "POST", 503, "", { message: GENERIC, status: 503, offline: false }],
    ["read 404 HTML page", "GET", 404, HTML_PAGE, { message: BY_STATUS[404], status: 404, offline: false }],
    ["write 403 CSRF", "DELETE", 403, { detail: "CSRF Failed: token missing" }, { message: "Your session has expired. Reload the page and try again.", status: 403, offline: false }],
  ];
  for (const [name, method, status, body, expected] of statusCases) {
    test(name, async () => {
      const web = recordingFetch(jsonResponse(status, body));
      const transport = createTransport({ fetchImpl: web.fetchImpl });
      await assert.rejects(transport.request("pellam/x/", { method }), (error) => {
        assert.equal(error.message, expected.message);
        assert.equal(error.status, expected.status);
        assert.equal(error.offline, expected.offline);
        assert.equal(error.nothingSaved, false);
        assert.equal(error.unconfirmed, false);
        return true;
      });
    });
  }

  test("an HTML 404 reads as a missing route", async () => {
    const web = recordingFetch(jsonResponse(404, HTML_PAGE));
    const error = await createTransport({ fetchImpl: web.fetchImpl }).request("pellam/settings/").catch((e) => e);
    assert.equal(error.data, null);
    assert.equal(isRouteMissing(error), true);
  });

  const networkCases = [
    ["read", "GET", false, { message: OFFLINE_MESSAGE, nothingSaved: false, unconfirmed: false }],
    ["read while known offline", "GET", true, { message: OFFLINE_MESSAGE, nothingSaved: false, unconfirmed: false }],
    ["write while online", "PATCH", false, { message: UNCONFIRMED_MESSAGE, nothingSaved: false, unconfirmed: true }],
    ["write while known offline", "PATCH", true, { message: "Nothing was saved. " + WRITE_OFFLINE_MESSAGE, nothingSaved: true, unconfirmed: false }],
  ];
  for (const [name, method, offline, expected] of networkCases) {
    test(`network failure: ${name}`, async () => {
      const fetchImpl = async () => {
        throw new TypeError("Failed to fetch");
      };
      const transport = createTransport({ fetchImpl, knownOffline: () => offline });
      await assert.rejects(transport.request("pellam/items/i1/", { method }), (error) => {
        assert.equal(error.message, expected.message);
        assert.equal(error.offline, true);
        assert.equal(error.nothingSaved, expected.nothingSaved);
        assert.equal(error.unconfirmed, expected.unconfirmed);
        assert.equal(error.status, undefined);
        return true;
      });
    });
  }

  test("a rejection that is not a network failure is passed on", async () => {
    const abort = new Error("The operation was aborted.");
    abort.name = "AbortError";
    const transport = createTransport({ fetchImpl: async () => Promise.reject(abort) });
    await assert.rejects(transport.request("pellam/x/"), (error) => error === abort);
  });

  test("a read with its own 3-second limit gives up after 3 seconds and aborts the fetch", async () => {
    const clock = fakeClock();
    let signal;
    const fetchImpl = (url, init) => {
      signal = init.signal;
      return new Promise(() => {});
    };
    const transport = createTransport({ fetchImpl, timers: clock });
    let settled = null;
    transport.request("pellam/session/", { timeoutMs: 3000 }).catch((error) => (settled = error));
    await clock.advance(2999);
    assert.equal(settled, null);
    assert.equal(signal.aborted, false);
    await clock.advance(1);
    assert.equal(settled.message, OFFLINE_MESSAGE);
    assert.equal(settled.offline, true);
    assert.equal(signal.aborted, true);
  });

  test("the default read limit applies, and a body that stalls after the headers counts as offline", async () => {
    const clock = fakeClock();
    const stalled = { status: 200, ok: true, text: () => new Promise(() => {}) };
    const transport = createTransport({ fetchImpl: async () => stalled, timers: clock });
    let settled = null;
    transport.read("pellam/boards/").catch((error) => (settled = error));
    await clock.advance(READ_TIMEOUT_MS - 1);
    assert.equal(settled, null);
    await clock.advance(1);
    assert.equal(settled.message, OFFLINE_MESSAGE);
  });

  test("a write sets no timer, and a finished read clears its timer", async () => {
    const clock = fakeClock();
    const web = recordingFetch(jsonResponse(200, { ok: 1 }));
    const transport = createTransport({ fetchImpl: web.fetchImpl, timers: clock });
    await transport.request("pellam/x/", { method: "POST", body: {} });
    await transport.request("pellam/x/");
    assert.equal(clock.pending, 0);
  });

  test("no limit at all when both limits are zero", async () => {
    const clock = fakeClock();
    const web = recordingFetch(jsonResponse(200, {}));
    await createTransport({ fetchImpl: web.fetchImpl, timers: clock, readTimeoutMs: 0 }).request("pellam/x/");
    assert.equal(web.calls[0].init.signal, undefined);
  });

  test("a caller's signal reused for many limited reads holds no listener once they settle", async () => {
    const caller = new AbortController();
    const web = recordingFetch(jsonResponse(200, {}));
    const failing = async () => {
      throw new TypeError("Failed to fetch");
    };
    const transport = createTransport({ fetchImpl: web.fetchImpl, timers: fakeClock() });
    for (let n = 0; n < 3; n += 1) await transport.request("pellam/x/", { signal: caller.signal });
    await createTransport({ fetchImpl: failing, timers: fakeClock() }).request("pellam/x/", { signal: caller.signal }).catch(() => {});
    assert.equal(getEventListeners(caller.signal, "abort").length, 0);
  });

  test("a caller's abort signal still aborts a limited read", async () => {
    const caller = new AbortController();
    let signal;
    const fetchImpl = (url, init) => {
      signal = init.signal;
      return new Promise(() => {});
    };
    createTransport({ fetchImpl, timers: fakeClock() }).request("pellam/x/", { signal: caller.signal }).catch(() => {});
    await flush();
    caller.abort();
    assert.equal(signal.aborted, true);
  });
});

describe("desktop path", () => {
  test("sends method, path and body through pellam_request and never a header", async () => {
    const desktop = fakeDesktop({ status: 200, body: { boardId: "b" }, etag: null });
    const transport = createTransport({ desktop, actor: () => "Agent", cookie: () => "csrftoken=x" });
    assert.deepEqual(await transport.request("pellam/boards/", { method: "post", body: { title: "T" } }), { boardId: "b" });
    await transport.request("pellam/session/");
    assert.deepEqual(desktop.calls, [
      { name: "pellam_request", args: { method: "POST", path: "pellam/boards/", body: { title: "T" } } },
      { name: "pellam_request", args: { method: "GET", path: "pellam/session/", body: null } },
    ]);
  });

  test("a conditional read remembers the tag and a 304 returns the remembered body", async () => {
    const answers = [
      { status: 200, body: [{ boardId: "b1" }], etag: '"v1"' },
      { status: 304, body: null, etag: '"v2"' },
      { status: 304, body: null, etag: null },
    ];
    const desktop = fakeDesktop((args, n) => answers[n - 1]);
    const transport = createTransport({ desktop });
    const path = "pellam/boards/?includeArchived=1";
    assert.deepEqual(await transport.read(path), [{ boardId: "b1" }]);
    assert.deepEqual(await transport.read(path), [{ boardId: "b1" }]);
    assert.deepEqual(await transport.read(path), [{ boardId: "b1" }]);
    assert.equal(desktop.calls[0].args.ifNoneMatch, undefined);
    assert.equal(desktop.calls[1].args.ifNoneMatch, '"v1"');
    assert.equal(desktop.calls[2].args.ifNoneMatch, '"v2"', "a 304 carrying a tag updates the memory");
  });

  test("forget() empties the memory, and a read begun before it does not refill it", async () => {
    // Tags need not differ between accounts: after a change of sign-in, a 304 must never
    // hand back the list remembered for the previous account.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const desktop = fakeDesktop(async (args, n) => {
      if (n === 2) await held;
      return { status: 200, body: [`read ${n}`], etag: `"v${n}"` };
    });
    const transport = createTransport({ desktop });
    const path = "pellam/boards/";
    await transport.read(path);
    const inFlight = transport.read(path);
    transport.forget();
    release();
    assert.deepEqual(await inFlight, ["read 2"]);
    await transport.read(path);
    assert.equal(desktop.calls[1].args.ifNoneMatch, '"v1"');
    assert.equal(desktop.calls[2].args.ifNoneMatch, undefined, "neither the old tag nor the late answer's");
  });

  test("a plain request neither sends nor stores a tag", async () => {
    const desktop = fakeDesktop({ status: 200, body: [1], etag: '"v1"' });
    const transport = createTransport({ desktop });
    await transport.request("pellam/items/?boardId=b");
    await transport.read("pellam/items/?boardId=b");
    assert.equal(desktop.calls[1].args.ifNoneMatch, undefined);
  });

  test("a 304 for a path not in the memory is a failure", async () => {
    const transport = createTransport({ desktop: fakeDesktop({ status: 304, body: null, etag: '"x"' }) });
    await assert.rejects(transport.read("pellam/categories/"), (error) => error.status === 304 && error.message === GENERIC);
  });

  test("a wrapped HTML 404 is a missing route; a JSON 404 is a missing record", async () => {
    const html = await createTransport({ desktop: fakeDesktop({ status: 404, body: { detail: HTML_PAGE }, etag: null }) })
      .request("pellam/boards/b/people/")
      .catch((e) => e);
    assert.equal(html.message, BY_STATUS[404]);
    assert.equal(isRouteMissing(html), true);
    const record = await createTransport({ desktop: fakeDesktop({ status: 404, body: { detail: "No such task." }, etag: null }) })
      .request("pellam/items/i1/", { method: "DELETE" })
      .catch((e) => e);
    assert.equal(record.message, "No such task.");
    assert.equal(isRouteMissing(record), false);
  });

  test("read 503 is offline, write 503 is not", async () => {
    const desktop = fakeDesktop({ status: 503, body: null, etag: null });
    const transport = createTransport({ desktop });
    const read = await transport.read("pellam/boards/").catch((e) => e);
    const write = await transport.request("pellam/items/", { method: "POST", body: {} }).catch((e) => e);
    assert.deepEqual([read.message, read.offline], [OFFLINE_MESSAGE, true]);
    assert.deepEqual([write.message, write.offline, write.status], [GENERIC, false, 503]);
  });

  const refusalCases = [
    ["network refusal on a read", "GET", false, "Could not reach EvrinPellam: Connection refused (https://10.0.0.1/api)", { message: OFFLINE_MESSAGE, offline: true }],
    ["network refusal on a write while offline", "POST", true, "Could not reach EvrinPellam: timeout", { message: "Nothing was saved. " + WRITE_OFFLINE_MESSAGE, offline: true, nothingSaved: true }],
    ["network refusal on a write while online", "POST", false, "Could not reach EvrinPellam: reset", { message: UNCONFIRMED_MESSAGE, offline: true, unconfirmed: true }],
    ["signed-out refusal stays as it is", "GET", false, "Sign in with EvrinOffice first", { message: "Sign in with EvrinOffice first", offline: false }],
    ["other refusal keeps the host's sentence", "POST", false, "EvrinPellam only sends GET, POST, PATCH, and DELETE requests", { message: "EvrinPellam only sends GET, POST, PATCH, and DELETE requests", offline: false }],
  ];
  for (const [name, method, offline, refusal, expected] of refusalCases) {
    test(name, async () => {
      const desktop = { invoke: async () => Promise.reject(refusal) };
      const error = await createTransport({ desktop, knownOffline: () => offline })
        .request("pellam/items/", { method })
        .catch((e) => e);
      assert.ok(error instanceof Error);
      assert.equal(error.message, expected.message);
      assert.equal(error.status, undefined);
      assert.equal(error.offline, expected.offline);
      assert.equal(error.nothingSaved, Boolean(expected.nothingSaved));
      assert.equal(error.unconfirmed, Boolean(expected.unconfirmed));
      assert.equal(isSignedOut(error), refusal.startsWith("Sign in"));
    });
  }

  test("a timed-out read rejects as offline and its late answer does not touch the memory", async () => {
    const clock = fakeClock();
    const resolvers = [];
    const desktop = {
      calls: [],
      invoke(name, args) {
        this.calls.push(args);
        if (this.calls.length === 1) return Promise.resolve({ status: 200, body: ["old"], etag: '"v1"' });
        return new Promise((resolve) => resolvers.push(resolve));
      },
    };
    const transport = createTransport({ desktop, timers: clock, readTimeoutMs: 5000 });
    await transport.read("pellam/boards/");
    let settled = null;
    transport.read("pellam/boards/").catch((error) => (settled = error));
    await clock.advance(5000);
    assert.equal(settled.message, OFFLINE_MESSAGE);
    resolvers[0]({ status: 200, body: ["late"], etag: '"v2"' });
    await flush();
    transport.read("pellam/boards/");
    await flush();
    assert.equal(desktop.calls[2].ifNoneMatch, '"v1"');
  });
});
