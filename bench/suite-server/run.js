#!/usr/bin/env node
// Requests per second and p50/p99 of the local suite server for the board list and a
// 1,000-task board, at concurrency 1 and 20, full answers and entity-tag revalidations (304);
// then the cost of a write as a board grows: the time to seed 250 and 1,000 tasks into a fresh
// server, and the milliseconds per task of each.
// Loopback only; every case stops at its request count or its time limit, whichever is first.
//   bench/suite-server/run.js [--requests N] [--seconds S] [--items N] [--seed-sizes 250,1000]
// (--requests 0 leaves out the request cases, --seed-sizes '' the seeding.)
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { startSuiteServer, webSession } from '../../e2e/support/suite-server.js';
import { seedBoards } from '../support/seed.js';
import { startSeededServer } from '../support/seeded-server.js';
import { option } from '../support/page-at.js';

const REQUESTS = Number(option('requests', 1000));
const SECONDS = Number(option('seconds', 20));
const ITEMS = Number(option('items', 1000));
const SEED_SIZES = String(option('seed-sizes', '250,1000')).split(',').map(Number).filter((n) => n > 0);

function get(agent, port, path, headers) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const request = http.request({ host: '127.0.0.1', port, path, agent, headers }, (answer) => {
      answer.on('data', () => {});
      answer.on('end', () => resolve({ status: answer.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    });
    request.on('error', reject);
    request.end();
  });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function load({ port, path, headers, concurrency, expect }) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const times = [];
  const deadline = Date.now() + SECONDS * 1000;
  let sent = 0;
  let wrong = 0;
  await get(agent, port, path, headers);  // warm the connection and the server's caches
  const started = process.hrtime.bigint();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (sent < REQUESTS && Date.now() < deadline) {
      sent += 1;
      const { status, ms } = await get(agent, port, path, headers);
      if (status !== expect) wrong += 1;
      times.push(ms);
    }
  }));
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  agent.destroy();
  times.sort((a, b) => a - b);
  return { count: times.length, perSecond: times.length / seconds, p50: percentile(times, 50), p99: percentile(times, 99), wrong };
}

async function requestCases() {
  const server = await startSeededServer({ boards: 1, items: ITEMS });
  try {
    const ada = await webSession(server.url, 'ada');
    const boards = await (await ada.fetch('/api/pellam/boards/')).json();
    const list = Array.isArray(boards) ? boards : boards.boards;
    const board = list.find((b) => /^Bench board/.test(b.title));
    const base = { Cookie: ada.cookie, Accept: 'application/json', 'Accept-Encoding': 'identity' };
    const cases = [
      ['board list', '/api/pellam/boards/'],
      [`${ITEMS}-task board`, `/api/pellam/items/?boardId=${encodeURIComponent(board.boardId)}`],
    ];
    console.log(`suite server on loopback, at most ${REQUESTS} requests or ${SECONDS} s per case`);
    console.log('case                         conc     req/s    p50 ms    p99 ms   (c20/c1 req/s)');
    for (const [name, path] of cases) {
      const tag = (await ada.fetch(path)).headers.get('etag');
      const variants = [[name, {}, 200]];
      if (tag) variants.push([`${name}, 304`, { 'If-None-Match': tag }, 304]);
      // What a browser asks for: the answer compressed.
      if (path.startsWith('/api/pellam/items/')) variants.push([`${name}, br`, { 'Accept-Encoding': 'br' }, 200]);
      for (const [label, extra, expect] of variants) {
        const figures = {};
        for (const concurrency of [1, 20]) {
          const f = await load({ port: server.port, path, headers: { ...base, ...extra }, concurrency, expect });
          figures[concurrency] = f;
          const ratio = concurrency === 20 ? `   (${(f.perSecond / figures[1].perSecond).toFixed(2)} x)` : '';
          const wrong = f.wrong ? `  ${f.wrong} answers not ${expect}!` : '';
          console.log(`${label.padEnd(28)} ${String(concurrency).padStart(4)} ${f.perSecond.toFixed(0).padStart(9)} ${f.p50.toFixed(1).padStart(9)} ${f.p99.toFixed(1).padStart(9)}${ratio}${wrong}`);
        }
      }
    }
  } finally {
    await server.stop();
  }
}

if (REQUESTS > 0) await requestCases();

// The server's own processor time in milliseconds (user and system), which other work on the
// machine barely changes, unlike the wall time.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;  // in ticks of 1/100 s
}

// Writes the way the page makes them, a few at once, into one board of a fresh server.
async function seedCost(items) {
  const fresh = await startSuiteServer({ demo: false });
  try {
    const ada = await webSession(fresh.url, 'ada');
    const started = process.hrtime.bigint();
    const cpuBefore = cpuMs(fresh.process.pid);
    await seedBoards(ada, { boards: 1, items, width: 8 });
    return { seconds: Number(process.hrtime.bigint() - started) / 1e9, cpu: cpuMs(fresh.process.pid) - cpuBefore };
  } finally {
    await fresh.stop();
  }
}

if (SEED_SIZES.length) {
  console.log('seeding one board of a fresh server (8 writes at once)');
  console.log('tasks      seconds   ms a task   (against the smallest)   server CPU ms a task   (against the smallest)');
  let first = null;
  for (const items of SEED_SIZES) {
    const { seconds, cpu } = await seedCost(items);
    const each = (seconds * 1000) / items;
    const cpuEach = cpu / items;
    first ??= { each, cpuEach };
    console.log(`${String(items).padEnd(8)} ${seconds.toFixed(2).padStart(9)} ${each.toFixed(2).padStart(11)}   (${(each / first.each).toFixed(2)} x)${cpuEach.toFixed(2).padStart(25)}   (${(cpuEach / first.cpuEach).toFixed(2)} x)`);
  }
}
