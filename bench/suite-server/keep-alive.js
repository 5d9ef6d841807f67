#!/usr/bin/env node
// Many browsers pointed at one local suite server: each client keeps one connection alive and
// polls the board list about once a second with the entity tag it last had, as the page does.
// Prints how many requests were answered, how many ran out of time, the clients never answered,
// the latency (p50/p99/max) and the server's peak thread count. Loopback only.
//   bench/suite-server/keep-alive.js [--clients 200] [--seconds 20] [--interval-ms 1000] [--timeout-ms 10000]
// EVRIN_SUITE_SERVER names another build of the server to measure (an older one, say).
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { serverBinary, startSuiteServer, webSession } from '../../e2e/support/suite-server.js';
import { option } from '../support/page-at.js';

const CLIENTS = Number(option('clients', 200));
const SECONDS = Number(option('seconds', 20));
const INTERVAL_MS = Number(option('interval-ms', 1000));
const TIMEOUT_MS = Number(option('timeout-ms', 10000));

function ask(agent, port, path, headers) {
  return new Promise((resolve) => {
    const started = process.hrtime.bigint();
    const request = http.request({ host: '127.0.0.1', port, path, agent, headers }, (answer) => {
      answer.on('data', () => {});
      answer.on('end', () => resolve({
        outcome: 'answered',
        status: answer.statusCode,
        tag: answer.headers.etag,
        ms: Number(process.hrtime.bigint() - started) / 1e6,
      }));
    });
    request.setTimeout(TIMEOUT_MS, () => {
      request.destroy();
      resolve({ outcome: 'timeout' });
    });
    request.on('error', () => resolve({ outcome: 'error' }));
    request.end();
  });
}

function threadsOf(pid) {
  const found = /^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return found ? Number(found[1]) : 0;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;

const server = await startSuiteServer({ demo: true });
try {
  const ada = await webSession(server.url, 'ada');
  const headers = { Cookie: ada.cookie, Accept: 'application/json' };
  const path = '/api/pellam/boards/';
  let peakThreads = threadsOf(server.process.pid);
  const sampler = setInterval(() => { peakThreads = Math.max(peakThreads, threadsOf(server.process.pid)); }, 200);
  const times = [];
  const counts = { answered: 0, timeout: 0, error: 0, wrong: 0 };
  const deadline = Date.now() + SECONDS * 1000;
  const client = async () => {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    let tag;
    let answered = false;
    // Spread over one interval, as browsers opened at different moments are.
    await new Promise((done) => setTimeout(done, Math.random() * INTERVAL_MS));
    while (Date.now() < deadline) {
      const started = Date.now();
      const r = await ask(agent, server.port, path, tag ? { ...headers, 'If-None-Match': tag } : headers);
      counts[r.outcome] += 1;
      if (r.outcome === 'answered') {
        answered = true;
        times.push(r.ms);
        if (r.status !== 200 && r.status !== 304) counts.wrong += 1;
        tag = r.tag ?? tag;
      }
      await new Promise((done) => setTimeout(done, Math.max(0, INTERVAL_MS - (Date.now() - started))));
    }
    agent.destroy();
    return answered;
  };
  const answeredClients = await Promise.all(Array.from({ length: CLIENTS }, client));
  clearInterval(sampler);
  times.sort((a, b) => a - b);
  console.log(`${serverBinary()}`);
  console.log(`${CLIENTS} kept-alive clients polling ${path} every ${INTERVAL_MS} ms for ${SECONDS} s (timeout ${TIMEOUT_MS} ms)`);
  console.log(`requests ${counts.answered + counts.timeout + counts.error}, answered ${counts.answered}, timeouts ${counts.timeout}, errors ${counts.error}, not 200/304 ${counts.wrong}`);
  console.log(`clients never answered ${answeredClients.filter((a) => !a).length}`);
  console.log(`latency ms: p50 ${percentile(times, 50).toFixed(1)}, p99 ${percentile(times, 99).toFixed(1)}, max ${(times.at(-1) ?? NaN).toFixed(1)}`);
  console.log(`server threads at most ${peakThreads}`);
} finally {
  await server.stop();
}
