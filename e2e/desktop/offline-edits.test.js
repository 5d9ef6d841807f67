// The real window with its server stopped, used the way a person does: two tasks edited and
// saved are marked as not sent and counted, the window is closed and opened again with the
// server still gone and shows them waiting, and once the server is back they are saved on it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { DesktopSession, removeFolder, waitFor } from "./support/desktop-session.js";
import { serverBinary } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { STAND_IN_BROWSER, windowUser } from "./support/app-window.js";
import { startAppServer } from "../browser/support/app-session.js";
import { startAndStop } from "../support/hooks.js";

const QUEUED = "Not sent yet: Pellam could not reach the server. Your change is kept on this computer and will be sent when the connection returns.";

let server;
let config;
let session;
let user;

const windowEnv = () => ({
  XDG_CONFIG_HOME: config.home,
  XDG_CACHE_HOME: `${config.home}/cache`,
  PATH: `${STAND_IN_BROWSER}:${process.env.PATH}`,
  EVRINPELLAM_STAND_IN_USER: "ada",
});

async function openWindow() {
  session = await DesktopSession.start({ env: windowEnv() });
  await session.pageShown();
  user = windowUser(session);
}

const liveText = () => session.execute("return document.getElementById('live')?.textContent.trim() ?? '';");

function liveSays(text, timeout = 60000) {
  return waitFor(async () => ((await liveText()) === text ? true : undefined), { what: `the connection line to say ${text}`, timeout });
}

const marks = () => session.execute("return document.querySelectorAll('.wcard [data-unsent-mark]').length;");

// What the server holds, asked from node with the token the window stored.
async function itemsOnServer(title) {
  const headers = { Authorization: `Bearer ${config.settings().accountToken}` };
  const boards = await (await fetch(`${server.url}/api/pellam/boards/`, { headers })).json();
  const board = (boards.boards || boards).find((entry) => entry.title === title);
  const answer = await (await fetch(`${server.url}/api/pellam/items/?boardId=${encodeURIComponent(board.boardId)}`, { headers })).json();
  return answer.items || answer;
}

async function openTaskByTitle(title) {
  await session.execute(
    `const link = [...document.querySelectorAll('.wcard .wc-title')].find((a) => a.textContent.trim() === arguments[0]);
     link.click();`, [title]);
  await waitFor(async () => (await session.execute("return document.getElementById('insp-title')?.value;")) === title || undefined,
    { what: `the inspector of ${title}` });
}

async function editAndSave(title, field, text) {
  await openTaskByTitle(title);
  await user.type(field, text, { clear: true });
  await user.click("#insp-save");
  await waitFor(async () => (await user.text("#toast")) === QUEUED || undefined, { what: "the kept-edit toast" });
  await user.shown("#inspector [data-pending]");
  // The footer says what the card's mark says, not that the edit is unsaved.
  assert.equal(await user.text("#insp-dirty"), "Not sent yet");
}

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startAppServer();
  config = configFor(server.url);
  await openWindow();
}, async () => {
  await session?.close();
  await server?.stop();
  if (config) removeFolder(config.home);
});

test("edits saved with the server stopped outlive the window and are sent when it is back", { timeout: 240000 }, async () => {
  await user.click('.signin-card [data-action="sign-in"]');
  await user.shown(".board-row");
  await session.execute(
    "[...document.querySelectorAll('.board-row')].find((row) => row.textContent.includes('Conference 2026')).click();");
  await user.shown(".wcard .wc-title");
  const before = await itemsOnServer("Conference 2026");

  await server.pause();
  await user.shown("[data-offline]");
  await editAndSave("Venue contract", "#insp-title", "Venue contract (signed in the window)");
  await liveSays("Offline · 1 change waiting");
  await editAndSave("Call for talks", "#insp-notes", "Closed early, from the window.");
  await liveSays("Offline · 2 changes waiting");
  assert.equal(await marks(), 2);

  // Closed and opened again with the server still gone: the kept copy brings the edits back.
  await session.close();
  await openWindow();
  await liveSays("Offline · 2 changes waiting");
  await session.execute(
    "[...document.querySelectorAll('.board-row')].find((row) => row.textContent.includes('Conference 2026')).click();");
  await user.shown(".wcard [data-unsent-mark]");
  assert.equal(await marks(), 2);

  await server.resume();
  // The window tries again by itself.
  await liveSays("Live");
  await waitFor(async () => ((await marks()) === 0 ? true : undefined), { what: "the marks to go" });
  const after = await itemsOnServer("Conference 2026");
  const now = (title) => after.find((entry) => entry.itemId === before.find((old) => old.titleMarkdown === title).itemId);
  assert.equal(now("Venue contract").titleMarkdown, "Venue contract (signed in the window)");
  assert.equal(now("Call for talks").descriptionMarkdown, "Closed early, from the window.");
});
