// Debian's Chromium under playwright-core, one fresh profile per browser, and the web session's
// sign-in form driven the way a person uses it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
// Generous bounds for one step; a step that needs them has hung.
export const STEP_MS = 15000;

/**
 * Starts Chromium with a fresh user-data folder (so no cookie, storage or cache of another test
 * is seen). Resolves to { context, page, close() }; close() ends the browser and removes the
 * folder.
 */
export async function openBrowser() {
  const dir = mkdtempSync(join(tmpdir(), 'pellam-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(dir, {
      executablePath: CHROMIUM,
      headless: true,
      args: ARGS,
      timeout: 30000,
    });
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  context.setDefaultTimeout(STEP_MS);
  const page = context.pages()[0] ?? await context.newPage();
  let closed = null;
  const close = () => {
    closed ??= context.close().catch(() => {}).then(() => rmSync(dir, { recursive: true, force: true }));
    return closed;
  };
  return { context, page, close };
}

/** Signs in through the site's own form, starting where the page sends a signed-out person. */
export async function signInThroughForm(page, serverUrl, username) {
  await page.goto(`${serverUrl}/login/?next=%2Fpellam%2F`);
  await page.selectOption('#username', username);
  await Promise.all([
    page.waitForURL(`${serverUrl}/pellam/`),
    page.click('form[action="/login/"] button[type="submit"]'),
  ]);
}

/**
 * Every request the page makes from now on, as { method, url, request }; `request.allHeaders()`
 * gives what went on the wire, cookies included.
 */
export function recordRequests(page) {
  const seen = [];
  page.on('request', (request) => {
    seen.push({ method: request.method(), url: request.url(), request });
  });
  return seen;
}

export const apiRequests = (seen) => seen.filter((request) => new URL(request.url).pathname.startsWith('/api/'));

/**
 * Waits until `check(arg)`, run in the page, answers something truthy, and resolves to it.
 * For checks that must await (the offline worker's caches, the clipboard): waitForFunction
 * takes the promise such a check returns as its truthy answer and stops waiting at once.
 */
export async function waitInPage(page, check, arg, { timeout = STEP_MS, interval = 100, what = 'a condition in the page' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const answer = await page.evaluate(check, arg);
    if (answer) return answer;
    if (Date.now() > end) throw new Error(`Waited ${timeout} ms for ${what}.`);
    await new Promise((done) => setTimeout(done, interval));
  }
}
