// Memory of a process tree with each physical page counted once, beside the proportional set
// size. PSS splits a shared page between everything that maps it, including processes outside
// the tree (other browsers, the X server's fonts), so it moves with whatever else runs; counting
// the distinct pages the tree has resident does not. The page frames come from
// /proc/PID/pagemap, which shows them only to a privileged reader; without that the figure is
// the tree's private pages plus its shared pages split as PSS splits them, and says so.
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

const PAGE = 4096;
const PRESENT = 1n << 63n;
const SWAPPED = 1n << 62n;
const FRAME = (1n << 55n) - 1n;
// Entries read at a time: 2 MiB of pagemap describes 1 GiB of address space.
const CHUNK_ENTRIES = 256 * 1024;

/** The mappings of `pid` that have anything resident, from smaps (start, end in pages). */
function residentRanges(pid) {
  const ranges = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (head) {
      current = { start: BigInt(`0x${head[1]}`) / 4096n, end: BigInt(`0x${head[2]}`) / 4096n };
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && current && Number(rss[1]) > 0) ranges.push(current);
  }
  return ranges;
}

function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  return {
    pss: field('Pss'),
    uss: field('Private_Clean') + field('Private_Dirty'),
    shared: field('Shared_Clean') + field('Shared_Dirty'),
    swap: field('Swap'),
  };
}

/** Adds every resident frame of `pid` to `frames`; answers false when the frames are hidden. */
function addFrames(pid, frames) {
  const fd = openSync(`/proc/${pid}/pagemap`, 'r');
  const buffer = Buffer.alloc(CHUNK_ENTRIES * 8);
  let shown = true;
  try {
    for (const { start, end } of residentRanges(pid)) {
      for (let page = start; page < end; ) {
        const count = Number(end - page < BigInt(CHUNK_ENTRIES) ? end - page : BigInt(CHUNK_ENTRIES));
        const read = readSync(fd, buffer, 0, count * 8, Number(page * 8n));
        for (let at = 0; at + 8 <= read; at += 8) {
          const entry = buffer.readBigUInt64LE(at);
          if (!(entry & PRESENT) || entry & SWAPPED) continue;
          const frame = entry & FRAME;
          if (frame === 0n) shown = false;
          else frames.add(frame);
        }
        page += BigInt(count);
      }
    }
  } finally {
    closeSync(fd);
  }
  return shown;
}

/**
 * Memory of the processes `pids` in KiB: `pss` (summed), `uss` (their private pages), `once`
 * (each resident page once over the whole tree: from the page frames when they can be read,
 * else private pages plus the shared ones as PSS splits them) and `method` naming which.
 * Processes that end meanwhile are left out.
 */
export function treeMemory(pids) {
  const frames = new Set();
  let shown = true;
  const sum = { pss: 0, uss: 0, sharedPss: 0, swap: 0, processes: 0 };
  for (const pid of pids) {
    try {
      const figures = rollup(pid);
      if (shown && !addFrames(pid, frames)) shown = false;
      sum.pss += figures.pss;
      sum.uss += figures.uss;
      sum.sharedPss += figures.pss - figures.uss;
      sum.swap += figures.swap;
      sum.processes += 1;
    } catch {
      // Gone meanwhile.
    }
  }
  const once = shown ? (frames.size * PAGE) / 1024 : sum.uss + sum.sharedPss;
  return {
    pss: sum.pss,
    uss: sum.uss,
    once,
    swap: sum.swap,
    processes: sum.processes,
    method: shown ? 'distinct page frames from /proc/PID/pagemap' : 'private pages plus shared pages as PSS splits them (page frames hidden)',
  };
}

/** The same for one process. */
export const processMemory = (pid) => treeMemory([pid]);
