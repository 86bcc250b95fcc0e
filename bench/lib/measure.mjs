// Small helpers shared by the shell benchmarks: order statistics and process start times.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export function percentile(values, fraction) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
  return sorted[rank];
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// Wall-clock milliseconds minus boot-clock milliseconds, read at one instant (node has no
// CLOCK_BOOTTIME of its own, and /proc/uptime has only centiseconds).
export function epochMinusBootMs() {
  const out = execFileSync('/usr/bin/python3', [
    '-c',
    'import time; b = time.clock_gettime(time.CLOCK_BOOTTIME); print(time.time() * 1000 - b * 1000)',
  ]);
  return Number(out.toString().trim());
}

// Wall-clock time (ms since the epoch) at which the process started, to a clock tick (10 ms).
export function processStartEpochMs(pid, offsetMs) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[22 - 3]);
  return offsetMs + (startTicks / clockTicks) * 1000;
}

export { findDescendantRunning } from '../../tests/e2e/lib/proc.mjs';
