// The browser build in Debian's Chromium against a real local suite server on loopback: the web
// session's sign-in and its page policy, the page's own data modules reading, writing and keeping
// a copy through the browser, and the web sign-out.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';

import { serverBinary, startSuiteServer } from '../support/suite-server.js';
import { CHROMIUM, STEP_MS, apiRequests, openBrowser, recordRequests, signInThroughForm } from './support/chromium.js';
import { assemblePage, identify } from './support/page-wiring.js';
import { startAndStop } from '../support/hooks.js';

const CACHE_KEY = 'evrinpellam.cache';

const cookieNamed = async (context, name) => (await context.cookies()).find((cookie) => cookie.name === name);

describe('the browser build against the local suite server', { timeout: 180000 }, () => {
  let server;
  const browsers = [];

  // Each test has a browser of its own with a fresh profile, signed in through the form.
  async function signedIn(username = 'ada') {
    const browser = await openBrowser();
    browsers.push(browser);
    // These tests assemble the data layer by hand, so the page's own boot must stay out of it.
    await browser.context.addInitScript(() => { window.__pellamNoBoot = true; });
    await signInThroughForm(browser.page, server.url, username);
    return browser;
  }

  startAndStop(async () => {
    if (!existsSync(serverBinary())) {
      throw new Error(`The suite server is not built: ${serverBinary()} is missing. Build it first (./test builds everything), or point EVRIN_SUITE_SERVER at a built binary.`);
    }
    if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
    server = await startSuiteServer({ demo: true });
  }, async () => {
    await Promise.all(browsers.map((browser) => browser.close()));
    await server?.stop();
  });

  it('signs in through the form and serves the page under a policy that refuses inline scripts', async () => {
    const browser = await openBrowser();
    browsers.push(browser);
    const { page, context } = browser;
    const pageAnswers = [];
    page.on('response', (response) => {
      if (new URL(response.url()).pathname.startsWith('/pellam/')) pageAnswers.push(response);
    });

    await page.goto(`${server.url}/pellam/`);
    assert.equal(await cookieNamed(context, 'sessionid'), undefined, 'nobody is signed in at first');
    await signInThroughForm(page, server.url, 'ada');
    assert.equal(page.url(), `${server.url}/pellam/`);

    const session = await cookieNamed(context, 'sessionid');
    assert.ok(session?.value, 'the sign-in sets the session cookie');
    assert.equal(session.httpOnly, true, 'the page cannot read the session cookie');
    assert.ok((await cookieNamed(context, 'csrftoken'))?.value, 'the sign-in sets the CSRF cookie');
    const visible = await page.evaluate(() => document.cookie);
    assert.match(visible, /(^|; )csrftoken=/, 'the page reads the CSRF cookie to send it back');
    assert.doesNotMatch(visible, /sessionid/);

    const html = pageAnswers.findLast((response) => new URL(response.url()).pathname === '/pellam/');
    const policy = (await html.allHeaders())['content-security-policy'] ?? '';
    assert.match(policy, /script-src 'self'(;|$)/, `the page's policy: ${policy}`);
    const main = pageAnswers.find((response) => new URL(response.url()).pathname === '/pellam/main.js');
    assert.equal(main?.status(), 200, 'the page loads its entry module');
    assert.match(main.headers()['content-type'], /^text\/javascript/);
    assert.equal(await page.evaluate(() => typeof window.Account), 'object', 'the classic account script ran');

    // What the policy lets through, injected after the page has loaded.
    const results = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        violations.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
      });
      const settle = (script) => new Promise((resolve) => {
        script.addEventListener('load', () => resolve('loaded'));
        script.addEventListener('error', () => resolve('failed'));
      });
      window.inlineClassicRan = false;
      window.inlineModuleRan = false;
      const classic = document.createElement('script');
      classic.textContent = 'window.inlineClassicRan = true;';
      document.body.append(classic);
      const inlineModule = document.createElement('script');
      inlineModule.type = 'module';
      inlineModule.textContent = 'window.inlineModuleRan = true;';
      document.body.append(inlineModule);
      const external = document.createElement('script');
      external.type = 'module';
      external.src = new URL('./data/api.js', document.baseURI).href;
      const externalSettled = settle(external);
      document.body.append(external);
      const externalResult = await externalSettled;
      const imported = await import(new URL('./data/store.js', document.baseURI).href);
      // The violation reports are queued as tasks; two are expected.
      const deadline = Date.now() + 5000;
      while (violations.length < 2 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
      return {
        inlineClassicRan: window.inlineClassicRan,
        inlineModuleRan: window.inlineModuleRan,
        external: externalResult,
        imported: typeof imported.createStore,
        violations,
      };
    });
    assert.equal(results.inlineClassicRan, false, 'an inline script does not run');
    assert.equal(results.inlineModuleRan, false, 'an inline module does not run');
    assert.equal(results.external, 'loaded', "a module from the page's own origin loads");
    assert.equal(results.imported, 'function', 'the page imports its own modules');
    assert.equal(results.violations.length, 2, JSON.stringify(results.violations));
    for (const violation of results.violations) {
      assert.equal(violation.directive, 'script-src-elem');
      assert.equal(violation.blocked, 'inline');
    }
  });

  it("the account site's pages log nothing to the browser's console", async () => {
    const browser = await openBrowser();
    browsers.push(browser);
    const { page } = browser;
    const logged = [];
    page.on('console', (message) => { if (message.type() === 'error') logged.push(`${page.url()}: ${message.text()}`); });
    page.on('pageerror', (error) => logged.push(`${page.url()}: ${error.message}`));
    page.on('requestfailed', (request) => logged.push(`failed: ${request.url()}`));
    page.on('response', (response) => { if (response.status() >= 400) logged.push(`${response.status()}: ${response.url()}`); });
    for (const path of ['/login/?next=%2Fpellam%2F']) {
      await page.goto(`${server.url}${path}`);
      await page.waitForLoadState('load');
      // A favicon request would follow the load; give the page a frame to make it.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200))));
    }
    assert.deepEqual(logged, []);
  });

  it("reads the boards, writes with the CSRF header and keeps a copy that a reload reads before any request", async () => {
    const { page, context } = await signedIn('ada');
    const seen = recordRequests(page);
    await page.evaluate(assemblePage, { csrf: true });
    const session = await page.evaluate(identify);
    assert.equal(session?.signedIn, true);
    const accountId = String(session.account.accountId);

    assert.deepEqual(await page.evaluate(() => window.__pellam.cache.load()), { status: 'none', reason: 'empty' });
    const loaded = await page.evaluate(async () => {
      const { store, sync } = window.__pellam;
      await sync.load();
      const { state } = store;
      return {
        ready: state.ready,
        offline: state.offline,
        fromCache: state.fromCache,
        connection: state.connection,
        boards: state.boards.map((board) => ({ boardId: String(board.boardId), title: board.title, archived: Boolean(board.archivedAt) })),
        items: [...state.itemsByBoard].map(([boardId, items]) => [String(boardId), items.map((item) => String(item.boardId))]),
        categories: state.categories.map((category) => ({ categoryId: category.categoryId, boardId: String(category.boardId) })),
      };
    });
    assert.equal(loaded.ready, true);
    assert.equal(loaded.offline, false);
    assert.equal(loaded.fromCache, false);
    assert.deepEqual(loaded.connection, { kind: 'online', text: 'Live' });
    const current = loaded.boards.find((board) => board.title === 'Current');
    assert.ok(current, 'every account has a Current board');
    const active = loaded.boards.filter((board) => !board.archived).map((board) => board.boardId);
    assert.deepEqual(loaded.items.map(([boardId]) => boardId), active, "every active board's items are read");
    assert.ok(loaded.items.some(([, items]) => items.length > 0), 'the demo boards hold work');
    for (const [boardId, items] of loaded.items) {
      for (const itemBoard of items) assert.equal(itemBoard, boardId, 'each item names the board it was read for');
    }

    const reads = apiRequests(seen);
    assert.ok(reads.every((entry) => entry.method === 'GET' && new URL(entry.url).origin === server.url));
    const firstRead = reads.find((entry) => entry.url.endsWith('/api/pellam/boards/?includeArchived=1'));
    assert.ok(firstRead, 'the boards are read from the page origin under /api/');
    const wire = await firstRead.request.allHeaders();
    assert.match(wire.cookie ?? '', /(^|; )sessionid=/, 'reads carry the session cookie');
    assert.equal(wire.accept, 'application/json');

    // The copy is kept under the account the session named, in the page's own storage keys.
    const kept = await page.evaluate((key) => ({ keys: Object.keys(localStorage), text: localStorage.getItem(key) }), CACHE_KEY);
    assert.ok(kept.keys.includes(CACHE_KEY));
    for (const key of kept.keys) assert.ok(key.startsWith('evrinpellam.'), `storage key ${key}`);
    const entry = JSON.parse(kept.text);
    assert.equal(entry.format, 1);
    assert.equal(entry.accountId, accountId);
    assert.deepEqual(entry.data.boards.map((board) => String(board.boardId)), loaded.boards.map((board) => board.boardId));
    // Compared as sets: an object's integer-like keys do not keep their order (see below).
    assert.deepEqual(Object.keys(entry.data.itemsByBoard).sort(), [...active].sort());

    // A category on Current to put the task in; the demo board may have none.
    let categoryId = loaded.categories.find((category) => category.boardId === current.boardId)?.categoryId;
    if (categoryId === undefined) {
      categoryId = await page.evaluate(async ({ boardId }) => {
        const { actions, store } = window.__pellam;
        await actions.createCategory({ boardId, name: 'Browser test' });
        return store.state.categories.find((category) => String(category.boardId) === boardId).categoryId;
      }, { boardId: current.boardId });
    }
    const body = { boardId: current.boardId, categoryId, parentId: null };
    const refusedTitle = 'Sent without the header';
    const title = 'Written from Chromium';

    // The same write from a transport that reads no cookie is refused, so the header is what
    // lets the real one through.
    const refused = await page.evaluate(async ({ body: sent, refusedTitle: text }) => {
      const { modules, platform } = window.__pellam;
      const bare = modules.transport.createTransport({ fetchImpl: platform.fetchImpl, cookie: () => '' });
      try {
        await bare.request('pellam/items/', { method: 'POST', body: { ...sent, titleMarkdown: text } });
        return null;
      } catch (error) {
        return { status: error.status, message: error.message, offline: error.offline };
      }
    }, { body, refusedTitle });
    assert.deepEqual(refused, { status: 403, message: 'Your session has expired. Reload the page and try again.', offline: false });

    const created = await page.evaluate(async ({ boardId, categoryId: category, title: text }) => {
      const { actions, store } = window.__pellam;
      const answer = await actions.createItem({ boardId, categoryId: category, parentId: null, title: text });
      const items = store.state.itemsByBoard.get(boardId) ?? [];
      return { itemId: answer?.itemId, onBoard: items.some((item) => item.titleMarkdown === text) };
    }, { boardId: current.boardId, categoryId, title });
    assert.ok(created.itemId !== undefined, 'the server answers with the new item');
    assert.equal(created.onBoard, true, 'the new task is on the board after the write');

    const posts = apiRequests(seen).filter((entry) => entry.method === 'POST' && new URL(entry.url).pathname === '/api/pellam/items/');
    assert.equal(posts.length, 2);
    const csrf = decodeURIComponent((await cookieNamed(context, 'csrftoken')).value);
    const [bareHeaders, sentHeaders] = await Promise.all(posts.map((entry) => entry.request.allHeaders()));
    assert.equal(bareHeaders['x-csrftoken'], undefined);
    assert.equal(sentHeaders['x-csrftoken'], csrf, 'the write carries the CSRF token from the cookie');
    assert.equal(sentHeaders['content-type'], 'application/json');
    assert.equal(JSON.parse(posts[1].request.postData()).titleMarkdown, title);

    // The next poll keeps the copy with the new task in it.
    await page.evaluate(() => window.__pellam.sync.poll({ force: true }));
    const afterPoll = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY));
    const keptTitles = (afterPoll.data.itemsByBoard[current.boardId] ?? []).map((item) => item.titleMarkdown);
    assert.ok(keptTitles.includes(title), 'the kept copy holds the new task');
    assert.ok(!keptTitles.includes(refusedTitle), 'the refused write created nothing');

    // After a reload the copy reads back, and shows, before the page asks the server anything.
    const requestsBefore = seen.length;
    await page.reload();
    const restored = await page.evaluate(async () => {
      const load = (path) => import(new URL(path, document.baseURI).href);
      const [{ createBrowserPlatform }, { createDataCache }, { createStore }, { createSync }] = await Promise.all([
        load('./platform/browser.js'), load('./data/cache.js'), load('./data/store.js'), load('./data/sync.js'),
      ]);
      const platform = createBrowserPlatform(window);
      const cache = createDataCache({ backend: platform.cacheBackend });
      const result = await cache.load();
      const store = createStore();
      const failing = () => Promise.reject(new Error('no request may be made while the copy is drawn'));
      const sync = createSync({ transport: { read: failing, request: failing }, store, timers: null, cache });
      if (result.status === 'ready') sync.restore(result.entry);
      return {
        status: result.status,
        accountId: result.entry?.accountId,
        fromCache: store.state.fromCache,
        ready: store.state.ready,
        refreshedAt: store.state.refreshedAt,
        checkedAt: result.entry?.checkedAt,
        titles: [...store.state.itemsByBoard.values()].flat().map((item) => item.titleMarkdown),
      };
    });
    assert.equal(restored.status, 'ready');
    assert.equal(restored.accountId, accountId);
    assert.equal(restored.ready, true);
    assert.equal(restored.fromCache, true);
    assert.equal(restored.refreshedAt, restored.checkedAt);
    assert.ok(restored.titles.includes(title));
    assert.deepEqual(apiRequests(seen.slice(requestsBefore)).map((entry) => entry.url), [], 'no API request before the copy was shown');
  });

  // The server's board ids are integer-like texts, which an object parsed back from the kept
  // text lists in numeric order rather than in the order the boards were read; the copy must
  // still be recognised as the same read.
  it('an unchanged first read after a reload leaves the kept copy as it was', async () => {
    const { page } = await signedIn('ada');
    await page.evaluate(assemblePage, { csrf: true });
    await page.evaluate(identify);
    const readOrder = await page.evaluate(async () => {
      const { sync, store } = window.__pellam;
      await sync.load();
      return [...store.state.itemsByBoard.keys()].map(String);
    });
    const numeric = [...readOrder].sort((a, b) => Number(a) - Number(b));
    assert.notDeepEqual(readOrder, numeric, 'the demo boards are read in an order that is not their ids');
    const keptBefore = await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY);
    assert.ok(keptBefore, 'the first read is kept');

    await page.reload();
    await page.evaluate(assemblePage, { csrf: true });
    await page.evaluate(identify);
    const shown = await page.evaluate(async () => {
      const { cache, sync, store } = window.__pellam;
      const result = await cache.load();
      if (result.status !== 'ready') return { status: result.status };
      sync.restore(result.entry);
      const fromCache = store.state.fromCache;
      await sync.load();
      return { status: result.status, fromCache, current: !store.state.fromCache && store.state.ready };
    });
    assert.deepEqual(shown, { status: 'ready', fromCache: true, current: true });
    const keptAfter = await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY);
    assert.equal(JSON.parse(keptAfter).savedAt, JSON.parse(keptBefore).savedAt, 'nothing changed, so savedAt stays');
    assert.equal(keptAfter, keptBefore, 'an unchanged read within a minute of loading the copy writes nothing');
  });

  it('answers the session record the page relies on, and the web sign-out ends the session', async () => {
    const { page, context } = await signedIn('ada');
    await page.evaluate(assemblePage, { csrf: true });
    const session = await page.evaluate(identify);

    assert.equal(session.signedIn, true);
    assert.equal(typeof session.account.accountId, 'string', 'account ids are texts');
    assert.notEqual(session.account.accountId, '');
    for (const member of ['name', 'email']) assert.equal(typeof session.account[member], 'string', member);
    for (const member of ['signInUrl', 'accountUrl', 'signOutUrl', 'signOutCsrfCookie']) {
      assert.equal(typeof session[member], 'string', member);
      assert.notEqual(session[member], '', member);
    }
    assert.ok(session.signInUrl.startsWith('/login/'));
    assert.ok((await cookieNamed(context, session.signOutCsrfCookie))?.value, 'the sign-out token cookie is set');
    await page.evaluate(() => window.__pellam.sync.load());
    assert.ok(await page.evaluate((key) => localStorage.getItem(key) !== null, CACHE_KEY), 'a copy is kept while signed in');
    const oldSession = (await cookieNamed(context, 'sessionid')).value;
    const signOutToken = decodeURIComponent((await cookieNamed(context, session.signOutCsrfCookie)).value);

    // The form post ends the session and the server sends the browser back to the page.
    // The page we are on is already /pellam/, so its URL cannot tell the new one from the old:
    // wait for the next document's load instead.
    const signedOut = page.waitForResponse((response) => new URL(response.url()).pathname === '/logout/');
    const nextDocument = page.waitForEvent('load');
    await page.evaluate(() => {
      const { modules, session: answer } = window.__pellam;
      // Submitted after this call returns, so the navigation cannot cut its answer off.
      setTimeout(() => modules.platform.signOutForm(window, answer), 0);
    });
    const logout = await signedOut;
    assert.equal(logout.status(), 302, `the sign-out answered ${logout.status()}`);
    assert.equal(logout.request().method(), 'POST');
    const posted = new URLSearchParams(logout.request().postData() ?? '');
    assert.equal(posted.get('csrfmiddlewaretoken'), signOutToken);
    assert.equal(posted.get('next'), '/pellam/');
    await nextDocument;
    assert.equal(page.url(), `${server.url}/pellam/`);
    assert.equal(await cookieNamed(context, 'sessionid'), undefined, 'the session cookie is gone');

    // The old cookie no longer signs anyone in: the server ended the session, not just the cookie.
    const replayed = await fetch(`${server.url}/api/pellam/session/`, { headers: { Cookie: `sessionid=${oldSession}` } });
    assert.equal((await replayed.json()).signedIn, false);

    await page.evaluate(assemblePage, { csrf: true });
    const signedOutPage = await page.evaluate(async () => {
      const { modules, transport, store, sync } = window.__pellam;
      const answer = await modules.platform.readSession(transport);
      let readError = null;
      try {
        await transport.read('pellam/boards/?includeArchived=1');
      } catch (error) {
        readError = { status: error.status, signedOut: modules.transport.isSignedOut(error) };
      }
      await sync.load();
      return {
        signedIn: answer?.signedIn,
        account: answer?.account,
        readError,
        needsSignIn: store.state.needsSignIn,
        connection: store.state.connection,
        boards: store.state.boards.length,
      };
    });
    assert.equal(signedOutPage.signedIn, false);
    assert.equal(signedOutPage.account, null);
    assert.deepEqual(signedOutPage.readError, { status: 401, signedOut: true });
    assert.equal(signedOutPage.needsSignIn, true);
    assert.deepEqual(signedOutPage.connection, { kind: 'error', text: 'Signed out' });
    assert.equal(signedOutPage.boards, 0, 'nothing is shown once signed out');
    // The signed-out answer deletes the kept copy; the delete is queued, so wait for it.
    await page.waitForFunction((key) => localStorage.getItem(key) === null, CACHE_KEY, { timeout: STEP_MS });
  });
});
