// Finding the processes a web driver started.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';

// The process, among the descendants of `ancestor`, running `binary`.
export function findDescendantRunning(ancestor, binary) {
  const wanted = realpathSync(binary);
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  for (const [pid] of parents) {
    let exe;
    try {
      exe = readlinkSync(`/proc/${pid}/exe`);
    } catch {
      continue;
    }
    if (exe !== wanted) continue;
    for (let up = parents.get(pid); up; up = parents.get(up)) if (up === ancestor) return pid;
  }
  return undefined;
}
