// The program's web processes and the CPU time their threads used, from /proc.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

import { descendants } from '../../tests/e2e/lib/proc.mjs';

export { descendants };

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

export function commOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

export const webProcesses = (appPid) => descendants(appPid).filter((pid) => commOf(pid).startsWith('WebKitWebProces'));

// utime + stime from a stat line, in ms (a clock tick each).
function cpuMsOf(statPath) {
  const stat = readFileSync(statPath, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) / clockTicks) * 1000;
}

export const threadCpuMs = (pid, tid = pid) => cpuMsOf(`/proc/${pid}/task/${tid}/stat`);
export const processCpuMs = (pid) => cpuMsOf(`/proc/${pid}/stat`);

// The main thread's and the whole process's CPU time of each web process of the program.
export function cpuSnapshot(appPid) {
  const snapshot = new Map();
  for (const pid of webProcesses(appPid)) {
    try {
      snapshot.set(pid, { main: threadCpuMs(pid), all: processCpuMs(pid) });
    } catch {
      // gone meanwhile
    }
  }
  return snapshot;
}

// The page's web process is the one whose main thread worked most between the two snapshots.
export function cpuDelta(before, after) {
  let best = null;
  for (const [pid, end] of after) {
    const start = before.get(pid);
    if (!start) continue;
    const delta = { pid, main: end.main - start.main, all: end.all - start.all };
    if (!best || delta.main > best.main) best = delta;
  }
  return best;
}
