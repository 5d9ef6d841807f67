// What /proc says about the processes a benchmark started: their tree, their proportional set
// size, and the on-CPU time of one thread. Linux only, read fresh at each call.
import { readFileSync, readdirSync } from 'node:fs';

function parents() {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  return parent;
}

/** Every descendant of `root` (not `root` itself), leaving out `skip` and its own descendants. */
export function descendants(root, skip = null) {
  const parent = parents();
  const found = [];
  const walk = (pid) => {
    for (const [child, of] of parent) {
      if (of === pid && child !== skip) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return found;
}

export function pssKiB(pid) {
  try {
    const found = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return found ? Number(found[1]) : 0;
  } catch {
    return 0;
  }
}

export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ');
  } catch {
    return '';
  }
}

/** The time the thread `tid` of process `pid` has spent on a CPU, in milliseconds (nanosecond resolution). */
export function threadCpuMs(pid, tid = pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  } catch {
    return 0;
  }
}

/** The time all threads of process `pid` have spent on a CPU, in milliseconds (10 ms steps). */
export function cpuMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) * 10;
  } catch {
    return 0;
  }
}

/** PSS of each process in `pids`, largest first, with a name, and the total in KiB. */
export function pssTable(pids, name = commandName) {
  const rows = pids.map((pid) => ({ pid, kib: pssKiB(pid), name: name(pid) })).sort((a, b) => b.kib - a.kib);
  return { rows, total: rows.reduce((sum, row) => sum + row.kib, 0) };
}

export function printPss(title, { rows, total }) {
  console.log(title);
  for (const row of rows) console.log(`  ${String(row.pid).padStart(7)} ${(row.kib / 1024).toFixed(1).padStart(7)} MB  ${row.name}`);
  console.log(`  total ${(total / 1024).toFixed(1)} MB over ${rows.length} processes`);
}

export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
