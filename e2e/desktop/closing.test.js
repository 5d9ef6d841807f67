// Closing the real window the desktop's way (Alt+F4 under a window manager) while a deleted
// task's request is still held back for its Undo: the window asks the page first, so the delete
// reaches the server; a server that does not answer, or a page that hangs, keeps the window open
// no longer than the host's short wait.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { DesktopSession, binaryPath, removeFolder, waitFor } from "./support/desktop-session.js";
import { serverBinary } from "../support/suite-server.js";
import { configFor } from "./support/signed-in.js";
import { STAND_IN_BROWSER, startGateway, windowUser } from "./support/app-window.js";
import { startAppServer } from "../browser/support/app-session.js";
import { startAndStop } from "../support/hooks.js";

const around = join(dirname(fileURLToPath(import.meta.url)), "support/around-window.sh");
const BOARD = "Website relaunch";

let server;
let gateway;
let config;
let session;
let user;
let boardId;
const used = new Set();

// The window under openbox, through around-window.sh; session.display is its X display.
async function openWindow() {
  const scratch = mkdtempSync(join(tmpdir(), "evrin-closing-"));
  const file = join(scratch, "display");
  try {
    session = await DesktopSession.start({
      browser: around,
      env: {
        EVRIN_REAL_BINARY: binaryPath(),
        EVRIN_DISPLAY_FILE: file,
        EVRIN_WM: "openbox",
        XDG_CONFIG_HOME: config.home,
        XDG_CACHE_HOME: join(config.home, "cache"),
        PATH: `${STAND_IN_BROWSER}:${process.env.PATH}`,
        EVRINPELLAM_STAND_IN_USER: "ada",
      },
    });
    session.display = readFileSync(file, "utf8").trim();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  await session.pageShown();
  user = windowUser(session);
}

const x = (tool, ...args) => execFileSync(tool, ["-display", session.display, ...args], { encoding: "utf8" });
const windowShown = () => /"EvrinPellam"/.test(x("xwininfo", "-root", "-tree"));

// The person presses Alt+F4; openbox asks the focused window to close (WM_DELETE_WINDOW).
// The keys go through the keyboard as a person's do, Alt held while F4 goes down: keys chained
// after a window search are sent to that window alone, and openbox never sees them.
function pressAltF4() {
  const env = { ...process.env, DISPLAY: session.display };
  execFileSync("xdotool", ["search", "--name", "^EvrinPellam$", "windowactivate", "--sync"], { env });
  execFileSync("xdotool", ["keydown", "alt", "key", "F4", "keyup", "alt"], { env });
}

async function closeWindow() {
  await session?.close();
  session = null;
}

async function itemsOnServer() {
  const headers = { Authorization: `Bearer ${config.settings().accountToken}` };
  const answer = await (await fetch(`${server.url}/api/pellam/items/?boardId=${encodeURIComponent(boardId)}`, { headers })).json();
  return answer.items || answer;
}

// A top-level task of the board with a title no other item has, not used by an earlier test.
async function freshTask() {
  const items = await itemsOnServer();
  const titles = items.map((item) => item.titleMarkdown);
  const task = items.find((item) => item.kind === "task" && !item.parentId && !item.evrinListLinked
    && !used.has(String(item.itemId)) && titles.filter((title) => title === item.titleMarkdown).length === 1);
  assert.ok(task, "the demo board has a task for this");
  used.add(String(task.itemId));
  return task;
}

async function openBoard() {
  await user.shown(".board-row");
  await session.execute(
    "[...document.querySelectorAll('.board-row')].find((row) => row.textContent.includes(arguments[0])).click();", [BOARD]);
  await user.shown(".wcard .wc-title");
}

// Opens the task from its card and deletes it through the inspector's menu, as a person does.
async function deleteTask(task) {
  await session.execute(
    `[...document.querySelectorAll('.wcard .wc-title')].find((a) => a.textContent.trim() === arguments[0]).click();`,
    [task.titleMarkdown]);
  await waitFor(async () => (await session.execute("return document.getElementById('insp-title')?.value;")) === task.titleMarkdown || undefined,
    { what: `the inspector of ${task.titleMarkdown}` });
  await user.click("#insp-more");
  await user.click('.menu-more [data-action="delete-task"]');
  await user.click('dialog#dlg-delete button[type="submit"]');
  await waitFor(async () => ((await user.text("#toast")).includes("Task deleted") ? true : undefined), { what: "the delete's toast" });
}

const deletesOf = (task, lines) => lines.filter((line) => line.startsWith("DELETE ") && line.includes(`/items/${task.itemId}/`));

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startAppServer();
  gateway = await startGateway(server.url);
  config = configFor(gateway.url);
  await openWindow();
  await user.click('.signin-card [data-action="sign-in"]');
  await openBoard();
  const headers = { Authorization: `Bearer ${config.settings().accountToken}` };
  const boards = await (await fetch(`${server.url}/api/pellam/boards/`, { headers })).json();
  boardId = (boards.boards || boards).find((board) => board.title === BOARD).boardId;
}, async () => {
  await closeWindow();
  await gateway?.stop();
  await server?.stop();
  if (config) removeFolder(config.home);
});

test("a task deleted just before Alt+F4 is deleted on the server", { timeout: 120000 }, async () => {
  const task = await freshTask();
  await deleteTask(task);
  assert.deepEqual(deletesOf(task, gateway.reached), [], "held back while its toast is up");
  pressAltF4();
  await waitFor(() => (windowShown() ? undefined : true), { what: "the window to close" });
  assert.equal(deletesOf(task, gateway.reached).length, 1);
  assert.equal((await itemsOnServer()).some((item) => String(item.itemId) === String(task.itemId)), false,
    "the server no longer has the task");
  await closeWindow();
});

test("a server that does not answer the delete keeps the window open only for the host's short wait", { timeout: 120000 }, async () => {
  await openWindow();
  await openBoard();
  const task = await freshTask();
  await deleteTask(task);
  gateway.close();
  try {
    pressAltF4();
    // The page asked the server and is still waiting for it when the window goes.
    await waitFor(() => (deletesOf(task, gateway.held).length ? true : undefined), { what: "the delete to be sent" });
    await waitFor(() => (windowShown() ? undefined : true), { what: "the window to close" });
    assert.deepEqual(deletesOf(task, gateway.reached), [], "the window closed with the delete still unanswered");
  } finally {
    gateway.open();
  }
  await closeWindow();
});

test("a page that hangs does not keep the window open", { timeout: 120000 }, async () => {
  await openWindow();
  // Hearing of the close, the page's thread is stuck for a minute and never answers.
  await session.execute(
    "__DESKTOP__.window.onCloseRequested(() => { const end = Date.now() + 60000; while (Date.now() < end); }); return true;");
  pressAltF4();
  // Well within the minute the page stays busy.
  await waitFor(() => (windowShown() ? undefined : true), { what: "the window to close", timeout: 30000 });
  await closeWindow();
});
