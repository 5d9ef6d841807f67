// How the program ends: closing its window, and starting without a display.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DesktopSession, binaryPath, waitFor } from "./support/desktop-session.js";

// Starts the program through a wrapper that keeps what it wrote and its exit status where the
// test can read them (the driver starts the browser itself), runs `before` in the page, then
// closes the window from the page.
async function closeAndCollect(before) {
  const dir = mkdtempSync(join(tmpdir(), "evrinpellam-exit-"));
  const wrapper = join(dir, "evrinpellam-wrapper");
  writeFileSync(
    wrapper,
    `#!/bin/sh\n"${binaryPath()}" >"${dir}/stdout" 2>"${dir}/stderr"\necho $? >"${dir}/status"\n`,
  );
  chmodSync(wrapper, 0o755);
  const session = await DesktopSession.start({ browser: wrapper });
  try {
    await session.pageShown();
    if (before) await before(session);
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       __DESKTOP__.window.close().then(() => done(true), () => done(false));
       setTimeout(() => done("closing"), 2000);`,
    ).catch(() => {
      // The session may go away with the window before the script reports back.
    });
    const status = await waitFor(
      () => (existsSync(join(dir, "status")) ? readFileSync(join(dir, "status"), "utf8").trim() : undefined),
      { what: "the program to end" },
    );
    return {
      status,
      stdout: readFileSync(join(dir, "stdout"), "utf8"),
      stderr: readFileSync(join(dir, "stderr"), "utf8"),
    };
  } finally {
    await session.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

test("closing the window ends the program with status 0 and nothing written", async () => {
  assert.deepEqual(await closeAndCollect(), { status: "0", stdout: "", stderr: "" });
});

test("closing the window while a sign-in waits for the browser still ends cleanly", async () => {
  const collected = await closeAndCollect(async (session) => {
    const started = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       __DESKTOP__.core.invoke("begin_sign_in", {}).then(
         (port) => {
           window.__waiting = __DESKTOP__.core.invoke("await_sign_in", {});
           done(typeof port);
         },
         (reason) => done(String(reason)));`,
    );
    assert.equal(started, "number");
  });
  assert.deepEqual(collected, { status: "0", stdout: "", stderr: "" });
});

test("without a display the program says so in one sentence and fails", async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.GDK_BACKEND;
  const child = spawn(binaryPath(), [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const code = await new Promise((done) => child.on("exit", done));
  assert.notEqual(code, 0);
  assert.equal(stdout, "");
  const lines = stderr.trim().split("\n");
  assert.equal(lines.length, 1, stderr);
  assert.match(lines[0], /^error while running EvrinPellam: .*display.*\.$/);
});
