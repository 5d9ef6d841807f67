// Debian's Chromium the way a person would set the browser build beside the window:
// `chromium --app=URL` with a profile folder of its own, shown on a private Xvfb display (no GPU,
// as for the window), started as a plain process so its launch can be timed and its process
// tree read, and driven over CDP by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM } from '../../e2e/browser/support/chromium.js';
import { removeFolder, startXvfb } from '../../e2e/desktop/support/desktop-session.js';
import { commandLine, descendants } from './proc.js';
import { pageState } from './page-probes.js';
import { TIMED_LAUNCH } from './window-session.js';

const LOAD_LIMIT_MS = 600000;

function ended(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', () => done()));
}

export function chromiumApp(serverUrl, { screen = '1920x1080x24', width = 1440, height = 900 } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'pellam-bench-chromium-'));
  const profile = join(home, 'profile');
  const launchFile = join(home, 'launched');
  let xvfb = null;
  let child = null;
  let browser = null;
  let page = null;

  const appArgs = (path = '/pellam/') => [
    `--user-data-dir=${profile}`, '--no-sandbox', '--disable-gpu',
    '--disable-quic', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--password-store=basic',
    `--window-size=${width},${height}`, `--app=${serverUrl}${path}`,
  ];

  const self = {
    keptChars: 0,
    /** What bench/support/plain-launch.js needs to start this profile as a person does (no DevTools). */
    plainSpec(path) {
      return { binary: CHROMIUM, args: appArgs(path), home, screen };
    },
    get page() {
      return page;
    },
    get pid() {
      return child.pid;
    },
    /** The X display Chromium is shown on. */
    get display() {
      return xvfb?.display ?? null;
    },
    run: (fn, arg = null) => page.evaluate(fn, arg),
    /** Wall-clock ms at which Chromium was launched. */
    launchedAt() {
      return Number(readFileSync(launchFile, 'utf8').trim()) / 1e6;
    },
    async start(path = '/pellam/') {
      xvfb ??= await startXvfb(screen);
      const args = ['--remote-debugging-port=0', ...appArgs(path)];
      child = spawn(TIMED_LAUNCH, args, {
        env: { ...process.env, DISPLAY: xvfb.display, EVRIN_REAL_BINARY: CHROMIUM, EVRIN_LAUNCH_FILE: launchFile },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      const endpoint = await new Promise((done, fail) => {
        let text = '';
        const timer = setTimeout(() => fail(new Error('Chromium gave no DevTools address within 60 s')), 60000);
        child.once('exit', (code) => { clearTimeout(timer); fail(new Error(`Chromium stopped with status ${code}`)); });
        child.stderr.on('data', (chunk) => {
          text += chunk;
          const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
          if (found) {
            clearTimeout(timer);
            child.removeAllListeners('exit');
            done(found[1]);
          }
        });
      });
      browser = await chromium.connectOverCDP(endpoint);
      const context = browser.contexts()[0];
      const deadline = Date.now() + 60000;
      while (!(page = context.pages().find((p) => p.url().startsWith(serverUrl)))) {
        if (Date.now() > deadline) throw new Error('The app window never showed the server');
        await new Promise((done) => setTimeout(done, 50));
      }
      return self;
    },
    async stop() {
      if (browser) {
        // A clean shutdown, so the profile (local storage with the kept copy) is written out.
        try {
          const cdp = await browser.newBrowserCDPSession();
          await cdp.send('Browser.close');
        } catch {
          // Already going.
        }
        browser = null;
      }
      if (child) {
        const exit = ended(child);
        const timer = setTimeout(() => child.kill('SIGTERM'), 15000);
        await exit;
        clearTimeout(timer);
        child = null;
      }
    },
    async restart(path) {
      await self.stop();
      return self.start(path);
    },
    /** Chromium's processes: the browser and everything under it. */
    processes() {
      return [child.pid, ...descendants(child.pid)];
    },
    rendererPids() {
      return self.processes().filter((pid) => /--type=renderer/.test(commandLine(pid)));
    },
    async until(check, what, { timeout = LOAD_LIMIT_MS } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const state = await page.evaluate(pageState).catch(() => null);
        if (state && check(state)) return state;
        if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
        await new Promise((done) => setTimeout(done, 250));
      }
    },
    /** The site's own sign-in form, then the boards, then the copy in local storage (its length in keptChars). */
    async signIn() {
      await page.goto(`${serverUrl}/login/?next=%2Fpellam%2F`);
      await page.selectOption('#username', 'ada');
      await Promise.all([
        page.waitForURL(`${serverUrl}/pellam/`, { timeout: LOAD_LIMIT_MS }),
        page.click('form[action="/login/"] button[type="submit"]'),
      ]);
      await self.until((state) => state.boards > 0, 'the boards after signing in');
      // The browser build keeps no copy above its size cap, so an empty store that stays empty
      // after the boards are shown is an answer too.
      let last = -1;
      for (let look = 0; ; look += 1) {
        const size = await page.evaluate(() => (localStorage.getItem('evrinpellam.cache') || '').length);
        if (size === last && (size > 0 || look >= 4)) break;
        last = size;
        await new Promise((done) => setTimeout(done, 1500));
      }
      self.keptChars = last;
      // The site's session cookie ends with the browser; a person who keeps the app open daily
      // stays signed in, so the same cookie is kept for a day and the next launch is signed in.
      const context = page.context();
      const day = Math.floor(Date.now() / 1000) + 86400;
      await context.addCookies((await context.cookies(serverUrl)).map((cookie) => ({ ...cookie, expires: day })));
    },
    async close() {
      await self.stop();
      if (xvfb) {
        const exit = ended(xvfb.process);
        xvfb.process.kill('SIGTERM');
        await exit;
      }
      removeFolder(home);
    },
  };
  return self;
}
