// The window's frame from its very first map, under a real window manager (openbox): a watcher
// polls the X server from before the program starts, so a native caption shown for even a
// moment before the page takes it away is seen. Also the names the desktop knows the window by,
// and the folders the engine keeps the page's stores in.
import { test, describe } from "node:test";
import { startAndStop } from "../support/hooks.js";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { DesktopSession, binaryPath, removeFolder, waitFor } from "./support/desktop-session.js";

const run = promisify(execFile);
const around = join(dirname(fileURLToPath(import.meta.url)), "support/around-window.sh");
const IDENTIFIER = "org.evrinoffice.pellam";
const TITLE = "EvrinPellam";

const x = async (display, tool, ...args) => {
  try {
    return (await run(tool, ["-display", display, ...args], { encoding: "utf8" })).stdout;
  } catch (error) {
    return `${error.stdout || ""}${error.stderr || ""}`;
  }
};

const size = (text) => {
  const width = /Width: (\d+)/.exec(text);
  const height = /Height: (\d+)/.exec(text);
  return width && height ? { width: Number(width[1]), height: Number(height[1]) } : null;
};

// One look at the program's window: whether it exists and is on screen, the frame extents the
// window manager published, and the size of the window it was put into.
async function look(display) {
  const tree = await x(display, "xwininfo", "-root", "-tree");
  const line = tree.split("\n").find((l) => l.includes(`"${TITLE}": (`));
  if (!line) return { exists: false };
  const id = line.trim().split(/\s+/)[0];
  const [info, props] = await Promise.all([
    x(display, "xwininfo", "-id", id, "-tree", "-stats"),
    x(display, "xprop", "-id", id, "_NET_FRAME_EXTENTS"),
  ]);
  const parent = /Parent window id: (0x[0-9a-f]+)( \(the root window\))?/.exec(info);
  const frameWindow = parent && !parent[2] ? size(await x(display, "xwininfo", "-id", parent[1])) : null;
  const extents = /= (\d+), (\d+), (\d+), (\d+)/.exec(props);
  return {
    exists: true,
    id,
    viewable: /Map State: IsViewable/.test(info),
    client: size(info),
    frameWindow,
    extents: extents ? extents.slice(1).map(Number) : null,
  };
}

const framed = (seen) =>
  seen.viewable &&
  ((seen.extents && seen.extents.some((n) => n > 0)) ||
    (seen.frameWindow && seen.client &&
      (seen.frameWindow.width > seen.client.width || seen.frameWindow.height > seen.client.height)));

// Starts the program under openbox with a watcher that looks at the window every few
// milliseconds from before the program starts until stop() is called.
async function startWatched(env = {}) {
  const scratch = mkdtempSync(join(tmpdir(), "evrin-start-frame-"));
  const file = join(scratch, "display");
  const looks = [];
  let stopped = false;
  let display = null;
  const watching = (async () => {
    while (!stopped) {
      if (!display && existsSync(file)) display = readFileSync(file, "utf8").trim() || null;
      if (display) looks.push(await look(display));
      await new Promise((done) => setTimeout(done, 5));
    }
  })();
  const stop = async () => {
    stopped = true;
    await watching;
    return looks;
  };
  let session;
  try {
    session = await DesktopSession.start({
      browser: around,
      env: { EVRIN_REAL_BINARY: binaryPath(), EVRIN_DISPLAY_FILE: file, EVRIN_WM: "openbox", ...env },
    });
  } catch (error) {
    await stop();
    removeFolder(scratch);
    throw error;
  }
  session.display = readFileSync(file, "utf8").trim();
  return { session, stop, scratch, looks };
}

// The page's caption settled: its mode is known and, when it draws its own, its buttons are in.
const captionSettled = (session) =>
  waitFor(async () => {
    const state = await session.execute(
      `return { mode: window.EvrinTitlebar?.mode() ?? null,
                buttons: document.querySelectorAll(".kv-caption-btn").length };`);
    if (state.mode === "system") return state;
    return state.mode === "integrated" && state.buttons > 0 ? state : undefined;
  }, { what: "the page's caption" });

const installTwice = (session) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     __DESKTOP__.core.invoke("titlebar_install", {}).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, reason: String(error) }));`);

describe("starting with the page's own caption (no setting stored)", () => {
  let started;
  let looks;

  startAndStop(async () => {
    started = await startWatched();
    const { session } = started;
    await session.pageShown();
    await captionSettled(session);
    // Asked again, as the page does on every load, it must change nothing.
    assert.deepEqual(await installTwice(session), { ok: true, value: null });
    // Some more looks once everything the page does at start has been done.
    const count = started.looks.length;
    await waitFor(() => (started.looks.length >= count + 10 ? true : undefined), { what: "ten more looks" });
    looks = await started.stop();
  }, async () => {
    await started?.session.close();
    if (started) removeFolder(started.scratch);
  });

  test("the watcher was there before the window, and saw it on screen", () => {
    assert.equal(looks[0].exists, false, "the window existed before the watcher's first look");
    assert.ok(looks.some((seen) => seen.viewable), `never saw the window on screen in ${looks.length} looks`);
  });

  test("no native frame at any moment of start-up", () => {
    const first = looks.find(framed);
    assert.equal(first, undefined, `a frame was seen: ${JSON.stringify(first)}`);
    const last = looks.findLast((seen) => seen.viewable);
    assert.deepEqual(last.extents, [0, 0, 0, 0]);
  });

  test("the window asks for no decorations and is named by the desktop identifier", async () => {
    const { session } = started;
    const id = looks.findLast((seen) => seen.exists).id;
    const props = await x(session.display, "xprop", "-id", id, "_MOTIF_WM_HINTS", "WM_CLASS", "_NET_WM_NAME");
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    assert.match(props, new RegExp(`WM_CLASS\\(STRING\\) = "${IDENTIFIER}", "${IDENTIFIER}"`));
    assert.match(props, new RegExp(`_NET_WM_NAME\\(UTF8_STRING\\) = "${TITLE}"`));
  });

  test("the page's stores stay in the folders named after the program's old name", async () => {
    const { session } = started;
    await session.execute(`localStorage.setItem("kv-start-frame", "kept")`);
    const data = join(session.home, "data");
    await waitFor(() => (existsSync(join(data, "evrinpellam", "localstorage")) ? true : undefined),
      { what: "the local storage folder" });
    assert.equal(existsSync(join(data, IDENTIFIER)), false);
    assert.equal(existsSync(join(session.home, "cache", IDENTIFIER)), false);
  });
});

describe("starting with the system's caption chosen in the settings", () => {
  let started;
  let config;

  startAndStop(async () => {
    config = mkdtempSync(join(tmpdir(), "evrin-start-frame-config-"));
    mkdirSync(join(config, IDENTIFIER));
    writeFileSync(join(config, IDENTIFIER, "settings.json"), JSON.stringify({ titlebar: "system" }));
    // WebKitWebDriver now and then never hears from the program it started (its new-session
    // request runs out after 90 s); one more start tells that apart from a window that fails.
    for (let attempt = 1; ; attempt += 1) {
      try {
        started = await startWatched({ XDG_CONFIG_HOME: config });
        break;
      } catch (error) {
        if (attempt >= 2) throw error;
      }
    }
    await started.session.pageShown();
  }, async () => {
    await started?.session.close();
    if (started) removeFolder(started.scratch);
    if (config) removeFolder(config);
  });

  test("the window keeps the native frame and the page draws no caption", async () => {
    const { session } = started;
    assert.equal((await captionSettled(session)).mode, "system");
    const seen = await waitFor(async () => {
      const now = await look(session.display);
      return framed(now) ? now : undefined;
    }, { what: "the window manager's frame" });
    assert.ok(seen.extents.some((n) => n > 0), JSON.stringify(seen));
    const hints = await x(session.display, "xprop", "-id", seen.id, "_MOTIF_WM_HINTS");
    assert.doesNotMatch(hints, /0x2, 0x0, 0x0/);
    await started.stop();
  });
});
