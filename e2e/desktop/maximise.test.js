// Maximising the real window under a real window manager (openbox): the page's caption and frame
// follow the window's state, whichever way the window was maximised. The window manager sets the
// state after it has resized the window, so a page that looks only when the size changes sees the
// old state.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { DesktopSession, binaryPath, removeFolder, waitFor } from "./support/desktop-session.js";
import { startAndStop } from "../support/hooks.js";

const here = dirname(fileURLToPath(import.meta.url));
const around = join(here, "support/around-window.sh");
const SHOTS = join(here, "..", "artifacts", "maximise");

let session;
let scratch;

startAndStop(async () => {
  scratch = mkdtempSync(join(tmpdir(), "evrin-maximise-"));
  session = await DesktopSession.start({
    browser: around,
    env: { EVRIN_REAL_BINARY: binaryPath(), EVRIN_WM: "openbox" },
  });
  await session.pageShown();
  await waitFor(async () => ((await session.execute(
    "return window.EvrinTitlebar?.mode() === 'integrated' && document.querySelectorAll('.kv-caption-btn').length === 3;",
  )) ? true : undefined), { what: "the page's caption" });
}, async () => {
  await session?.close();
  if (scratch) removeFolder(scratch);
});

// What the page shows of the window's state: the root's mark, the maximise button's label and
// whether the drawn 1 px frame is there.
const pageState = () => session.execute(`
  const root = document.documentElement;
  const frame = getComputedStyle(document.body, "::after");
  return {
    maximised: root.getAttribute("data-window-maximized"),
    label: document.querySelector(".kv-caption-max").getAttribute("aria-label"),
    frame: frame.content !== "none" && frame.borderTopStyle !== "none",
  };`);
const hostSays = () => session.executeAsync(`const done = arguments[arguments.length - 1];
  __DESKTOP__.window.isMaximized().then(done, () => done(null));`);

async function settlesAs(maximised) {
  await waitFor(async () => ((await hostSays()) === maximised ? true : undefined),
    { what: `the window manager to ${maximised ? "maximise" : "restore"} the window` });
  const expected = maximised
    ? { maximised: "true", label: "Restore", frame: false }
    : { maximised: "false", label: "Maximise", frame: true };
  await waitFor(async () => {
    const now = await pageState();
    return JSON.stringify(now) === JSON.stringify(expected) ? true : undefined;
  }, { what: `the page to show ${JSON.stringify(expected)} (it shows ${JSON.stringify(await pageState())})`, timeout: 10000 });
}

async function keepScreenshot(name) {
  mkdirSync(SHOTS, { recursive: true });
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
  writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(await session.command("GET", "/screenshot"), "base64"));
}

async function clickMaximise() {
  const [found] = await session.command("POST", "/elements", { using: "css selector", value: ".kv-caption-max" });
  await session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
}

test("the caption's button maximises the window, and the page drops its frame and offers Restore", async () => {
  await settlesAs(false);
  await clickMaximise();
  await settlesAs(true);
  await keepScreenshot("maximised");
  await clickMaximise();
  await settlesAs(false);
  await keepScreenshot("restored");
});

test("a window that already fills the screen changes no size when maximised, and the page follows all the same",
  async () => {
    const screen = await session.execute("return { width: screen.availWidth, height: screen.availHeight };");
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      __DESKTOP__.window.setSize(arguments[0]).then(done, done);`, [screen]);
    await waitFor(async () => {
      const inner = await session.execute("return { width: innerWidth, height: innerHeight };");
      return inner.width === screen.width && inner.height === screen.height ? true : undefined;
    }, { what: `the window to fill the ${screen.width} x ${screen.height} screen` });
    await settlesAs(false);
    await clickMaximise();
    await settlesAs(true);
    await clickMaximise();
    await settlesAs(false);
  });
