import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

const FIXTURE = fileURLToPath(new URL('./fixtures/failed-start.js', import.meta.url));
// Only a guard against the very fault tested: a file left running is killed, and fails.
const HANG_GUARD_MS = 60000;

// Runs the fixture file under this same node; resolves with its status and the stop log.
function runFixture(mode) {
  const dir = mkdtempSync(join(tmpdir(), 'hooks-fixture-'));
  const log = join(dir, 'log');
  // Without the runner's own mark, which would make the fixture report to this run instead.
  const env = { ...process.env, HOOK_FIXTURE_MODE: mode, HOOK_FIXTURE_LOG: log };
  delete env.NODE_TEST_CONTEXT;
  const child = spawn(process.execPath, ['--test', FIXTURE], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    // A group of its own, so that a hung file is ended together with what it started.
    detached: true,
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  let hung = false;
  const guard = setTimeout(() => { hung = true; process.kill(-child.pid, 'SIGKILL'); }, HANG_GUARD_MS);
  return new Promise((done) => {
    child.once('exit', (code) => {
      clearTimeout(guard);
      let lines = [];
      try { lines = readFileSync(log, 'utf8').split('\n').filter(Boolean); } catch { /* nothing logged */ }
      rmSync(dir, { recursive: true, force: true });
      done({ code, hung, lines, output });
    });
  });
}

describe('startAndStop', () => {
  for (const mode of ['throws', 'never-settles']) {
    it(`ends the file and stops what had started when the start ${mode === 'throws' ? 'fails' : 'never ends'}`, async () => {
      const run = await runFixture(mode);
      assert.equal(run.hung, false, `the file did not end:\n${run.output}`);
      assert.notEqual(run.code, 0, 'a failed start fails the file');
      assert.deepEqual(run.lines, ['stopped'], run.output);
    });
  }
});
