// The whole browser build as a person uses it: a local suite server that can be stopped and
// started again on the same port and database, Chromium windows that record every console
// error and policy violation of the page, and the sign-in through the page's own card.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { serverBinary, webSession } from '../../support/suite-server.js';
import { CHROMIUM, openBrowser, STEP_MS } from './chromium.js';

const START_LIMIT_MS = 15000;

function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

function launch(port, db, demo) {
  const args = ['--port', String(port), '--db', db];
  if (demo) args.push('--demo');
  const child = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error(`The suite server did not start within ${START_LIMIT_MS} ms. ${stderr}`));
    }, START_LIMIT_MS);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The suite server stopped with status ${code} before listening. ${stderr}`));
    });
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      if (!/^listening on http:\/\/127\.0\.0\.1:\d+/.test(line)) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      lines.close();
      resolve(child);
    });
  });
}

function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
}

/**
 * A suite server with demo data on a fixed loopback port. pause() stops the process and keeps
 * the database; resume() starts it again on the same port, as a server coming back would.
 */
export async function startAppServer() {
  const dir = mkdtempSync(join(tmpdir(), 'pellam-app-server-'));
  const db = join(dir, 'suite.sqlite');
  const port = await freePort();
  let child = await launch(port, db, true);
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    async pause() {
      await end(child);
      child = null;
    },
    async resume() {
      child = await launch(port, db, false);
    },
    async stop() {
      await end(child);
      child = null;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Every policy violation the page sees, kept in the page where the test can read it.
const VIOLATION_WATCH = `
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__violations.push(event.effectiveDirective + ' ' + event.blockedURI);
  });
`;

/**
 * A fresh Chromium whose page problems are collected: console errors and uncaught exceptions
 * while the window shows the application (the account site's own pages are not ours), and
 * policy violations.
 */
export async function appBrowser(serverUrl, { width = 1280, height = 860 } = {}) {
  const browser = await openBrowser();
  const { page, context } = browser;
  await page.setViewportSize({ width, height });
  await context.addInitScript(VIOLATION_WATCH);
  const problems = [];
  const ours = () => page.url().startsWith(`${serverUrl}/pellam/`);
  page.on('console', (message) => {
    if (message.type() === 'error' && ours()) problems.push(`console: ${message.text()} (${message.location().url})`);
  });
  page.on('pageerror', (error) => {
    if (ours()) problems.push(`exception: ${error.message}`);
  });
  // Taken and emptied, so each check covers what happened since the last one.
  const violations = async (target = page) => {
    try {
      return await target.evaluate(() => (window.__violations || []).splice(0));
    } catch {
      return [];
    }
  };
  return {
    ...browser,
    problems,
    // Console errors and policy violations since the last check; a test ends by asserting
    // there were none.
    // `allow` names the lines the browser itself writes for an answer the test provoked (a
    // refused save, a server that is gone).
    async trouble({ target = page, allow = [] } = {}) {
      const all = [...problems.splice(0), ...(await violations(target)).map((entry) => `policy: ${entry}`)];
      return all.filter((line) => !allow.some((pattern) => pattern.test(line)));
    },
  };
}

/**
 * Signs in the way a person does: the page's sign-in card, the account site's form, and back to
 * the boards.
 */
export async function signInFromCard(page, serverUrl, username) {
  await page.goto(`${serverUrl}/pellam/`);
  await page.getByRole('link', { name: 'Sign in with EvrinOffice' }).click();
  await page.waitForURL(/\/login\//);
  await page.selectOption('#username', username);
  await Promise.all([
    page.waitForURL(`${serverUrl}/pellam/`),
    page.click('form[action="/login/"] button[type="submit"]'),
  ]);
  await page.locator('.board-row').first().waitFor({ timeout: STEP_MS });
}

// Opens a board from Home by its row, as a click does.
export async function openBoardFromHome(page, title) {
  await page.locator('.board-row', { hasText: title }).first().click();
  await page.locator('h1.board-name', { hasText: title }).waitFor();
}

/**
 * What a test file of the browser build starts with: the suite server with demo data, a
 * Chromium window whose problems are collected, `username` signed in through the page's card,
 * and a web session of the same account for reading the server directly. Resolves to
 * { server, browser, page, api, seeded, close() }; close() ends the browser and the server.
 * Options: `viewport` for the window; `seed(api)`, run before the window opens, for data the
 * test needs from the first page on (what it answers is `seeded`); `signIn: false` for a test
 * whose subject is the sign-in itself.
 */
export async function signedInApp(username, { viewport, seed, signIn = true } = {}) {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
  const server = await startAppServer();
  let browser = null;
  const close = async () => {
    await browser?.close();
    await server.stop();
  };
  try {
    const api = await webSession(server.url, username);
    const seeded = seed ? await seed(api) : undefined;
    browser = await appBrowser(server.url, viewport);
    if (signIn) await signInFromCard(browser.page, server.url, username);
    return { server, browser, page: browser.page, api, seeded, close };
  } catch (error) {
    await close();
    throw error;
  }
}
