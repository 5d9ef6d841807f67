// A suite server over a database seeded once over the HTTP API and kept under the temporary
// folder, so each benchmark run starts from a copy in seconds instead of re-seeding thousands
// of tasks (seeding costs tens of milliseconds a write on a loaded machine).
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { serverBinary, webSession } from '../../e2e/support/suite-server.js';
import { seedBoards } from './seed.js';

const KEPT = join(tmpdir(), 'pellam-bench-seeds');

function start(db) {
  const child = spawn(serverBinary(), ['--port', '0', '--db', db], { stdio: ['ignore', 'pipe', 'inherit'] });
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
  const kept = join(KEPT, `${boards}x${items}.sqlite`);
  if (existsSync(kept)) return kept;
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

/** Starts a server over a fresh copy of the seeded database; stop() also removes the copy. */
export async function startSeededServer({ boards, items }) {
  const kept = await seededDatabase({ boards, items });
  const work = mkdtempSync(join(tmpdir(), 'pellam-bench-'));
  const db = join(work, 'suite.sqlite');
  copyDb(kept, db);
  const server = await start(db);
  const stop = server.stop;
  server.stop = () => stop().then(() => rmSync(work, { recursive: true, force: true }));
  return server;
}
