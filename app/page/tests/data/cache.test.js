import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import {
  createDataCache,
  parseEntry,
  dataOf,
  CACHE_FORMAT,
  TOUCH_EVERY_MS,
  MAX_ENTRY_CHARS,
  OFFLINE_LIMIT_MS,
} from "../../data/cache.js";

const T0 = Date.parse("2026-10-28T17:00:00.000Z");
const DAY = 24 * 60 * 60 * 1000;

const BOARDS = [{ boardId: "b1", title: "Current" }, { boardId: "b2", title: "Launch" }];
const CATEGORIES = [{ categoryId: "c1", boardId: "b1", name: "Doing" }];
const ITEMS = new Map([
  ["b1", [{ itemId: "i1", boardId: "b1", status: "todo" }]],
  ["b2", []],
]);

function entryText(overrides = {}) {
  return JSON.stringify({
    format: 1,
    accountId: "acc-1",
    savedAt: "2026-10-27T09:00:00.000Z",
    checkedAt: "2026-10-28T09:00:00.000Z",
    data: { boards: BOARDS, categories: CATEGORIES, itemsByBoard: { b1: ITEMS.get("b1"), b2: [] } },
    ...overrides,
  });
}

// A full collection, so that a list nothing holds any more is gone from its WeakRef.
setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc");
async function collectGarbage() {
  // A WeakRef's target lives at least to the end of the turn it was last read in.
  await new Promise((done) => setImmediate(done));
  gc();
}

function clock(start = T0) {
  let at = start;
  const now = () => at;
  now.advance = (ms) => (at += ms);
  return now;
}

// A backend over one stored text that records what happened to it.
function memoryBackend(text = null, extra = {}) {
  const backend = {
    text,
    log: [],
    async read() {
      return backend.text;
    },
    async write(value) {
      backend.log.push("write");
      backend.text = value;
    },
    async clear() {
      backend.log.push("clear");
      backend.text = null;
    },
    ...extra,
  };
  return backend;
}

describe("parseEntry", () => {
  const reasons = [
    ["not JSON", "{oops", "corrupt"],
    ["a list", "[]", "corrupt"],
    ["format 0", entryText({ format: 0 }), "older"],
    ["no format", entryText({ format: undefined }), "older"],
    ["format 1.5", entryText({ format: 1.5 }), "older"],
    ["format 2", entryText({ format: 2 }), "newer"],
    ["savedAt missing", entryText({ savedAt: undefined }), "corrupt"],
    ["savedAt not a time", entryText({ savedAt: "yesterday-ish" }), "corrupt"],
    ["data a list", entryText({ data: [] }), "corrupt"],
    ["boards not a list", entryText({ data: { boards: {}, categories: [], itemsByBoard: {} } }), "corrupt"],
    ["board without a text id", entryText({ data: { boards: [{ boardId: 7 }], categories: [], itemsByBoard: {} } }), "corrupt"],
    ["category not an object", entryText({ data: { boards: [], categories: ["c"], itemsByBoard: {} } }), "corrupt"],
    ["item map a list", entryText({ data: { boards: [], categories: [], itemsByBoard: [] } }), "corrupt"],
    ["items not a list", entryText({ data: { boards: [], categories: [], itemsByBoard: { b1: {} } } }), "corrupt"],
    ["an item not an object", entryText({ data: { boards: [], categories: [], itemsByBoard: { b1: [null] } } }), "corrupt"],
  ];
  for (const [name, text, reason] of reasons) {
    test(`${name}: ${reason}`, () => assert.deepEqual(parseEntry(text), { reason }));
  }

  test("a valid entry, with checkedAt and accountId defaulted", () => {
    const { entry } = parseEntry(entryText({ checkedAt: undefined, accountId: 12 }));
    assert.equal(entry.format, CACHE_FORMAT);
    assert.equal(entry.accountId, "");
    assert.equal(entry.checkedAt, "2026-10-27T09:00:00.000Z");
    assert.deepEqual(entry.data.boards, BOARDS);
  });

  test("dataOf puts the items on a map in the entry's order", () => {
    const { entry } = parseEntry(entryText({ data: { boards: BOARDS, categories: [], itemsByBoard: { bz: [], ba: [{ itemId: "x" }] } } }));
    const data = dataOf(entry);
    assert.ok(data.itemsByBoard instanceof Map);
    assert.deepEqual([...data.itemsByBoard.keys()], ["bz", "ba"]);
    assert.deepEqual(data.itemsByBoard.get("ba"), [{ itemId: "x" }]);
  });
});

describe("load", () => {
  test("without a backend: unavailable", async () => {
    assert.deepEqual(await createDataCache({ backend: null }).load(), { status: "none", reason: "unavailable" });
  });

  test("a read that fails: unreadable, nothing cleared", async () => {
    const backend = memoryBackend(entryText(), { read: async () => Promise.reject(new Error("EIO")) });
    assert.deepEqual(await createDataCache({ backend }).load(), { status: "none", reason: "unreadable" });
    assert.deepEqual(backend.log, []);
  });

  for (const stored of [null, ""]) {
    test(`nothing stored (${JSON.stringify(stored)}): empty`, async () => {
      const backend = memoryBackend(stored);
      assert.deepEqual(await createDataCache({ backend }).load(), { status: "none", reason: "empty" });
      assert.deepEqual(backend.log, []);
    });
  }

  const thrownAway = [
    ["format 0", entryText({ format: 0 }), "older"],
    ["format 2", entryText({ format: 2 }), "newer"],
    ["not JSON", "not json", "corrupt"],
    ["not a text", { format: 1 }, "corrupt"],
  ];
  for (const [name, stored, reason] of thrownAway) {
    test(`${name}: ${reason}, and cleared`, async () => {
      const backend = memoryBackend(stored);
      const cache = createDataCache({ backend });
      assert.deepEqual(await cache.load(), { status: "none", reason });
      assert.deepEqual(backend.log, ["clear"]);
      assert.equal(cache.has(), false);
    });
  }

  test("a text over the backend's limit counts as corrupt", async () => {
    const text = entryText();
    const backend = memoryBackend(text, { maxChars: text.length - 1 });
    assert.deepEqual(await createDataCache({ backend }).load(), { status: "none", reason: "corrupt" });
    const roomy = memoryBackend(text, { maxChars: text.length });
    assert.equal((await createDataCache({ backend: roomy }).load()).status, "ready");
  });

  test("a valid entry is ready and names its account", async () => {
    const cache = createDataCache({ backend: memoryBackend(entryText()) });
    const result = await cache.load();
    assert.equal(result.status, "ready");
    assert.equal(result.entry.savedAt, "2026-10-27T09:00:00.000Z");
    assert.equal(cache.has(), true);
    assert.equal(cache.accountId(), "acc-1");
  });
});

describe("fresh", () => {
  const cases = [
    ["confirmed 29 days ago", 29 * DAY, true],
    ["confirmed exactly 30 days ago", 30 * DAY, true],
    ["confirmed 31 days ago", 31 * DAY, false],
  ];
  for (const [name, age, expected] of cases) {
    test(name, () => {
      const cache = createDataCache({ backend: memoryBackend(), now: () => T0 });
      assert.equal(cache.fresh({ checkedAt: new Date(T0 - age).toISOString() }), expected);
    });
  }

  test("the stored entry by default, false without one", async () => {
    const backend = memoryBackend(entryText({ checkedAt: new Date(T0 - OFFLINE_LIMIT_MS - 1).toISOString() }));
    const cache = createDataCache({ backend, now: () => T0 });
    assert.equal(cache.fresh(), false);
    await cache.load();
    assert.equal(cache.fresh(), false);
    backend.text = entryText({ checkedAt: new Date(T0 - DAY).toISOString() });
    await cache.load();
    assert.equal(cache.fresh(), true);
  });
});

describe("save", () => {
  const read = { accountId: "acc-1", boards: BOARDS, categories: CATEGORIES, itemsByBoard: ITEMS };

  test("writes the entry's members in order with the item map as an object", async () => {
    const backend = memoryBackend();
    const cache = createDataCache({ backend, now: () => T0 });
    assert.equal(await cache.save(read), true);
    const written = JSON.parse(backend.text);
    assert.deepEqual(Object.keys(written), ["format", "accountId", "savedAt", "checkedAt", "data"]);
    assert.deepEqual(written, {
      format: 1,
      accountId: "acc-1",
      savedAt: "2026-10-28T17:00:00.000Z",
      checkedAt: "2026-10-28T17:00:00.000Z",
      data: { boards: BOARDS, categories: CATEGORIES, itemsByBoard: { b1: ITEMS.get("b1"), b2: [] } },
    });
    assert.deepEqual(dataOf(parseEntry(backend.text).entry), { boards: BOARDS, categories: CATEGORIES, itemsByBoard: ITEMS });
  });

  test("the same read is rewritten only once a minute, keeping savedAt; a change writes at once", async () => {
    const backend = memoryBackend();
    const now = clock();
    const cache = createDataCache({ backend, now });
    await cache.save(read);
    now.advance(TOUCH_EVERY_MS - 1);
    assert.equal(await cache.save({ ...read, itemsByBoard: new Map(ITEMS) }), false);
    assert.deepEqual(backend.log, ["write"]);
    now.advance(1);
    assert.equal(await cache.save(read), true);
    let written = JSON.parse(backend.text);
    assert.equal(written.savedAt, "2026-10-28T17:00:00.000Z");
    assert.equal(written.checkedAt, new Date(T0 + TOUCH_EVERY_MS).toISOString());
    now.advance(1000);
    const changed = new Map(ITEMS).set("b2", [{ itemId: "i2", status: "done" }]);
    assert.equal(await cache.save({ ...read, itemsByBoard: changed }), true);
    written = JSON.parse(backend.text);
    assert.equal(written.savedAt, written.checkedAt);
    assert.equal(written.savedAt, new Date(T0 + TOUCH_EVERY_MS + 1000).toISOString());
  });

  test("a copy read back from text is still the same read, whatever order its boards' keys take", async () => {
    // Integer-like ids come back from parsed text in numeric order, not the order of the read.
    const boards = [{ boardId: "12", title: "Current" }, { boardId: "4", title: "Launch" }];
    const items = new Map([["12", [{ itemId: "i1" }]], ["4", []]]);
    const writer = memoryBackend();
    await createDataCache({ backend: writer, now: () => T0 }).save({ ...read, boards, itemsByBoard: items });
    assert.deepEqual(Object.keys(JSON.parse(writer.text).data.itemsByBoard), ["4", "12"]);

    const backend = memoryBackend(writer.text);
    const cache = createDataCache({ backend, now: () => T0 + 1000 });
    assert.equal((await cache.load()).status, "ready");
    assert.equal(await cache.save({ ...read, boards, itemsByBoard: items }), false);
    assert.deepEqual(backend.log, []);
  });

  test("the same data under another account is written at once", async () => {
    const backend = memoryBackend();
    const cache = createDataCache({ backend, now: () => T0 });
    await cache.save(read);
    assert.equal(await cache.save({ ...read, accountId: "acc-2" }), true);
    assert.equal(cache.accountId(), "acc-2");
  });

  test("an unchanged first read after load is not rewritten at once", async () => {
    const backend = memoryBackend(entryText());
    const cache = createDataCache({ backend, now: () => T0 });
    await cache.load();
    assert.equal(await cache.save(read), false);
    assert.deepEqual(backend.log, []);
  });

  test("an unchanged read lets the copy parsed at load go, and a later write of the entry holds the same", async () => {
    const backend = memoryBackend(entryText());
    const now = clock();
    const cache = createDataCache({ backend, now });
    let loaded = (await cache.load()).entry;
    const copyList = new WeakRef(loaded.data.itemsByBoard.b1);
    loaded = null;
    const fresh = new Map([["b1", ITEMS.get("b1").map((item) => ({ ...item }))], ["b2", []]]);
    assert.equal(await cache.save({ ...read, itemsByBoard: fresh }), false);
    await collectGarbage();
    assert.equal(copyList.deref(), undefined, "the parsed copy's list is still held");

    now.advance(1000);
    assert.equal(await cache.keepPending([{ itemId: "i1" }]), true);
    const kept = JSON.parse(backend.text);
    assert.deepEqual(kept.data, JSON.parse(entryText()).data);
    assert.deepEqual([kept.savedAt, kept.checkedAt], ["2026-10-27T09:00:00.000Z", "2026-10-28T09:00:00.000Z"]);
  });

  test("a save queued just before a clear writes nothing, and later saves wait for allow", async () => {
    const backend = memoryBackend(entryText());
    const cache = createDataCache({ backend, now: () => T0 });
    await cache.load();
    const saving = cache.save({ ...read, accountId: "acc-9" });
    const clearing = cache.clear();
    assert.equal(await cache.save({ ...read, accountId: "acc-8" }), false, "asked after the clear");
    assert.equal(await saving, false);
    await clearing;
    assert.deepEqual(backend.log, ["clear"]);
    assert.equal(backend.text, null);
    assert.equal(cache.has(), false);
    cache.allow();
    assert.equal(await cache.save(read), true);
    assert.equal(cache.has(), true);
  });

  test("a clear asked while a write is under way runs after it, so nothing is left", async () => {
    let finishWrite;
    const backend = memoryBackend(null, {
      write: async (text) => {
        await new Promise((resolve) => (finishWrite = resolve));
        backend.log.push("write");
        backend.text = text;
      },
    });
    const cache = createDataCache({ backend, now: () => T0 });
    const saving = cache.save(read);
    await new Promise((resolve) => setImmediate(resolve));
    const clearing = cache.clear();
    finishWrite();
    await Promise.all([saving, clearing]);
    assert.deepEqual(backend.log, ["write", "clear"]);
    assert.equal(backend.text, null);
    assert.equal(cache.has(), false);
  });

  test("writes run one at a time in the order asked, a failure not stopping the queue", async () => {
    const order = [];
    let calls = 0;
    const backend = memoryBackend(null, {
      write: async (text) => {
        const n = ++calls;
        order.push(`start ${n}`);
        await new Promise((resolve) => setImmediate(resolve));
        order.push(`end ${n}`);
        if (n === 1) throw new Error("QuotaExceededError");
        backend.text = text;
      },
    });
    const now = clock();
    const cache = createDataCache({ backend, now });
    const first = cache.save({ ...read, accountId: "a" });
    const second = cache.save({ ...read, accountId: "b" });
    assert.deepEqual(await Promise.all([first, second]), [false, true]);
    assert.deepEqual(order, ["start 1", "end 1", "start 2", "end 2"]);
    assert.equal(cache.accountId(), "b");
  });

  test("a refused write deletes the stored entry", async () => {
    const backend = memoryBackend(entryText(), {
      write: async () => Promise.reject("The sign-in changed while this was read"),
    });
    const cache = createDataCache({ backend, now: () => T0 });
    await cache.load();
    assert.equal(await cache.save({ ...read, accountId: "acc-1", boards: [] }), false);
    assert.equal(cache.has(), false);
    assert.equal(backend.text, null);
  });

  test("an entry over the size limit is not kept and the old one is deleted", async () => {
    const backend = memoryBackend(entryText(), { maxChars: 2000 });
    const cache = createDataCache({ backend, now: () => T0 });
    await cache.load();
    const big = [{ itemId: "i", boardId: "b1", titleMarkdown: "x".repeat(2000) }];
    assert.equal(await cache.save({ ...read, itemsByBoard: new Map([["b1", big]]) }), false);
    assert.deepEqual(backend.log, ["clear"]);
    assert.equal(cache.has(), false);
  });

  test("without maxChars the limit is 48 MiB", () => {
    assert.equal(MAX_ENTRY_CHARS, 50331648);
  });

  test("a backend that needs the account keeps nothing without one", async () => {
    const backend = memoryBackend(null, { needsAccount: true });
    const cache = createDataCache({ backend, now: () => T0 });
    assert.equal(await cache.save({ ...read, accountId: "" }), false);
    assert.deepEqual(backend.log, []);
    assert.equal(await cache.save(read), true);
  });

  test("without a backend nothing is kept and nothing fails", async () => {
    const cache = createDataCache({ backend: null });
    assert.equal(await cache.save(read), false);
    await cache.clear();
    await cache.forget();
    await cache.begin();
    assert.equal(cache.has(), false);
  });
});

test("begin passes to the backend and swallows its failure", async () => {
  let begun = 0;
  await createDataCache({ backend: memoryBackend(null, { begin: async () => begun++ }) }).begin();
  assert.equal(begun, 1);
  await createDataCache({ backend: memoryBackend(null, { begin: async () => Promise.reject("no") }) }).begin();
  await createDataCache({ backend: memoryBackend() }).begin();
});

test("forget keeps the cache open; a failed clear is ignored", async () => {
  const backend = memoryBackend(entryText(), { clear: async () => Promise.reject(new Error("EACCES")) });
  const cache = createDataCache({ backend, now: () => T0 });
  await cache.load();
  await cache.forget();
  assert.equal(cache.has(), false);
  assert.equal(cache.accountId(), "");
  assert.equal(await cache.save({ accountId: "acc-2", boards: [], categories: [], itemsByBoard: new Map() }), true);
});

describe("the entry's text and the signature, built from each list's remembered text", async () => {
  const { entryText: textOfEntry, signatureParts, sameSignature } = await import("../../data/cache.js");
  const entries = [
    ["empty", {}],
    ["integer-like board ids go first", { "12": [{ itemId: "a" }], "4": [], b: [{ itemId: "\u00e9\n\"" }] }],
    ["a board without a list is left out", { b1: [{ itemId: "x", dueAt: null }], b2: undefined }],
  ];
  for (const [name, itemsByBoard] of entries) {
    test(`${name}: the same text as JSON.stringify`, () => {
      const entry = {
        format: 1, accountId: "acc-\"1", savedAt: "2026-10-28T17:00:00.000Z", checkedAt: "2026-10-28T17:00:01.000Z",
        data: { boards: [{ boardId: "12", title: "<T>" }], categories: [], itemsByBoard },
      };
      // Twice: the second time from the remembered texts.
      assert.equal(textOfEntry(entry), JSON.stringify(entry));
      assert.equal(textOfEntry(entry), JSON.stringify(entry));
    });
  }

  const base = { boards: [{ boardId: "b1" }], categories: [], itemsByBoard: new Map([["b1", [{ itemId: "i1" }]], ["b2", []]]) };
  const signatures = [
    ["a copy of every list", structuredClone(base), true],
    ["the boards in another order", { ...base, itemsByBoard: new Map([...base.itemsByBoard].reverse()) }, true],
    ["an item changed", { ...base, itemsByBoard: new Map(base.itemsByBoard).set("b1", [{ itemId: "i1", status: "done" }]) }, false],
    ["a board gone", { ...base, itemsByBoard: new Map([["b1", base.itemsByBoard.get("b1")]]) }, false],
    ["an item on the empty board", { ...base, itemsByBoard: new Map(base.itemsByBoard).set("b2", [{ itemId: "i2" }]) }, false],
    ["a category added", { ...base, categories: [{ categoryId: "c1" }] }, false],
  ];
  for (const [name, other, same] of signatures) {
    test(`signature: ${name}`, () => {
      assert.equal(sameSignature(signatureParts(base), signatureParts(other)), same);
    });
  }
});

describe("the edits kept with the copy", () => {
  const EDIT = { itemId: "i1", boardId: "b1", title: "Plan", order: 1, state: "waiting", draft: { versions: { title: 1 }, fields: { titleMarkdown: "Typed" } } };

  test("are read back from the entry; anything but a list of records reads as none", () => {
    assert.deepEqual(parseEntry(entryText({ pending: [EDIT, "junk", null] })).entry.pending, [EDIT]);
    for (const pending of [undefined, {}, "x"]) assert.deepEqual(parseEntry(entryText({ pending })).entry.pending, []);
  });

  test("are written into the stored entry with its data and times unchanged, and carried by the next save", async () => {
    const now = clock();
    const backend = memoryBackend(entryText());
    const cache = createDataCache({ backend, now });
    await cache.load();
    now.advance(5000);
    assert.equal(await cache.keepPending([EDIT]), true);
    const kept = JSON.parse(backend.text);
    assert.deepEqual(kept.pending, [EDIT]);
    assert.deepEqual([kept.savedAt, kept.checkedAt], ["2026-10-27T09:00:00.000Z", "2026-10-28T09:00:00.000Z"]);
    assert.deepEqual(kept.data, JSON.parse(entryText()).data);
    now.advance(TOUCH_EVERY_MS);
    assert.equal(await cache.save({ accountId: "acc-1", boards: BOARDS, categories: [], itemsByBoard: ITEMS }), true);
    assert.deepEqual(JSON.parse(backend.text).pending, [EDIT]);
    // None left: the entry is written as it always was.
    await cache.keepPending([]);
    assert.equal(Object.hasOwn(JSON.parse(backend.text), "pending"), false);
  });

  test("outlive a failed write, and go with a forget or a clear", async () => {
    let refuse = false;
    const backend = memoryBackend(entryText(), {
      async write(value) {
        if (refuse) throw new Error("The sign-in changed while this was read");
        backend.text = value;
      },
    });
    const cache = createDataCache({ backend, now: clock() });
    await cache.load();
    refuse = true;
    assert.equal(await cache.keepPending([EDIT]), false);
    refuse = false;
    await cache.save({ accountId: "acc-1", boards: BOARDS, categories: [], itemsByBoard: ITEMS });
    assert.deepEqual(JSON.parse(backend.text).pending, [EDIT], "the next save carries them");
    assert.deepEqual(cache.pending(), [EDIT]);

    await cache.forget();
    assert.deepEqual(cache.pending(), []);
    await cache.save({ accountId: "acc-2", boards: BOARDS, categories: [], itemsByBoard: ITEMS });
    assert.equal(Object.hasOwn(JSON.parse(backend.text), "pending"), false, "another account's copy holds none");

    await cache.keepPending([EDIT]);
    await cache.clear();
    assert.equal(await cache.keepPending([EDIT]), false, "nothing is written after a sign-out");
    assert.equal(backend.text, null);
    cache.allow();
    await cache.save({ accountId: "acc-3", boards: BOARDS, categories: [], itemsByBoard: ITEMS });
    assert.equal(Object.hasOwn(JSON.parse(backend.text), "pending"), false, "nor for the next sign-in");
  });
});
