// Drives the real evrinpellam window: a private Xvfb display, WebKitWebDriver on a free
// loopback port, and a W3C WebDriver session whose browser is the evrinpellam binary.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");

export function binaryPath() {
  return process.env.EVRINPELLAM_BINARY || join(repo, "build/app/host/evrinpellam");
}

export const PAGE_ORIGIN = "pellam://localhost";

// Far longer than any WebDriver request of these tests takes.
const REQUEST_LIMIT_MS = 90000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls until check() gives something other than undefined, or the time is up.
export async function waitFor(check, { timeout = 20000, interval = 100, what = "a condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value !== undefined) return value;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`Timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Starts Xvfb on the first free display number, which it reports on a pipe.
export function startXvfb(screen) {
  return new Promise((done, fail) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let text = "";
    xvfb.once("error", fail);
    xvfb.once("exit", (code) => fail(new Error(`Xvfb ended early (${code})`)));
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done({ process: xvfb, display: `:${text.trim()}` });
    });
  });
}

// Ends a child process with SIGTERM and waits for it; at once when it has already ended.
export function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once("exit", done);
    child.kill("SIGTERM");
  });
}

// A session bus of its own, started by dbus-daemon with the session's usual configuration;
// it reports its address on a pipe.
export function startSessionBus() {
  return new Promise((done, fail) => {
    const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let text = "";
    daemon.once("error", fail);
    daemon.once("exit", (code) => fail(new Error(`dbus-daemon ended early (${code})`)));
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done({ process: daemon, address: text.trim() });
    });
  });
}

export class DesktopSession {
  // browser: the binary the driver starts (the evrinpellam binary unless a test wraps it).
  // screen: the Xvfb screen as WIDTHxHEIGHTxDEPTH.
  static async start({ browser = binaryPath(), env = {}, screen = "1920x1080x24" } = {}) {
    if (!existsSync(binaryPath())) throw new Error(`No evrinpellam binary at ${binaryPath()}`);
    const self = new DesktopSession();
    try {
      await self.#open({ browser, env, screen });
    } catch (error) {
      // Whatever started must stop, or the test run would wait on it for ever.
      await self.close();
      throw error;
    }
    return self;
  }

  async #open({ browser, env, screen }) {
    this.home = mkdtempSync(join(tmpdir(), "evrinpellam-e2e-"));
    const xvfb = await startXvfb(screen);
    this.xvfb = xvfb.process;
    const port = await freePort();
    this.base = `http://127.0.0.1:${port}`;
    // The program is one application per session bus: a window of another test still closing
    // on a shared bus would take this start over. So each window has a bus of its own, unless
    // the test gives one (to start the program again beside it, or to offer it a service).
    if (!("DBUS_SESSION_BUS_ADDRESS" in env)) {
      this.bus = await startSessionBus();
      this.busAddress = this.bus.address;
    } else {
      this.busAddress = env.DBUS_SESSION_BUS_ADDRESS;
    }
    const childEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.busAddress };
    delete childEnv.WAYLAND_DISPLAY;
    delete childEnv.GDK_BACKEND;
    Object.assign(childEnv, {
      DISPLAY: xvfb.display,
      EVRINPELLAM_AUTOMATION: "1",
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, "config"),
      XDG_DATA_HOME: join(this.home, "data"),
      XDG_CACHE_HOME: join(this.home, "cache"),
      ...env,
    });
    this.driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env: childEnv,
      stdio: "ignore",
    });
    await waitFor(async () => ((await this.request("GET", "/status")).value?.ready ? true : undefined), {
      what: "WebKitWebDriver",
    });
    const created = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: browser, args: [] } },
      },
    });
    if (!created.value?.sessionId) throw new Error(`No session: ${JSON.stringify(created.value)}`);
    this.id = created.value.sessionId;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      // A browser that never answers the driver must fail the test, not hang the run.
      signal: AbortSignal.timeout(REQUEST_LIMIT_MS),
      headers: body ? { "Content-Type": "application/json; charset=utf-8" } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    return response.json();
  }

  async command(method, path, body) {
    const answer = await this.request(method, `/session/${this.id}${path}`, body);
    if (answer.value && answer.value.error) {
      const error = new Error(`${answer.value.error}: ${answer.value.message}`);
      error.webdriver = answer.value.error;
      throw error;
    }
    return answer.value;
  }

  url() {
    return this.command("GET", "/url");
  }

  // Waits until the window shows a page from the host's own origin.
  pageShown() {
    return waitFor(async () => ((await this.url()).startsWith(PAGE_ORIGIN) ? true : undefined), {
      what: "the page to load",
    });
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // The script's last argument is the callback that finishes it.
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  async close() {
    if (this.id) {
      try {
        await this.request("DELETE", `/session/${this.id}`);
      } catch {
        // The browser may be gone already.
      }
      this.id = null;
    }
    await stopProcess(this.driver);
    await stopProcess(this.xvfb);
    await stopProcess(this.bus?.process);
    // The web engine's helper processes can still be writing their shader cache for a moment
    // after the window has gone, so the folder is removed with retries.
    // A folder still being written after the retries is left in the temporary folder rather than
    // failing a test whose checks all passed.
    if (this.home) {
      try {
        rmSync(this.home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
      } catch {
        // Left for the system's temporary-file clean-up.
      }
    }
  }
}

// Removes a test's temporary folder. The engine's helper processes can outlive the window and
// keep writing their shader cache there, so a folder that will not go is left to the system's
// temporary-file clean-up rather than failing a suite whose checks all passed.
export function removeFolder(path) {
  try {
    rmSync(path, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  } catch {
    // Left behind on purpose.
  }
}

// Runs every stopping step, each even when an earlier one failed (a display or server left
// running would keep the test process alive for ever), then throws the first failure.
export async function stopEach(steps) {
  const failures = [];
  for (const step of steps) {
    try {
      await step();
    } catch (error) {
      failures.push(error);
    }
  }
  if (failures.length) throw failures[0];
}
