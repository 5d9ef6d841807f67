// How the program ends: closing its window, and starting without a display.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DesktopSession, PAGE_ORIGIN, binaryPath, waitFor } from "./support/desktop-session.js";

test("closing the window ends the program with status 0 and nothing written", async () => {
  const dir = mkdtempSync(join(tmpdir(), "evrinpellam-exit-"));
  // The driver starts the browser itself; this wrapper keeps what the program wrote and
  // its exit status where the test can read them.
  const wrapper = join(dir, "evrinpellam-wrapper");
  writeFileSync(
    wrapper,
    `#!/bin/sh\n"${binaryPath()}" >"${dir}/stdout" 2>"${dir}/stderr"\necho $? >"${dir}/status"\n`,
  );
  chmodSync(wrapper, 0o755);
  const session = await DesktopSession.start({ browser: wrapper });
  try {
    await waitFor(async () => ((await session.url()).startsWith(PAGE_ORIGIN) ? true : undefined), {
      what: "the page to load",
    });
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
    assert.equal(status, "0");
    assert.equal(readFileSync(join(dir, "stdout"), "utf8"), "");
    assert.equal(readFileSync(join(dir, "stderr"), "utf8"), "");
  } finally {
    await session.close();
    rmSync(dir, { recursive: true, force: true });
  }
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
