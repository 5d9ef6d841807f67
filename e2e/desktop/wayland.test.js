// The window as a native Wayland client, under weston's headless compositor on a 1920 x 1080
// output, as on GNOME's Wayland session: the window cannot be shaped there, so the page's
// outline is square like the window, and a 1440 x 900 window that fits opens at that size.
import { test } from "node:test";
import { startAndStop } from "../support/hooks.js";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DesktopSession, removeFolder, stopProcess, waitFor } from "./support/desktop-session.js";

const SOCKET = "evrin-wayland-test";

let runtime;
let weston;
let session;

startAndStop(async () => {
  runtime = mkdtempSync(join(tmpdir(), "evrin-wayland-"));
  weston = spawn("weston", ["--backend=headless-backend.so", `--socket=${SOCKET}`, "--width=1920",
    "--height=1080", "--idle-time=0", "--no-config"], {
    env: { ...process.env, XDG_RUNTIME_DIR: runtime },
    stdio: "ignore",
  });
  await waitFor(() => (existsSync(join(runtime, SOCKET)) ? true : undefined), { what: "weston's socket" });
  session = await DesktopSession.start({
    env: { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: SOCKET, GDK_BACKEND: "wayland", XDG_CURRENT_DESKTOP: "GNOME" },
  });
  await session.pageShown();
}, async () => {
  await session?.close();
  await stopProcess(weston);
  if (runtime) removeFolder(runtime);
});

const settle = (expression) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve().then(() => ${expression}).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, reason: String(error) }));`);

test("weston is installed (scripts/setup installs it)", () => {
  assert.equal(spawnSync("weston", ["--version"]).status, 0);
});

test("no corner radius where the window cannot be shaped: the outline is square", async () => {
  const appearance = await settle(`__DESKTOP__.core.invoke("titlebar_appearance", {})`);
  assert.ok(appearance.ok, appearance.reason);
  assert.equal(appearance.value.cornerRadius, 0);
  const drawn = await waitFor(async () => {
    const state = await session.execute(
      `return { mode: window.EvrinTitlebar?.mode() ?? null,
                buttons: document.querySelectorAll(".kv-caption-btn").length > 0,
                radius: getComputedStyle(document.documentElement).getPropertyValue("--kv-window-radius").trim(),
                outline: getComputedStyle(document.body, "::after").borderTopLeftRadius };`);
    // The buttons are built once the page has the appearance and set the radius.
    return state.mode === "integrated" && state.buttons ? state : undefined;
  }, { what: "the page's caption" });
  assert.deepEqual(drawn, { mode: "integrated", buttons: true, radius: "0px", outline: "0px" });
});

const startSize = async (target) => {
  const outcome = await target.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all([__DESKTOP__.window.innerSize(), __DESKTOP__.window.isMaximized()]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, reason: String(error) }));`);
  assert.ok(outcome.ok, outcome.reason);
  return outcome.value;
};

test("a 1440 x 900 window on a 1920 x 1080 output opens at its size, not maximised", async () => {
  assert.deepEqual(await startSize(session), [{ width: 1440, height: 900 }, false]);
});

test("with the system's caption, the toolkit's invisible shadow margin does not count as frame", async () => {
  // The toolkit then draws its own caption with a shadow margin around the window.
  const config = join(runtime, "config");
  mkdirSync(join(config, "org.evrinoffice.pellam"), { recursive: true });
  writeFileSync(join(config, "org.evrinoffice.pellam", "settings.json"), JSON.stringify({ titlebar: "system" }));
  const system = await DesktopSession.start({
    env: { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: SOCKET, GDK_BACKEND: "wayland", XDG_CURRENT_DESKTOP: "GNOME",
      XDG_CONFIG_HOME: config },
  });
  try {
    await system.pageShown();
    const mode = () => system.execute("return window.EvrinTitlebar?.mode() ?? null");
    assert.equal(await waitFor(async () => (await mode()) ?? undefined, { what: "the page's caption mode" }), "system");
    assert.deepEqual(await startSize(system), [{ width: 1440, height: 900 }, false]);
  } finally {
    await system.close();
  }
});
