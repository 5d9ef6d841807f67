#!/usr/bin/env node
// Total PSS (from /proc/PID/smaps_rollup) after idling on Home of an account with 20 boards of
// 250 tasks, in the desktop window (the host and the engine's web and network processes under
// it) and in `chromium --app` shown on Xvfb (the browser and every process under it), both
// against one local suite server; also the host process alone. Each side is signed in once, then
// started again over its kept copy for every round, waits for the boards and idles; one side
// runs at a time. The window is measured again started without WebDriver, since under it the
// host keeps the engine's GL for screenshots. Median of the rounds; printed, never asserted.
//   bench/memory/run.js [--idle SECONDS] [--rounds N] [--binary PATH] [--page-dir DIR]
//   (15 s idle by default; the reference figure uses --idle 60)
import { chromiumApp } from '../support/chromium-app.js';
import { median, option } from '../support/page-at.js';
import { commandLine, commandName, loadAverage, printPss, pssKiB, pssTable } from '../support/proc.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const IDLE = Number(option('idle', 15));
const ROUNDS = Number(option('rounds', 3));
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);
const mb = (kib) => (kib / 1024).toFixed(1);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const onHome = (state) => state.boards > 0;

// Chromium puts each process's role in its command line.
const chromiumRole = (pid) => /--type=(\S+)/.exec(commandLine(pid))?.[1] ?? commandName(pid);

function sample(running, name, label, round, into) {
  const table = pssTable(running.processes(), name);
  into.totals.push(table.total);
  if (running.hostPid) into.hosts.push(pssKiB(running.hostPid()));
  console.log(`  ${label} round ${round + 1}: ${mb(table.total)} MB over ${table.rows.length} processes`);
  return table;
}

const summary = ({ totals, hosts }) => ({ total: median(totals), host: hosts.length ? median(hosts) : null });

// `unattended`: the window is also measured started without WebDriver, as a person starts it.
async function measure(side, name, label, { unattended = false } = {}) {
  const driven = { totals: [], hosts: [] };
  const plain = { totals: [], hosts: [] };
  let table = null;
  let plainTable = null;
  try {
    await side.start();
    await side.signIn();
    for (let round = 0; round < ROUNDS; round += 1) {
      await side.restart();
      await side.until(onHome, `the boards in ${label}`);
      await sleep(IDLE * 1000);
      table = sample(side, name, label, round, driven);
    }
    for (let round = 0; unattended && round < ROUNDS; round += 1) {
      const running = await side.launchUnattended();
      try {
        await sleep(IDLE * 1000);
        plainTable = sample(running, name, `${label} without WebDriver`, round, plain);
      } finally {
        await running.stop();
      }
    }
  } finally {
    await side.close();
  }
  printPss(`${label}, last round:`, table);
  if (plainTable) printPss(`${label} without WebDriver, last round:`, plainTable);
  return { ...summary(driven), plain: unattended ? summary(plain) : null };
}

const server = await startSeededServer({ boards: 20, items: 250, pageDir: PAGE_DIR });
try {
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
  const desk = await measure(windowBench(server.url), commandName, 'the window', { unattended: true });
  const chrome = await measure(chromiumApp(server.url), chromiumRole, 'Chromium --app');
  console.log(`on Home, 20 boards x 250 tasks, after ${IDLE} s idle, median of ${ROUNDS} rounds each`);
  console.log(`window tree ${mb(desk.total)} MB   Chromium --app tree ${mb(chrome.total)} MB   window / Chromium ${(desk.total / chrome.total).toFixed(2)} x (aim <= 0.6 x)`);
  console.log(`host process alone ${mb(desk.host)} MB (aim < 30 MB)`);
  console.log(`started without WebDriver: window tree ${mb(desk.plain.total)} MB (${(desk.plain.total / chrome.total).toFixed(2)} x), host alone ${mb(desk.plain.host)} MB`);
  console.log(`load average after: ${loadAverage()}`);
} finally {
  await server.stop();
}
