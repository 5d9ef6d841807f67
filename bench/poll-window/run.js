#!/usr/bin/env node
// An unchanged poll over 20 boards of 250 tasks, in the desktop window and in `chromium --app`
// (on Xvfb), against one local suite server, on Home and on one board (Columns). Each side is
// signed in once, its timed poll turned off (so only the measured passes run) and started again
// over its kept copy. A pass is started by the page's own "online" event, which runs an immediate
// forced poll, and the same in-page code times it on both sides:
//   main thread  CPU time of the page's main thread over the whole measuring call, from
//                /proc/PID/task/TID/schedstat (the web process's main thread in the window, the
//                renderers' main threads in Chromium); it includes the measuring call itself,
//                whose cost alone is printed beside it ("idle call");
//   pass         the pass's wall time between the marks the poll sets at its start and end
//                (network waits included);
//   mutations    what a MutationObserver on the body saw until two frames after the pass.
// In the window the host's main thread (which relays every request) is printed too.
// Medians of the rounds; printed, never asserted.
//   bench/poll-window/run.js [--rounds N] [--boards N] [--items N] [--binary PATH] [--page-dir DIR]
import { chromiumApp } from '../support/chromium-app.js';
import { median, option } from '../support/page-at.js';
import { pageAct } from '../support/page-probes.js';
import { loadAverage, threadCpuMs } from '../support/proc.js';
import { readyWithoutTimedPoll } from '../support/ready-side.js';
import { startSeededServer } from '../support/seeded-server.js';
import { windowBench, windowBinary } from '../support/window-session.js';

const ROUNDS = Number(option('rounds', 7));
const BOARDS = Number(option('boards', 20));
const ITEMS = Number(option('items', 250));
const binary = windowBinary(option('binary', null));
const PAGE_DIR = option('page-dir', null);

const pageCpu = (pids) => pids.reduce((sum, pid) => sum + threadCpuMs(pid), 0);


// One measured call: its result with the page's (and the host's) main-thread CPU time over it.
async function timed(side, pages, host, arg) {
  const p0 = pageCpu(pages);
  const h0 = host ? threadCpuMs(host) : 0;
  const result = await side.run(pageAct, arg);
  return { ...result, cpu: pageCpu(pages) - p0, hostCpu: host ? threadCpuMs(host) - h0 : null };
}

const server = await startSeededServer({ boards: BOARDS, items: ITEMS, pageDir: PAGE_DIR });
const desk = windowBench(server.url);
const chrome = chromiumApp(server.url);
try {
  console.log(`window binary ${binary}; browser build from ${PAGE_DIR ?? 'app/page'}; load average before: ${loadAverage()}`);
  await readyWithoutTimedPoll(desk, 'the window');
  await readyWithoutTimedPoll(chrome, 'Chromium');
  const sides = [
    { label: 'window', side: desk, pages: [desk.webPid()], host: desk.hostPid() },
    { label: 'Chromium --app', side: chrome, pages: chrome.rendererPids(), host: null },
  ];
  const board = await desk.run(() => [...document.querySelectorAll('.board-row')]
    .find((row) => row.querySelector('.br-name').textContent.trim() === 'Bench board 1').dataset.board);
  const figures = {};
  for (const where of ['Home', 'a board (Columns)']) {
    if (where !== 'Home') {
      for (const { side } of sides) {
        await side.run(pageAct, { act: 'open', board, items: 1 });
        await side.run(pageAct, { act: 'layout', layout: 'columns', items: 1 });
      }
    }
    for (const { label } of sides) figures[`${where}|${label}`] = { cpu: [], pass: [], idle: [], host: [], mutations: 0 };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const { label, side, pages, host } of sides) {
        const f = figures[`${where}|${label}`];
        const pass = await timed(side, pages, host, { act: 'poll' });
        const idle = await timed(side, pages, host, { act: 'idle' });
        f.cpu.push(pass.cpu);
        f.pass.push(pass.pass);
        f.idle.push(idle.cpu);
        if (host) f.host.push(pass.hostCpu);
        f.mutations = Math.max(f.mutations, pass.mutations);
      }
    }
  }
  console.log(`unchanged poll over ${BOARDS} boards x ${ITEMS} tasks, median of ${ROUNDS} passes each`);
  for (const where of ['Home', 'a board (Columns)']) {
    const row = {};
    for (const { label } of sides) {
      const f = figures[`${where}|${label}`];
      row[label] = median(f.cpu);
      const host = f.host.length ? `   host main thread ${median(f.host).toFixed(1)} ms` : '';
      console.log(`${where.padEnd(18)} ${label.padEnd(15)} main thread ${median(f.cpu).toFixed(1).padStart(7)} ms (idle call ${median(f.idle).toFixed(1)} ms)`
        + `   pass ${median(f.pass).toFixed(0).padStart(5)} ms   DOM mutations ${f.mutations} (most in one pass)${host}`);
    }
    console.log(`${where.padEnd(18)} window / Chromium main thread ${(row.window / row['Chromium --app']).toFixed(2)} x (aim: window <= 10 ms and 0 mutations)`);
  }
  console.log(`load average after: ${loadAverage()}`);
} finally {
  await desk.close();
  await chrome.close();
  await server.stop();
}
