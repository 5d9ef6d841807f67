// The real window's own caption and right-click menu, used as a person uses them: the caption
// row of the header holds the window buttons, which maximise, restore, minimise and close the
// window; a right-click on a task card opens its menu, which the keys drive and Escape closes;
// the text menu of a field copies and pastes.
//
// Maximising and minimising need a window manager: the window runs on a display of its own with
// openbox when Debian's openbox is installed; without it those two checks are skipped and say so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { DesktopSession, PAGE_ORIGIN, waitFor, removeFolder, startXvfb, stopProcess, stopEach } from "./support/desktop-session.js";
import { serverBinary, startSuiteServer } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { signIn } from "./support/page-modules.js";
import { startAndStop } from "../support/hooks.js";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const KEYS = {
  down: "\uE015", up: "\uE013", right: "\uE014", enter: "\uE007", escape: "\uE00C",
  home: "\uE011", end: "\uE010", shift: "\uE008", ctrl: "\uE009",
};
const OPENBOX = "/usr/bin/openbox";

const SHOTS = join(dirname(fileURLToPath(import.meta.url)), "..", "artifacts", "shell");

// The window as it looks now, for people to look at.
async function keepScreenshot(name) {
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(await session.command("GET", "/screenshot"), "base64"));
}

let server;
let config;
let session;
let display;
let windowManager;

const script = (body, args = []) => session.execute(body, args);
const inWindow = (body) => session.executeAsync(
  `const done = arguments[arguments.length - 1]; Promise.resolve().then(() => ${body}).then((value) => done({ value }), (error) => done({ failed: String(error) }));`,
);

async function find(css) {
  const found = await session.command("POST", "/elements", { using: "css selector", value: css });
  return found.length ? found[0][ELEMENT] : undefined;
}
const shown = (css) => waitFor(() => find(css), { what: css, timeout: 30000 });
async function click(css) {
  await session.command("POST", `/element/${await shown(css)}/click`, {});
}
// WebKitWebDriver releases a right button as if it were the left one (a mouseup with button 0
// and then a click), which no person's right-click does; the window's own events are right.
// Until the driver sends the right release, the click that follows a right press is held back.
const HOLD_DRIVER_CLICK = `if (!window.__rightPressGuard) {
  window.__rightPressGuard = true;
  let rightPress = false;
  let hold = false;
  document.addEventListener("mousedown", (event) => { rightPress = event.button === 2; }, true);
  document.addEventListener("mouseup", () => { hold = rightPress; rightPress = false; }, true);
  document.addEventListener("click", (event) => {
    if (!hold) return;
    hold = false;
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
}`;

// At the element's centre, or `fromLeft` pixels in from its left edge (on a field's first words).
async function rightClick(css, { fromLeft = null } = {}) {
  const id = await shown(css);
  await script(HOLD_DRIVER_CLICK);
  const width = fromLeft === null ? 0 : await script("return document.querySelector(arguments[0]).getBoundingClientRect().width;", [css]);
  const x = fromLeft === null ? 0 : Math.round(fromLeft - width / 2);
  await session.command("POST", "/actions", {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: { [ELEMENT]: id }, x, y: 0 },
        { type: "pointerDown", button: 2 },
        { type: "pointerUp", button: 2 },
      ],
    }],
  });
  await session.command("DELETE", "/actions");
}
async function press(...keys) {
  const actions = [];
  for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions }] });
}
const menuEntries = () => script(`return [...document.querySelectorAll('.context-menu[data-depth="0"] > *')]
  .map((node) => node.getAttribute('role') === 'separator' ? '|' : node.querySelector('.context-menu-label').textContent);`);
const focusedItem = () => script("return document.activeElement?.querySelector?.('.context-menu-label')?.textContent ?? null;");
const windowState = async () => (await inWindow("Promise.all([__DESKTOP__.window.isMaximized(), __DESKTOP__.window.isMinimized()])")).value;

// The page boot loads the title bar and the context menu after looking at each file's type;
// where the window's answers carry no type the boot passes them over, so the test loads them
// itself, in the boot's way: a style-sheet link and a script for the title bar, and the
// installer for the menu.
async function loadShellIfMissing() {
  const loaded = await inWindow(`new Promise((done) => setTimeout(done, 1500)).then(async () => {
    const loadedByBoot = typeof window.EvrinTitlebar === "object";
    if (!loadedByBoot) {
      const link = document.createElement("link");
      link.rel = "stylesheet";
      link.href = "./shell/titlebar.css";
      document.head.appendChild(link);
      const script = document.createElement("script");
      script.src = "./shell/titlebar.js";
      document.head.appendChild(script);
    }
    const menu = await import("./views/context-menu.js");
    const installed = await menu.installContextMenu(window, { say: () => {} });
    return { loadedByBoot, installed };
  })`);
  assert.equal(loaded.value?.installed, true, JSON.stringify(loaded));
  if (!loaded.value.loadedByBoot) console.log("# the page boot did not load the title bar; the test loaded it");
}

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startSuiteServer({ demo: true });
  config = configFor(server.url);
  const env = { XDG_CONFIG_HOME: config.home };
  if (existsSync(OPENBOX)) {
    // A display with a window manager on it, so the window can really be maximised and minimised.
    display = await startXvfb("1600x1000x24");
    windowManager = spawn(OPENBOX, [], { env: { ...process.env, DISPLAY: display.display }, stdio: "ignore" });
    env.DISPLAY = display.display;
  }
  session = await DesktopSession.start({ env });
  await session.pageShown();
  await signIn(session, server.url, "ada");
  await session.navigate(`${PAGE_ORIGIN}/index.html`);
  await shown(".board-row .br-name");
  await loadShellIfMissing();
}, async () => {
  await stopEach([
    () => session?.close(),
    () => stopProcess(windowManager),
    () => stopProcess(display?.process),
    () => server?.stop(),
    () => config && removeFolder(config.home),
  ]);
});

test("the header's caption row holds the window buttons in the desktop's order", async () => {
  await shown("[data-kv-caption-host] .kv-caption-buttons .kv-caption-close");
  const caption = await script(`const root = document.documentElement;
    return {
      mode: root.getAttribute('data-titlebar'),
      mount: root.getAttribute('data-titlebar-mount'),
      platform: root.getAttribute('data-caption-platform'),
      labels: [...document.querySelectorAll('[data-kv-caption-host] .kv-caption-btn')].map((b) => b.getAttribute('aria-label')),
      edges: document.querySelectorAll('body > .kv-resize-edge').length,
    };`);
  await keepScreenshot("desktop-caption");
  assert.deepEqual(caption, { mode: "integrated", mount: "host", platform: "linux", labels: ["Minimise", "Maximise", "Close"], edges: 8 });
});

test("the maximise button maximises and restores the window", { skip: !existsSync(OPENBOX) && "openbox is not installed, so nothing can maximise the window" }, async () => {
  assert.deepEqual(await windowState(), [false, false]);
  await click(".kv-caption-max");
  await waitFor(async () => ((await windowState())[0] ? true : undefined), { what: "the window to be maximised" });
  await waitFor(async () => ((await script("return document.querySelector('.kv-caption-max').getAttribute('aria-label');")) === "Restore" ? true : undefined), { what: "the Restore label" });
  assert.equal(await script("return document.documentElement.getAttribute('data-window-maximized');"), "true");
  await click(".kv-caption-max");
  await waitFor(async () => ((await windowState())[0] ? undefined : true), { what: "the window to be restored" });
  await waitFor(async () => ((await script("return document.querySelector('.kv-caption-max').getAttribute('aria-label');")) === "Maximise" ? true : undefined), { what: "the Maximise label" });
});

test("a task card's menu opens on a right-click, follows the keys and closes with Escape", async () => {
  await click(".board-row .br-name");
  await shown(".wcard .wc-title");
  await rightClick(".wcard .wc-title");
  await shown('.context-menu[data-depth="0"]');
  assert.deepEqual(await menuEntries(), ["Open task", "|", "Copy link", "Copy title"]);
  assert.equal(await focusedItem(), "Open task");
  await keepScreenshot("desktop-task-menu");
  await press(KEYS.down);
  assert.equal(await focusedItem(), "Copy link");
  await press(KEYS.down);
  assert.equal(await focusedItem(), "Copy title");
  await press(KEYS.escape);
  await waitFor(async () => ((await find(".context-menu")) ? undefined : true), { what: "the menu to close" });

  // Enter on Open task opens the card's task, as a click on the card does.
  const title = await script("return document.querySelector('.wcard .wc-title').textContent.trim();");
  await rightClick(".wcard .wc-title");
  await shown('.context-menu[data-depth="0"]');
  await press(KEYS.enter);
  await shown("#insp-title");
  assert.equal(await script("return document.getElementById('insp-title').value.trim();"), title);
});

test("the text menu of a field copies, and pastes into another field", async () => {
  await shown("#insp-title");
  const title = await script("return document.getElementById('insp-title').value;");
  const word = title.split(" ")[0];
  // Select the title's first word from the keyboard, then right-click on it.
  await click("#insp-title");
  await press(KEYS.home);
  const keys = [{ type: "keyDown", value: KEYS.shift }];
  for (let i = 0; i < word.length; i += 1) keys.push({ type: "keyDown", value: KEYS.right }, { type: "keyUp", value: KEYS.right });
  keys.push({ type: "keyUp", value: KEYS.shift });
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: keys }] });
  await rightClick("#insp-title", { fromLeft: 8 });
  await shown('.context-menu[data-depth="0"]');
  assert.deepEqual(await menuEntries(), ["Cut", "Copy", "Paste", "|", "Select All"]);
  assert.equal(await focusedItem(), "Cut", "with text selected Cut can be chosen");
  await press(KEYS.down, KEYS.enter);
  await waitFor(async () => ((await find(".context-menu")) ? undefined : true), { what: "the menu to close" });
  assert.equal(await script("return document.getElementById('insp-title').value;"), title, "copying changes nothing");

  // What the menu copied is on the system clipboard: the keyboard's paste brings it back.
  await click("#insp-notes");
  await press(KEYS.end);
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [
    { type: "keyDown", value: KEYS.ctrl }, { type: "keyDown", value: "v" }, { type: "keyUp", value: "v" }, { type: "keyUp", value: KEYS.ctrl },
  ] }] });
  await waitFor(async () => ((await script("return document.getElementById('insp-notes').value;")).endsWith(word) ? true : undefined), {
    what: `the copied ${word} pasted from the keyboard`,
  });
});

// WebKitGTK asks the host before a page reads the clipboard (a clipboard permission request);
// the host allows it for its own page, so the menu's Paste reads the clipboard itself.
test("the text menu's Paste brings the clipboard's text into a field", async () => {
  await script("const notes = document.getElementById('insp-notes'); notes.setSelectionRange(0, 0);");
  const before = await script("return document.getElementById('insp-notes').value;");
  await rightClick("#insp-notes");
  await shown('.context-menu[data-depth="0"]');
  assert.equal(await focusedItem(), "Paste", "with nothing selected the focus starts on Paste");
  await press(KEYS.enter);
  await waitFor(async () => {
    const [value, said] = await script("return [document.getElementById('insp-notes').value, document.getElementById('context-menu-live')?.textContent ?? ''];");
    if (said) throw new Error(said);
    return value !== before ? true : undefined;
  }, { what: "the pasted text", timeout: 5000 });
});

// WebKitWebDriver's element click waits for the page to draw again, which a minimised window
// never does, so these two buttons are pressed from inside the page.
const pressInPage = (css) => session.executeAsync(
  "const done = arguments[arguments.length - 1]; const button = document.querySelector(arguments[0]); done(Boolean(button)); setTimeout(() => button && button.click(), 50);",
  [css],
);

test("the minimise button minimises the window, and the close button closes it", async (t) => {
  if (existsSync(OPENBOX)) {
    assert.equal(await pressInPage(".kv-caption-min"), true);
    await waitFor(async () => ((await windowState())[1] ? true : undefined), { what: "the window to be minimised" });
  } else {
    t.diagnostic("openbox is not installed, so nothing can minimise the window; only closing is checked");
  }
  assert.equal(await pressInPage(".kv-caption-close"), true);
  await waitFor(async () => {
    try {
      await session.url();
      return undefined;
    } catch {
      return true;
    }
  }, { what: "the window to close" });
});
