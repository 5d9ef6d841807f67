// The desktop window as the benchmarks use it: the real evrinpellam binary under WebKitWebDriver
// on its own Xvfb display, signed in to a suite server through the stand-in browser, stopped and
// started again over the copy it kept, with its launch moment, its process tree and the page's
// main thread at hand. Built from the desktop tests' own pieces.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DesktopSession, binaryPath, removeFolder, startXvfb, waitFor } from '../../e2e/desktop/support/desktop-session.js';
import { configFor } from '../../e2e/desktop/support/signed-in.js';
import { STAND_IN_BROWSER, windowUser } from '../../e2e/desktop/support/app-window.js';
import { inPageOk } from '../../e2e/desktop/support/page-modules.js';
import { commandName, cpuMs, descendants } from './proc.js';
import { pageState } from './page-probes.js';

export const TIMED_LAUNCH = join(dirname(fileURLToPath(import.meta.url)), 'timed-launch.sh');
// Room for a first read of thousands of tasks on a machine other builds keep busy.
const LOAD_LIMIT_MS = 600000;

/** The binary the window benchmarks run: `path` when given, else the desktop tests' choice. */
export function windowBinary(path) {
  if (path) process.env.EVRINPELLAM_BINARY = path;
  return binaryPath();
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export function windowBench(serverUrl, { screen = '1920x1080x24' } = {}) {
  const config = configFor(serverUrl);
  const launchFile = join(config.home, 'launched');
  const logFile = join(config.home, 'window.log');
  const env = {
    XDG_CONFIG_HOME: config.home,
    // Kept with the configuration, as a person's engine caches survive a restart.
    XDG_CACHE_HOME: join(config.home, 'cache'),
    PATH: `${STAND_IN_BROWSER}:${process.env.PATH}`,
    EVRINPELLAM_STAND_IN_USER: 'ada',
    EVRIN_REAL_BINARY: binaryPath(),
    EVRIN_LAUNCH_FILE: launchFile,
    EVRIN_LAUNCH_LOG: logFile,
  };
  let session = null;

  const run = (fn, arg = null) => inPageOk(session, fn, arg);

  const hostPid = () => {
    const found = descendants(session.driver.pid).find((pid) => commandName(pid) === 'evrinpellam');
    if (!found) throw new Error('No evrinpellam process under the driver');
    return found;
  };

  const self = {
    config,
    get session() {
      return session;
    },
    run,
    async start() {
      session = await DesktopSession.start({ browser: TIMED_LAUNCH, env, screen });
      // A measured step may take minutes on a busy machine; the driver's own limit is 30 s.
      await session.command('POST', '/timeouts', { script: LOAD_LIMIT_MS });
      await session.pageShown();
      return self;
    },
    async stop() {
      await session?.close();
      session = null;
    },
    /** Wall-clock ms at which the driver launched the window. */
    launchedAt() {
      return Number(readFileSync(launchFile, 'utf8').trim()) / 1e6;
    },
    hostPid,
    /** What bench/support/plain-launch.js needs to start this window as a person does. */
    plainSpec() {
      return { binary: binaryPath(), env: { ...env, HOME: config.home }, home: config.home, screen };
    },
    /** The host and every process under it (the engine's web and network processes). */
    processes() {
      const host = hostPid();
      return [host, ...descendants(host)];
    },
    webPid() {
      const found = self.processes().find((pid) => commandName(pid).startsWith('WebKitWebProces'));
      if (!found) throw new Error('No WebKitWebProcess under the window');
      return found;
    },
    /** Waits until the page's state satisfies `check`, asking every `interval` ms. */
    async until(check, what, { interval = 250, timeout = LOAD_LIMIT_MS } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const state = await run(pageState).catch(() => null);
        if (state && check(state)) return state;
        // A window that has gone will not get there: say so at once, with its last words.
        if (!descendants(session.driver.pid).some((pid) => commandName(pid) === 'evrinpellam')) {
          const said = existsSync(logFile) ? readFileSync(logFile, 'utf8').split('\n').slice(-15).join('\n') : '';
          throw new Error(`The window stopped while waiting for ${what}\n${said}`);
        }
        if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
        await sleep(interval);
      }
    },
    /** Signs in through the stand-in browser and waits for the boards and the kept copy. */
    async signIn() {
      await windowUser(session).click('.signin-card [data-action="sign-in"]');
      await self.until((state) => state.boards > 0, 'the boards after signing in');
      await self.copyKept();
    },
    /** Waits until the kept copy is on disk and has stopped changing. */
    async copyKept() {
      let last = '';
      await waitFor(async () => {
        if (!existsSync(config.cachePath)) return undefined;
        const { size, mtimeMs } = statSync(config.cachePath);
        const now = `${size}:${mtimeMs}`;
        const steady = size > 0 && now === last;
        last = now;
        return steady ? true : undefined;
      }, { what: 'the kept copy', interval: 1500, timeout: LOAD_LIMIT_MS });
    },
    /**
     * Starts the window as a person does, with no WebDriver (which keeps the engine's GL in the
     * host for its screenshots), over the kept copy, on a display of its own; waits until the
     * host and everything under it have stopped using the processor for three seconds, since
     * nothing can ask the page. Answers { processes(), hostPid, stop() }.
     */
    async launchUnattended() {
      await self.stop();
      const xvfb = await startXvfb(screen);
      const childEnv = { ...process.env, ...env, DISPLAY: xvfb.display, HOME: mkdtempSync(join(tmpdir(), 'evrinpellam-bench-')) };
      for (const name of ['WAYLAND_DISPLAY', 'GDK_BACKEND', 'EVRINPELLAM_AUTOMATION']) delete childEnv[name];
      const host = spawn(binaryPath(), [], { env: childEnv, stdio: 'ignore' });
      const tree = () => [host.pid, ...descendants(host.pid)];
      const stop = async () => {
        if (host.exitCode === null && host.signalCode === null) {
          await new Promise((done) => { host.once('exit', done); host.kill('SIGTERM'); });
        }
        xvfb.process.kill('SIGTERM');
        removeFolder(childEnv.HOME);
      };
      try {
        let last = -1;
        let still = 0;
        await waitFor(() => {
          if (host.exitCode !== null) throw new Error(`The window ended (${host.exitCode})`);
          const used = tree().reduce((sum, pid) => sum + cpuMs(pid), 0);
          still = tree().length > 2 && used - last < 30 ? still + 1 : 0;
          last = used;
          return still >= 3 ? true : undefined;
        }, { what: 'the window to settle', interval: 1000, timeout: LOAD_LIMIT_MS });
      } catch (error) {
        await stop();
        throw error;
      }
      return { processes: tree, hostPid: () => host.pid, display: xvfb.display, stop };
    },
    async restart() {
      await self.stop();
      await sleep(500);
      return self.start();
    },
    async close() {
      await self.stop();
      removeFolder(config.home);
    },
  };
  return self;
}
