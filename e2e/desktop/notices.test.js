// Notices of work that needs the person, in the real window against the local suite server, with
// a stand-in desktop notification service on the window's own session bus: the first read after
// a start tells nothing, even of what changed while the window was closed; another account blocking the person's task gives exactly one notice with its title;
// activating the notice opens the task; with the Settings switch off, nothing more is told.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { DesktopSession, binaryPath, removeFolder, waitFor } from "./support/desktop-session.js";
import { windowUser } from "./support/app-window.js";
import { configFor } from "./support/signed-in.js";
import { deviceToken, serverBinary, startSuiteServer } from "../support/suite-server.js";
import { startAndStop } from "../support/hooks.js";

const around = join(dirname(fileURLToPath(import.meta.url)), "support/notices-window.sh");

let server;
let config;
let notices;
let session;
let user;
let ada;
let ben;
let board;
let flyers;
let venue;
let banners;

// The tracker API as one account sees it, from node.
function api(token) {
  return async (method, path, body) => {
    const answer = await fetch(`${server.url}/api/${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json", Accept: "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    assert.ok(answer.ok, `${method} ${path}: ${answer.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}
const listOf = (answer, key) => (Array.isArray(answer) ? answer : answer[key]);

async function createTask(title) {
  const categories = listOf(await ada("GET", "pellam/categories/"), "categories")
    .filter((category) => String(category.boardId) === String(board.boardId));
  await ada("POST", "pellam/items/", {
    boardId: board.boardId, categoryId: categories[0].categoryId, parentId: null, titleMarkdown: title,
  });
  const items = listOf(await ada("GET", `pellam/items/?boardId=${encodeURIComponent(board.boardId)}`), "items");
  return items.find((item) => item.titleMarkdown === title);
}

// Another account changes the task's status, as its own client would.
async function setStatusAsBen(task, status) {
  const items = listOf(await ben("GET", `pellam/items/?boardId=${encodeURIComponent(board.boardId)}`), "items");
  const now = items.find((item) => item.itemId === task.itemId);
  await ben("PATCH", `pellam/items/${encodeURIComponent(task.itemId)}/`, {
    expectedVersions: now.fieldVersions,
    changes: { status, statusReason: "The printer is closed until Monday." },
  });
}

function told() {
  const text = readFileSync(join(notices, "notices.jsonl"), "utf8");
  return text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

// When the window's last poll pass ended, by the page's own mark of it.
const lastPassEnd = () =>
  session.execute(`const mark = performance.getEntriesByName("pellam-poll-end")[0];
    return mark ? mark.startTime : -1;`);

// Waits until `count` more poll passes have ended, so that at least one began after now.
async function passes(count = 2) {
  for (let i = 0; i < count; i += 1) {
    const before = await lastPassEnd();
    await waitFor(async () => ((await lastPassEnd()) > before ? true : undefined),
      { what: "the next poll pass", timeout: 40000 });
  }
}

async function openWindow() {
  session = await DesktopSession.start({
    browser: around,
    env: { EVRIN_REAL_BINARY: binaryPath(), EVRIN_NOTICES_DIR: notices, XDG_CONFIG_HOME: config.home },
  });
  await session.pageShown();
  user = windowUser(session);
  await user.shown(".board-row");
}

const attentionRows = () => user.texts(".att-row");

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startSuiteServer({ demo: true });
  ada = api(await deviceToken(server.url, "ada"));
  ben = api(await deviceToken(server.url, "ben"));
  // A board both of them work on.
  const bensBoards = new Set(listOf(await ben("GET", "pellam/boards/"), "boards").map((entry) => String(entry.boardId)));
  board = listOf(await ada("GET", "pellam/boards/"), "boards")
    .find((entry) => !entry.archivedAt && bensBoards.has(String(entry.boardId)));
  assert.ok(board, "the demo data has a board that Ada and Ben share");
  flyers = await createTask("Print the flyers");
  venue = await createTask("Book the venue");
  banners = await createTask("Order the banners");

  config = configFor(server.url);
  // The window starts signed in as Ada.
  const settings = JSON.parse(readFileSync(config.settingsPath, "utf8"));
  settings.accountToken = await deviceToken(server.url, "ada");
  writeFileSync(config.settingsPath, JSON.stringify(settings, null, 2), { mode: 0o600 });
  notices = mkdtempSync(join(tmpdir(), "evrin-notices-"));
  await openWindow();
}, async () => {
  await session?.close();
  await server?.stop();
  if (config) removeFolder(config.home);
  if (notices) removeFolder(notices);
});

test("the first read after a start tells nothing, not even of a block made while the window was closed", async () => {
  await passes(2);
  assert.deepEqual(told(), [], "the demo work that already needs attention is not news");
  // The window keeps what it read; the next start shows that copy before its first read.
  await session.close();
  await setStatusAsBen(banners, "blocked");
  await openWindow();
  await waitFor(async () => ((await attentionRows()).some((text) => text.includes("Order the banners")) ? true : undefined),
    { what: "the task blocked while the window was closed", timeout: 40000 });
  await passes(2);
  assert.deepEqual(told(), []);
});

test("Ben blocking Ada's task gives exactly one notice with its title and board", async () => {
  await setStatusAsBen(flyers, "blocked");
  const [notice] = await waitFor(() => (told().length ? told() : undefined), { what: "a notice", timeout: 40000 });
  assert.equal(notice.summary, "Print the flyers");
  assert.equal(notice.body, `Blocked \u00b7 ${board.title}`);
  assert.equal(notice.appName, "EvrinPellam");
  assert.equal(notice.hints["desktop-entry"], "org.evrinoffice.pellam");
  assert.ok(notice.actions.includes("default"), "activating the notice does something");
  await passes(2);
  assert.equal(told().length, 1, "never twice for the same task and kind");
});

test("activating the notice opens the task in the window", async () => {
  await user.click(".brand");
  await user.gone("#insp-title");
  const [notice] = told();
  // Written beside and renamed, so the stand-in never reads half a number.
  writeFileSync(join(notices, "activate.part"), String(notice.id));
  renameSync(join(notices, "activate.part"), join(notices, "activate"));
  await user.shown("#insp-title");
  assert.equal(await session.execute('return document.querySelector("#insp-title").value'), "Print the flyers");
});

test("with the Settings switch off, Ben failing another of Ada's tasks tells nothing", async () => {
  await user.click('.insp-close[data-action="close-task"]');
  await user.gone("#insp-title");
  await user.click('[data-action="toggle-menu"][data-menu="account"]');
  await user.click('[data-action="open-settings"]');
  await user.shown('#set-notify[aria-checked="true"]');
  await user.click("#set-notify");
  await user.shown('#set-notify[aria-checked="false"]');
  assert.equal(config.settings()["ui.notifyAttention"], false, "the choice is kept with the other preferences");
  await setStatusAsBen(venue, "failed");
  await passes(2);
  assert.equal(told().length, 1);
  // The change did reach the window: only the notice was held back.
  await user.click(".brand");
  await waitFor(async () => ((await attentionRows()).some((text) => text.includes("Book the venue")) ? true : undefined),
    { what: "the failed task among what needs attention", timeout: 40000 });
});
