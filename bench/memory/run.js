#!/usr/bin/env node
// Total PSS (from /proc/PID/smaps_rollup) of the browser's process tree after it idles on Home
// of an account with 20 boards of 250 tasks: every process this script started except the
// suite server. Printed, never asserted.
//   bench/memory/run.js [--idle SECONDS] (default 15; the reference figure uses 60)
import { readFileSync, readdirSync } from 'node:fs';
import { bootedPage } from '../support/booted-page.js';
import { option } from '../support/page-at.js';
import { startSeededServer } from '../support/seeded-server.js';

const IDLE = Number(option('idle', 15));

function children() {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  return parent;
}

function tree(root, skip) {
  const parent = children();
  const found = [];
  const walk = (pid) => {
    for (const [child, of] of parent) {
      if (of === pid && child !== skip) { found.push(child); walk(child); }
    }
  };
  walk(root);
  return found;
}

function pssKiB(pid) {
  try {
    const found = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return found ? Number(found[1]) : 0;
  } catch {
    return 0;
  }
}

// Chromium rewrites its command line into one string, so the role is found by pattern.
function kind(pid) {
  try {
    return /--type=(\S+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1] ?? readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

const server = await startSeededServer({ boards: 20, items: 250 });
let browser;
try {
  browser = await bootedPage(server.url);
  await new Promise((done) => setTimeout(done, IDLE * 1000));
  const pids = tree(process.pid, server.process.pid);
  const rows = pids.map((pid) => ({ pid, kib: pssKiB(pid), name: kind(pid) }));
  const total = rows.reduce((sum, row) => sum + row.kib, 0);
  console.log(`headless Chromium on Home, 20 boards x 250 tasks, after ${IDLE} s idle`);
  for (const row of rows.sort((a, b) => b.kib - a.kib)) console.log(`  ${String(row.pid).padStart(7)} ${(row.kib / 1024).toFixed(1).padStart(7)} MB  ${row.name}`);
  console.log(`total PSS ${(total / 1024).toFixed(1)} MB over ${rows.length} processes`);
  console.log('the window (desktop) tree and the host alone are not measured by this script yet');
} finally {
  await browser?.close();
  await server.stop();
}
