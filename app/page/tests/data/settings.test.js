import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { createSettings, normalise, themeAttribute, DEFAULTS } from "../../data/settings.js";
import { memoryStorage } from "../support/storage.js";

const blockedStorage = {
  getItem() {
    throw new Error("SecurityError");
  },
  setItem() {
    throw new Error("QuotaExceededError");
  },
};

function fakeBridge(values = {}, { failOn = new Set() } = {}) {
  const calls = [];
  return {
    calls,
    values,
    async invoke(name, args) {
      calls.push([name, args]);
      if (failOn.has(args.key)) throw "The settings file could not be read.";
      if (name === "get_setting") return args.key in values ? values[args.key] : null;
      if (name === "set_setting") {
        values[args.key] = args.value;
        return null;
      }
      throw `Unknown command ${name}`;
    },
  };
}

describe("normalise", () => {
  const cases = [
    ["theme", "dark", "dark"],
    ["theme", "sepia", "system"],
    ["theme", null, "system"],
    ["workLayout", "board", "columns"],
    ["workLayout", "list", "list"],
    ["refreshSeconds", 15, 5],
    ["refreshSeconds", "30", 30],
    ["refreshSeconds", 10, 10],
    ["refreshSeconds", "fast", 5],
    ["startView", "last", "last"],
    ["startView", "attention", "home"],
    ["startView", "team", "home"],
    ["showCompleted", 0, false],
    ["autoRefresh", "yes", true],
    ["lastBoard", "b7", "b7"],
    ["lastBoard", undefined, ""],
  ];
  for (const [key, value, expected] of cases) {
    test(`${key} ${JSON.stringify(value)} -> ${JSON.stringify(expected)}`, () => {
      assert.equal(normalise(key, value), expected);
    });
  }
});

test("themeAttribute names only light and dark", () => {
  assert.deepEqual(["light", "dark", "system", "", undefined].map(themeAttribute), ["light", "dark", null, null, null]);
});

describe("browser settings", () => {
  test("loads stored JSON values under the evrinpellam. prefix, normalised", async () => {
    const storage = memoryStorage({
      "evrinpellam.theme": '"solarised"',
      "evrinpellam.refreshSeconds": '"30"',
      "evrinpellam.startView": '"reports"',
      "evrinpellam.autoRefresh": "false",
      "evrinpellam.workLayout": "not json",
      "evrinpellam.lastBoard": '"b3"',
    });
    const settings = createSettings({ storage });
    const loaded = await settings.load();
    assert.deepEqual(loaded, {
      theme: "system",
      startView: "home",
      showCompleted: true,
      autoRefresh: false,
      refreshSeconds: 30,
      workLayout: "columns",
      lastBoard: "b3",
      notifyAttention: true,
    });
    loaded.theme = "dark";
    assert.equal(settings.get("theme"), "system", "load gives a copy");
  });

  test("set stores JSON text and calls listeners in order, also for the same value", async () => {
    const storage = memoryStorage();
    const settings = createSettings({ storage });
    await settings.load();
    const heard = [];
    settings.onChange((key, value) => heard.push(["first", key, value]));
    const remove = settings.onChange((key, value) => heard.push(["second", key, value]));
    await settings.set("refreshSeconds", "10");
    assert.equal(storage.map.get("evrinpellam.refreshSeconds"), "10");
    storage.map.delete("evrinpellam.refreshSeconds");
    await settings.set("refreshSeconds", 10);
    assert.equal(storage.map.get("evrinpellam.refreshSeconds"), "10", "the same value is written again");
    remove();
    await settings.set("theme", "dark");
    assert.equal(storage.map.get("evrinpellam.theme"), '"dark"');
    assert.deepEqual(heard, [
      ["first", "refreshSeconds", 10],
      ["second", "refreshSeconds", 10],
      ["first", "refreshSeconds", 10],
      ["second", "refreshSeconds", 10],
      ["first", "theme", "dark"],
    ]);
    assert.deepEqual(settings.all(), { ...DEFAULTS, refreshSeconds: 10, theme: "dark" });
  });

  test("an unknown key is refused and changes nothing", async () => {
    const storage = memoryStorage();
    const settings = createSettings({ storage });
    let heard = 0;
    settings.onChange(() => heard++);
    await assert.rejects(settings.set("fontSize", 12), { message: "Unknown setting fontSize" });
    assert.equal(storage.map.size, 0);
    assert.equal(heard, 0);
    assert.equal(settings.get("fontSize"), undefined);
  });

  test("a platform's own default stands where nothing is stored, and a stored choice wins", async () => {
    const off = { notifyAttention: false };
    const fresh = createSettings({ storage: memoryStorage(), defaults: off });
    assert.equal((await fresh.load()).notifyAttention, false);
    const chosen = createSettings({ storage: memoryStorage({ "evrinpellam.notifyAttention": "true" }), defaults: off });
    assert.equal((await chosen.load()).notifyAttention, true);
    const turnedOff = createSettings({ storage: memoryStorage({ "evrinpellam.notifyAttention": "false" }) });
    assert.equal((await turnedOff.load()).notifyAttention, false);
    // Only known keys take a platform default.
    const odd = createSettings({ storage: memoryStorage(), defaults: { fontSize: 3 } });
    assert.deepEqual(await odd.load(), DEFAULTS);
  });

  test("blocked or missing storage reads defaults and keeps set values in memory", async () => {
    for (const storage of [blockedStorage, null]) {
      const settings = createSettings({ storage });
      assert.deepEqual(await settings.load(), DEFAULTS);
      let heard = null;
      settings.onChange((key, value) => (heard = [key, value]));
      await settings.set("theme", "light");
      assert.equal(settings.get("theme"), "light");
      assert.deepEqual(heard, ["theme", "light"]);
    }
  });
});

describe("desktop settings", () => {
  test("reads ui. keys in table order; one failing key gives its default and the rest still load", async () => {
    const bridge = fakeBridge(
      { "ui.theme": "dark", "ui.refreshSeconds": 30, "ui.startView": "last", "ui.lastBoard": "b1", "ui.autoRefresh": false },
      { failOn: new Set(["ui.refreshSeconds"]) },
    );
    const settings = createSettings({ desktop: bridge, storage: memoryStorage({ "evrinpellam.theme": '"light"' }) });
    assert.deepEqual(await settings.load(), {
      theme: "dark",
      startView: "last",
      showCompleted: true,
      autoRefresh: false,
      refreshSeconds: 5,
      workLayout: "columns",
      lastBoard: "b1",
      notifyAttention: true,
    });
    assert.deepEqual(
      bridge.calls.map(([name, args]) => [name, args.key]),
      Object.keys(DEFAULTS).map((key) => ["get_setting", "ui." + key]),
    );
  });

  test("set writes the normalised value with set_setting; a failed write is silent", async () => {
    const bridge = fakeBridge({}, { failOn: new Set(["ui.workLayout"]) });
    const settings = createSettings({ desktop: bridge });
    await settings.load();
    await settings.set("refreshSeconds", "30");
    assert.deepEqual(bridge.calls.at(-1), ["set_setting", { key: "ui.refreshSeconds", value: 30 }]);
    const heard = [];
    settings.onChange((key, value) => heard.push([key, value]));
    await settings.set("workLayout", "list");
    assert.equal(settings.get("workLayout"), "list");
    assert.deepEqual(heard, [["workLayout", "list"]]);
  });
});
