// One window per person, and links that open in it. The window runs on a display of its own
// with a window manager, and on a session bus of the test's own, which is how a later start
// finds it: a second start raises the window and ends with status 0, and a second start with an
// evrinpellam: link opens what the link names in the window that is already open. A link that
// names nothing is refused without moving the window anywhere; a start with a link opens the
// window there; Copy link in a card's menu copies the browser build's address.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  DesktopSession, PAGE_ORIGIN, binaryPath, waitFor, removeFolder, startSessionBus, startXvfb, stopProcess, stopEach,
} from "./support/desktop-session.js";
import { windowUser } from "./support/app-window.js";
import { serverBinary, startSuiteServer } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { signIn } from "./support/page-modules.js";
import { startAndStop } from "../support/hooks.js";

const OPENBOX = "/usr/bin/openbox";
const APP_CLASS = "org.evrinoffice.pellam";
const REFUSED_LINK = "That link does not name a board or a task, so nothing was opened.";
const REFUSED_ARGUMENTS = "EvrinPellam takes no arguments other than one evrinpellam: link; nothing was opened.\n";
// Only a guard against a start that never ends; how long a start takes is printed, not judged.
const START_LIMIT_MS = 30000;

let server;
let config;
let display;
let windowManager;
let bus;
let session;
let user;
let env;
let scratch;

// Starts the program as a person or the desktop does, on the window's display and bus, and
// waits for it to end: its status, what it wrote, and how long it ran.
function startAgain(args = []) {
  return new Promise((done, fail) => {
    const started = Date.now();
    const child = spawn(binaryPath(), args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      fail(new Error(`A start with ${JSON.stringify(args)} was still running after ${START_LIMIT_MS} ms`));
    }, START_LIMIT_MS);
    child.once("error", fail);
    child.once("exit", (code) => {
      clearTimeout(timer);
      done({ code, stdout, stderr, ms: Date.now() - started });
    });
  });
}

// The program's windows on the display that are mapped.
function shownWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--class", APP_CLASS], {
      env: { ...process.env, DISPLAY: display.display }, encoding: "utf8",
    }).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool ends with status 1 when it finds none
  }
}

const KEYS = { down: "\uE015", enter: "\uE007", ctrl: "\uE009" };
async function press(...keys) {
  const actions = [];
  for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions }] });
}

const script = (body, args = []) => session.execute(body, args);
const inWindow = (body) => session.executeAsync(
  `const done = arguments[arguments.length - 1]; Promise.resolve().then(() => ${body}).then((value) => done({ value }), (error) => done({ failed: String(error) }));`,
);
const windowState = async () => (await inWindow(
  "Promise.all([__DESKTOP__.window.isMinimized(), __DESKTOP__.window.isFocused()])")).value;
const inspectorItem = () => script("return document.getElementById('inspector')?.getAttribute('data-item') ?? null;");

// A task on the first board, as the board's card names it.
async function someTask() {
  if (!(await user.find(".board-row"))) await goHome();
  await user.click(".board-row .br-name");
  await user.shown(".wcard[data-item]");
  return script(`const card = document.querySelector(".wcard[data-item]");
    return { board: card.getAttribute("data-board"), item: card.getAttribute("data-item"),
             title: card.querySelector(".wc-title").textContent.trim() };`);
}

async function goHome() {
  await user.click('[data-action="go-home"]');
  await user.shown(".board-row");
}

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  if (!existsSync(OPENBOX)) throw new Error("openbox is not installed; scripts/setup installs it");
  server = await startSuiteServer({ demo: true });
  config = configFor(server.url);
  scratch = mkdtempSync(join(tmpdir(), "evrinpellam-one-instance-"));
  display = await startXvfb("1600x1000x24");
  windowManager = spawn(OPENBOX, ["--sm-disable"], { env: { ...process.env, DISPLAY: display.display }, stdio: "ignore" });
  bus = await startSessionBus();
  const shared = { XDG_CONFIG_HOME: config.home, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  session = await DesktopSession.start({ env: shared });
  env = {
    ...process.env, ...shared, HOME: session.home,
    XDG_DATA_HOME: join(session.home, "data"), XDG_CACHE_HOME: join(session.home, "cache"),
  };
  delete env.EVRINPELLAM_AUTOMATION;
  delete env.WAYLAND_DISPLAY;
  delete env.GDK_BACKEND;
  user = windowUser(session);
  await session.pageShown();
  await signIn(session, server.url, "ada");
  await session.navigate(`${PAGE_ORIGIN}/index.html`);
  await user.shown(".board-row .br-name");
}, async () => {
  await stopEach([
    () => session?.close(),
    () => stopProcess(bus?.process),
    () => stopProcess(windowManager),
    () => stopProcess(display?.process),
    () => server?.stop(),
    () => config && removeFolder(config.home),
    () => scratch && removeFolder(scratch),
  ]);
});

test("a second start raises the minimised window and ends with status 0, leaving one window", async () => {
  assert.equal(shownWindows().length, 1);
  await inWindow("__DESKTOP__.window.minimize()");
  await waitFor(async () => ((await windowState())[0] ? true : undefined), { what: "the window to be minimised" });

  const again = await startAgain();
  console.log(`# the second start ended after ${again.ms} ms`);
  assert.deepEqual([again.code, again.stdout, again.stderr], [0, "", ""]);
  const [minimised, focused] = await waitFor(async () => {
    const state = await windowState();
    return !state[0] && state[1] ? state : undefined;
  }, { what: "the window to come back with the focus" });
  assert.deepEqual([minimised, focused], [false, true]);
  assert.equal(shownWindows().length, 1);
  assert.equal(await script("return document.querySelectorAll('.board-row').length > 0;"), true,
    "the window kept its page");
});

test("a second start with a task's link opens that task in the first window", async () => {
  const task = await someTask();
  await goHome();
  const again = await startAgain([`evrinpellam://b/${encodeURIComponent(task.board)}/t/${encodeURIComponent(task.item)}`]);
  assert.deepEqual([again.code, again.stderr], [0, ""]);
  await waitFor(async () => ((await inspectorItem()) === task.item ? true : undefined), { what: "the linked task to open" });
  assert.equal(await script("return document.getElementById('insp-title').value.trim();"), task.title);
  assert.equal(shownWindows().length, 1);
});

test("a board's link opens the board", async () => {
  const task = await someTask();
  await goHome();
  const again = await startAgain([`evrinpellam://b/${encodeURIComponent(task.board)}`]);
  assert.equal(again.code, 0);
  await user.shown(`.wcard[data-item="${task.item}"]`);
  assert.equal(await inspectorItem(), null, "no task is open");
});

test("a link that names no board or task is refused and the window stays where it was", async () => {
  await goHome();
  const links = [
    "evrinpellam://b/../settings",
    "evrinpellam://someone@b/1/t/2",
    "evrinpellam://b/1%2Ft%2F2",
    "evrinpellam://settings",
  ];
  for (const link of links) {
    await script("document.getElementById('toast').textContent = '';");
    const again = await startAgain([link]);
    assert.equal(again.code, 0, link);
    await waitFor(async () => ((await user.text("#toast")) === REFUSED_LINK ? true : undefined), { what: `the refusal of ${link}` });
    assert.equal(await script("return document.querySelectorAll('.board-row').length > 0 && !document.getElementById('inspector');"), true, link);
  }
});

test("anything but one link on the command line ends that start with status 2 and leaves the window alone", async () => {
  await goHome();
  const cases = [
    ["https://office.evrin.example/pellam/b/1"],
    ["javascript:alert(1)"],
    ["--help"],
    ["evrinpellam://b/1", "evrinpellam://b/2"],
    [" evrinpellam://b/1"],
  ];
  for (const args of cases) {
    const again = await startAgain(args);
    assert.deepEqual([again.code, again.stdout, again.stderr], [2, "", REFUSED_ARGUMENTS], JSON.stringify(args));
  }
  assert.equal(await script("return document.querySelectorAll('.board-row').length > 0 && !document.getElementById('inspector');"), true);
  assert.equal(shownWindows().length, 1);
});

test("Copy link in a task card's menu copies the browser build's address of the task", async () => {
  const task = await someTask();
  // The boot installs the menu where the window gives its scripts a type; otherwise it is
  // installed here the boot's way, over the desktop adapter's suite site.
  await inWindow(`import("./views/context-menu.js").then((menu) => menu.installContextMenu(window, {
    say: (text) => { document.getElementById("toast").textContent = text; },
    linkFor: async (route) => {
      const [links, desktop] = await Promise.all([import("./model/links.js"), import("./platform/desktop.js")]);
      return links.browserAddress(route, await desktop.createDesktopPlatform(window).site());
    },
  }))`);
  await script("document.getElementById('toast').textContent = '';");
  // The menu opens on the card as a right-click opens it; the item is chosen from the keyboard,
  // as the clipboard takes a copy only from something the person did.
  await inWindow(`(async () => {
    const card = document.querySelector('.wcard[data-item="' + CSS.escape(${JSON.stringify(task.item)}) + '"]');
    const box = card.getBoundingClientRect();
    card.dispatchEvent(new MouseEvent("contextmenu", {
      bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10, button: 2,
    }));
  })()`);
  await user.shown('.context-menu[data-depth="0"]');
  assert.equal(await script("return document.activeElement?.textContent?.trim() ?? null;"), "Open task");
  await press(KEYS.down);
  assert.equal(await script("return document.activeElement?.textContent?.trim() ?? null;"), "Copy link");
  await press(KEYS.enter);
  let toast = "";
  await waitFor(async () => {
    toast = await user.text("#toast");
    return toast === "Copied." ? true : undefined;
  }, { what: "the copy" }).catch((error) => assert.fail(`${error.message}; the toast said ${JSON.stringify(toast)}`));
  // What the menu copied is on the system clipboard: the keyboard's paste brings it back.
  await script("document.getElementById('search').value = '';");
  await user.click("#search");
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [
    { type: "keyDown", value: KEYS.ctrl }, { type: "keyDown", value: "v" }, { type: "keyUp", value: "v" }, { type: "keyUp", value: KEYS.ctrl },
  ] }] });
  const expected = `${server.url}/pellam/b/${encodeURIComponent(task.board)}/t/${encodeURIComponent(task.item)}`;
  let pasted = "";
  await waitFor(async () => {
    pasted = await script("return document.getElementById('search').value;");
    return pasted === expected ? true : undefined;
  }, { what: "the copied link pasted from the keyboard" }).catch(() => assert.equal(pasted, expected));
  await session.command("POST", `/element/${await user.find("#search")}/clear`, {});
});

test("a start with a task's link opens the window on that task", async () => {
  const task = await someTask();
  await session.close();
  session = null;
  const wrapper = join(scratch, "evrinpellam-with-link");
  const link = `evrinpellam://b/${encodeURIComponent(task.board)}/t/${encodeURIComponent(task.item)}`;
  writeFileSync(wrapper, `#!/bin/sh\nexec "${binaryPath()}" '${link}'\n`);
  chmodSync(wrapper, 0o755);
  await waitFor(() => (shownWindows().length === 0 ? true : undefined), { what: "the first window to go" });
  session = await DesktopSession.start({
    browser: wrapper,
    env: { XDG_CONFIG_HOME: config.home, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  user = windowUser(session);
  await session.pageShown();
  await waitFor(async () => ((await inspectorItem()) === task.item ? true : undefined), { what: "the linked task to open", timeout: 30000 });
  assert.equal(await script("return document.getElementById('insp-title').value.trim();"), task.title);
});

test("without a session bus every start opens a window of its own, as before", async () => {
  await session.close();
  session = null;
  await waitFor(() => (shownWindows().length === 0 ? true : undefined), { what: "the earlier window to go" });
  const noBus = { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(scratch, "no-bus")}` };
  session = await DesktopSession.start({
    env: { XDG_CONFIG_HOME: config.home, DISPLAY: display.display, ...noBus },
  });
  await session.pageShown();
  const second = spawn(binaryPath(), [], { env: { ...env, ...noBus }, stdio: "ignore" });
  try {
    await waitFor(() => (shownWindows().length === 2 ? true : undefined), { what: "a second window", timeout: 60000 });
    assert.equal(second.exitCode, null, "the second start is still running its own window");
  } finally {
    await stopProcess(second);
  }
});
