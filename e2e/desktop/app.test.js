// The real window from sign-in to sign-out, used the way a person does: "Sign in with
// EvrinOffice" opens the consent page in the (stand-in) browser and the boards appear; a task
// edited in the window is saved on the server; a restart shows the kept boards before any request
// reaches the server; signing out empties the page and the kept copy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { DesktopSession, removeFolder } from "./support/desktop-session.js";
import { serverBinary, startSuiteServer } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { STAND_IN_BROWSER, startGateway, windowUser } from "./support/app-window.js";
import { startAndStop } from "../support/hooks.js";

let server;
let gateway;
let config;
let session;
let user;
let boardTitles;

const windowEnv = () => ({
  XDG_CONFIG_HOME: config.home,
  // Kept with the configuration, which is removed once every window is closed.
  XDG_CACHE_HOME: join(config.home, "cache"),
  PATH: `${STAND_IN_BROWSER}:${process.env.PATH}`,
  EVRINPELLAM_STAND_IN_USER: "ada",
});

async function openWindow(env = windowEnv()) {
  session = await DesktopSession.start({ env });
  await session.pageShown();
  user = windowUser(session);
}

// What the server holds, asked from node with the token the window stored.
async function itemsOnServer(boardId) {
  const token = config.settings().accountToken;
  const answer = await fetch(`${server.url}/api/pellam/items/?boardId=${encodeURIComponent(boardId)}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  assert.equal(answer.status, 200);
  const body = await answer.json();
  return Array.isArray(body) ? body : body.items;
}

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startSuiteServer({ demo: true });
  gateway = await startGateway(server.url);
  // The window knows the server only through the gateway, which logs what reaches the server.
  config = configFor(gateway.url);
  await openWindow();
}, async () => {
  await session?.close();
  await gateway?.stop();
  await server?.stop();
  // The web engine's helper processes outlive the window briefly and may still be writing
  // their shader cache.
  if (config) removeFolder(config.home);
});

test("the window opens on the sign-in card and signing in through the browser shows the boards", async () => {
  await user.shown(".signin-card");
  assert.match(await user.text(".signin-card h1"), /Sign in to Pellam/);
  assert.equal(gateway.reached.filter((line) => line.includes("/api/pellam/")).length, 0,
    "nothing is read before a sign-in");

  await user.click('.signin-card [data-action="sign-in"]');
  await user.shown(".board-row");
  boardTitles = await user.texts(".board-row .br-name");
  assert.ok(boardTitles.includes("Website relaunch"), boardTitles.join(", "));
  assert.ok(config.settings().accountToken, "the device token is stored");
});

test("a task edited in the window is saved on the server", async () => {
  await user.click('.board-row[data-board] .br-name');
  await user.shown(".wcard .wc-title");
  const cardTitle = await user.text(".wcard .wc-title");
  await user.click(".wcard .wc-title");
  await user.shown("#insp-title");
  const route = await session.execute("return document.getElementById('inspector').getAttribute('data-item');");
  const boardId = await session.execute("return document.querySelector('.wcard').getAttribute('data-board');");
  await user.type("#insp-title", `${cardTitle} (from the window)`, { clear: true });
  await user.click("#insp-save");
  await user.shown("#toast.show");
  assert.equal(await user.text("#toast"), "Saved");
  const saved = (await itemsOnServer(boardId)).find((item) => String(item.itemId) === String(route));
  assert.equal(saved.titleMarkdown, `${cardTitle} (from the window)`);
  await user.click('#inspector [data-action="close-task"]');
  await user.gone("#inspector");
});

test("a restart shows the kept boards before any request reaches the server", async () => {
  await session.close();
  // Every request now waits at the gateway, so boards on screen can only be the kept copy's.
  gateway.close();
  const before = gateway.reached.length;
  await openWindow();
  await user.shown(".board-row");
  assert.deepEqual(await user.texts(".board-row .br-name"), boardTitles);
  assert.equal(gateway.reached.length, before, `requests reached the server: ${gateway.reached.slice(before)}`);
  gateway.open();
  await user.shown('#live.live-online');
});

test("signing out empties the page and the kept copy", async () => {
  assert.ok(existsSync(config.cachePath) && readFileSync(config.cachePath, "utf8").length > 0, "a copy was kept");
  await user.click(".avatar-btn");
  await user.click('.menu-account [data-action="sign-out"]');
  await user.shown(".signin-card");
  assert.equal(await user.find(".board-row"), undefined);
  const kept = existsSync(config.cachePath) ? readFileSync(config.cachePath, "utf8") : "";
  assert.doesNotMatch(kept, /Website relaunch/, "the kept copy holds no board");
  assert.equal(config.settings().accountToken, undefined, "the device token is gone");
});

test("with no browser to open, the window says so on the sign-in card", async () => {
  await session.close();
  // A PATH that finds the driver but no xdg-open at all.
  const tools = join(config.home, "no-browser");
  mkdirSync(tools, { recursive: true });
  symlinkSync("/usr/bin/WebKitWebDriver", join(tools, "WebKitWebDriver"));
  await openWindow({ ...windowEnv(), PATH: tools });
  await user.click('.signin-card [data-action="sign-in"]');
  await user.shown('.signin-card [role="alert"]');
  assert.equal(await user.text('.signin-card [role="alert"]'),
    "Pellam could not open your web browser, so the sign-in did not start.");
  assert.match(await user.text(".signin-card .signin-detail"), /^Could not open the browser/);
  assert.equal(config.settings().accountToken, undefined);
});
