// The sign-in card of the real window while a sign-in is under way, with a stand-in browser the
// test controls: the helper's step on the card, the consent address to copy when no browser came
// up, Cancel by mouse and by keyboard, an opener that cannot be started, and at last a sign-in that
// goes through. Then a restart whose account site does not answer: the kept copy's board is drawn
// and read again without waiting for the account's name.
import { test } from "node:test";
import { spawn } from "node:child_process";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, renameSync, symlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { DesktopSession, removeFolder, waitFor } from "./support/desktop-session.js";
import { startSuiteServer } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { startGateway, windowUser } from "./support/app-window.js";
import { startAndStop } from "../support/hooks.js";

const here = dirname(fileURLToPath(import.meta.url));
const RECORDING_BROWSER = join(here, "support/recording-browser/xdg-open");
const SHOTS = join(here, "..", "artifacts", "sign-in-card");
const KEY = { tab: "\uE004", enter: "\uE007", shift: "\uE008", control: "\uE009" };

let server;
let account;
let api;
let config;
let session;
let user;
let tools;

const opened = () => readFileSync(join(tools, "opened"), "utf8").split("\n").filter(Boolean);
const browserMode = (mode) => writeFileSync(join(tools, "mode"), mode);

async function openWindow() {
  session = await DesktopSession.start({
    env: {
      XDG_CONFIG_HOME: config.home,
      XDG_CACHE_HOME: join(config.home, "cache"),
      // Only what the test put there: the opener fails for want of an xdg-open once it is moved.
      PATH: join(tools, "bin"),
      EVRIN_OPENED_FILE: join(tools, "opened"),
      EVRIN_BROWSER_MODE_FILE: join(tools, "mode"),
      EVRIN_NODE: process.execPath,
      EVRIN_STAND_IN_BROWSER: join(here, "support/stand-in-browser/xdg-open"),
      EVRINPELLAM_STAND_IN_USER: "ada",
    },
  });
  await session.pageShown();
  user = windowUser(session);
}

startAndStop(async () => {
  server = await startSuiteServer({ demo: true });
  // The account site and the tracker API each behind a gateway of their own, so that the
  // account site alone can be held back while the reads are logged.
  account = await startGateway(server.url);
  api = await startGateway(server.url);
  config = configFor(account.url);
  writeFileSync(config.settingsPath, JSON.stringify({ accountSite: account.url, pellamApiBase: `${api.url}/api` }),
    { mode: 0o600 });
  tools = join(config.home, "tools");
  mkdirSync(join(tools, "bin"), { recursive: true });
  copyFileSync(RECORDING_BROWSER, join(tools, "bin", "xdg-open"));
  symlinkSync("/usr/bin/WebKitWebDriver", join(tools, "bin", "WebKitWebDriver"));
  writeFileSync(join(tools, "opened"), "");
  browserMode("nothing");
  await openWindow();
}, async () => {
  await session?.close();
  await account?.stop();
  await api?.stop();
  await server?.stop();
  if (config) removeFolder(config.home);
});

async function press(...keys) {
  const actions = [];
  for (const key of keys) {
    if (Array.isArray(key)) {
      for (const held of key) actions.push({ type: "keyDown", value: held });
      for (const held of [...key].reverse()) actions.push({ type: "keyUp", value: held });
    } else {
      actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    }
  }
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions }] });
  await session.command("DELETE", "/actions");
}

const focused = () => session.execute("return document.activeElement?.getAttribute('data-action') ?? null;");
const cardState = () => session.execute("return document.querySelector('.signin-card')?.getAttribute('data-signin') ?? null;");
const cardIs = (state) => waitFor(async () => ((await cardState()) === state ? true : undefined),
  { what: `the sign-in card to be ${state}`, timeout: 30000 });

// The card in both themes at both widths, for people to look at.
async function keepScreenshots(name) {
  mkdirSync(SHOTS, { recursive: true });
  for (const width of [1440, 430]) {
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      __DESKTOP__.window.setSize({ width: arguments[0], height: 820 }).then(done, done);`, [width]);
    await waitFor(async () => (Math.abs((await session.execute("return window.innerWidth;")) - width) <= 2 ? true : undefined),
      { what: `a window ${width} px wide` });
    for (const theme of ["light", "dark"]) {
      // Taken once the new theme has been painted.
      await session.executeAsync(`const done = arguments[arguments.length - 1];
        document.documentElement.setAttribute("data-theme", arguments[0]);
        requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`, [theme]);
      const shot = await session.command("GET", "/screenshot");
      writeFileSync(join(SHOTS, `${name}-${theme}-${width}.png`), Buffer.from(shot, "base64"));
    }
  }
  await session.execute("document.documentElement.removeAttribute('data-theme');");
}

test("the card shows the helper's step and offers the address the browser was given", async () => {
  await cardIs("start");
  await keepScreenshots("start");
  await user.click('.signin-card [data-action="sign-in"]');
  await cardIs("waiting");
  assert.equal(await user.text(".signin-card .signin-step"), "Waiting for your browser...");
  assert.equal(opened().length, 1);

  await user.click('.signin-card [data-action="copy-sign-in-link"]');
  await user.shown(".signin-card .signin-copied");
  // Pasted as a person would, into a scratch field: a script may not read the clipboard.
  await session.execute(`const field = document.createElement("textarea");
    field.id = "paste-here"; document.body.append(field); field.focus();`);
  await press([KEY.control, "v"]);
  const copied = await session.execute(`const field = document.getElementById("paste-here");
    const text = field.value; field.remove(); return text;`);
  assert.equal(copied, opened()[0]);
  assert.ok(copied.startsWith(`${account.url}/account/authorize/?redirect=`), copied);
  await keepScreenshots("waiting");
});

test("Cancel brings the card back to its start, and the cancelled attempt's browser signs nothing in", async () => {
  await user.click('.signin-card [data-action="cancel-sign-in"]');
  await cardIs("start");
  assert.equal(await user.find(".signin-card [role=alert]"), undefined, "a Cancel is no failure");
  assert.equal(await focused(), "sign-in", "the focus goes back to the sign-in button");

  // The person finishes the consent in a browser after all: the window's listener, whose wait the
  // host lets run to its end, hears it, and the page turns nothing into a token.
  const before = account.reached.length;
  const browser = spawn(process.execPath, [join(here, "support/stand-in-browser/xdg-open"), opened()[0]],
    { env: { ...process.env, EVRINPELLAM_STAND_IN_USER: "ada" }, stdio: "ignore" });
  assert.equal(await new Promise((done) => browser.once("exit", done)), 0, "the stand-in browser reached the window");
  // Nothing marks a token that is never asked for: the exchange, had it been sent, would reach
  // the account site within moments of the redirect, so the test looks for two seconds.
  const deadline = Date.now() + 2000;
  while (Date.now() < deadline) {
    assert.deepEqual(account.reached.slice(before).filter((line) => !line.includes("/account/authorize/")), []);
    assert.equal(config.settings().accountToken, undefined);
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.equal(await cardState(), "start");
});

test("the card works from the keyboard: Enter starts, Tab reaches the link and Cancel, Enter cancels", async () => {
  assert.equal(await focused(), "sign-in");
  await press(KEY.enter);
  await cardIs("waiting");
  assert.equal(await focused(), "cancel-sign-in", "the focus moves to Cancel");
  await press([KEY.shift, KEY.tab]);
  assert.equal(await focused(), "copy-sign-in-link");
  await press(KEY.tab);
  assert.equal(await focused(), "cancel-sign-in");
  await press(KEY.enter);
  await cardIs("start");
  assert.equal(await focused(), "sign-in");
});

test("an opener that cannot be started is said on the card in a sentence", async () => {
  renameSync(join(tools, "bin", "xdg-open"), join(tools, "xdg-open"));
  try {
    await user.click('.signin-card [data-action="sign-in"]');
    await cardIs("failed");
    assert.equal(await user.text('.signin-card [role="alert"]'),
      "Pellam could not open your web browser, so the sign-in did not start.");
    assert.match(await user.text(".signin-card .signin-detail"), /^Could not open the browser/);
    assert.ok(await user.find('.signin-card [data-action="sign-in"]'), "a new try is offered");
    await keepScreenshots("failed");
  } finally {
    renameSync(join(tools, "xdg-open"), join(tools, "bin", "xdg-open"));
  }
});

test("a browser that approves the sign-in takes the card away and shows the boards", async () => {
  browserMode("approve");
  await user.click('.signin-card [data-action="sign-in"]');
  await user.shown(".board-row");
  assert.ok(config.settings().accountToken, "the device token is stored");
  await user.click(".board-row[data-board] .br-name");
  await user.shown(".wcard");
  await waitFor(() => (config.settings()["ui.lastBoard"] ? true : undefined), { what: "the last board to be kept" });
});

test("with the account site not answering, a restart draws the kept board and reads it again at once", async () => {
  const board = config.settings()["ui.lastBoard"];
  await session.close();
  writeFileSync(config.settingsPath, JSON.stringify({ ...config.settings(), "ui.startView": "last" }), { mode: 0o600 });
  account.close();
  const before = api.reached.length;
  await openWindow();
  try {
    await user.shown(`.wcard[data-board="${board}"]`);
    // The host waits up to 30 s for the account site; its question is still out.
    assert.ok(account.waitingCount() > 0, "the board came before the account site answered");
    await waitFor(() => (api.reached.slice(before).some((line) => line.startsWith("GET /api/pellam/")) ? true : undefined),
      { what: "the board to be read again" });
  } finally {
    account.open();
  }
});
