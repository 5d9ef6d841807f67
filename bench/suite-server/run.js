#!/usr/bin/env node
// Requests per second and p50/p99 of the local suite server for the board list and a
// 1,000-task board, at concurrency 1 and 20, full answers and entity-tag revalidations (304).
// Loopback only; every case stops at its request count or its time limit, whichever is first.
//   bench/suite-server/run.js [--requests N] [--seconds S] [--items N]
import http from 'node:http';
import { webSession } from '../../e2e/support/suite-server.js';
import { startSeededServer } from '../support/seeded-server.js';
import { option } from '../support/page-at.js';

const REQUESTS = Number(option('requests', 300));
const SECONDS = Number(option('seconds', 20));
const ITEMS = Number(option('items', 1000));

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
