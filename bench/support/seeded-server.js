// A suite server over a database seeded once over the HTTP API and kept under the temporary
// folder, so each benchmark run starts from a copy in seconds instead of re-seeding thousands
// of tasks (seeding costs tens of milliseconds a write on a loaded machine).
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { serverBinary, webSession } from '../../e2e/support/suite-server.js';
import { seedBoards } from './seed.js';

const KEPT = join(tmpdir(), 'pellam-bench-seeds');
const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A kept seed is only as good as the tables it was written into and the writes that filled
// them: it is named after both, so a seed left by an older server or seeder is never reused.
function seedVersion() {
  const hash = createHash('sha256');
  for (const file of ['server/src/db.cpp', 'bench/support/seed.js']) hash.update(readFileSync(join(ROOT, file)));
  return hash.digest('hex').slice(0, 12);
}

function start(db, pageDir = null) {
  const args = ['--port', '0', '--db', db];
  if (pageDir) args.push('--page-dir', pageDir);
  const child = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = () => new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { stop(); reject(new Error('The suite server did not start within 30 s')); }, 30000);
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`The suite server stopped with status ${code}`)); });
    createInterface({ input: child.stdout }).on('line', (line) => {
      const found = /^listening on (http:\/\/127\.0\.0\.1:(\d+))/.exec(line);
      if (found) { clearTimeout(timer); resolve({ url: found[1], port: Number(found[2]), stop, process: child }); }
    });
  });
}

function copyDb(from, to) {
  copyFileSync(from, to);
  if (existsSync(`${from}-wal`)) copyFileSync(`${from}-wal`, `${to}-wal`);
}

/** Path of the kept database with `boards` boards of `items` tasks each, seeding it when missing. */
export async function seededDatabase({ boards, items }) {
  mkdirSync(KEPT, { recursive: true });
  const name = `${boards}x${items}`;
  const kept = join(KEPT, `${name}-${seedVersion()}.sqlite`);
  if (existsSync(kept)) return kept;
  // Seeds of the same size from before are of no further use.
  for (const file of readdirSync(KEPT)) {
    if (file.startsWith(`${name}.`) || file.startsWith(`${name}-`)) rmSync(join(KEPT, file), { force: true });
  }
  const work = mkdtempSync(join(tmpdir(), 'pellam-seed-'));
  const db = join(work, 'suite.sqlite');
  const server = await start(db);
  try {
    const ada = await webSession(server.url, 'ada');
    const started = Date.now();
    console.log(`seeding ${boards} x ${items} tasks once (kept in ${KEPT})`);
    await seedBoards(ada, {
      boards, items, width: 8,
      onProgress: (done, total) => console.log(`  ${done} of ${total} tasks, ${((Date.now() - started) / 1000).toFixed(0)} s`),
    });
  } finally {
    await server.stop();
  }
  copyDb(db, `${kept}.part`);
  if (existsSync(`${db}-wal`)) renameSync(`${kept}.part-wal`, `${kept}-wal`);
  renameSync(`${kept}.part`, kept);
  rmSync(work, { recursive: true, force: true });
  return kept;
}

/**
 * Starts a server over a fresh copy of the seeded database; stop() also removes the copy.
 * `pageDir` serves the browser build from another folder (the page a window binary was built
 * with, so both sides run the same page).
 */
export async function startSeededServer({ boards, items, pageDir = null }) {
  const kept = await seededDatabase({ boards, items });
  const work = mkdtempSync(join(tmpdir(), 'pellam-bench-'));
  const db = join(work, 'suite.sqlite');
  copyDb(kept, db);
  const server = await start(db, pageDir);
  const stop = server.stop;
  server.stop = () => stop().then(() => rmSync(work, { recursive: true, force: true }));
  return server;
}
