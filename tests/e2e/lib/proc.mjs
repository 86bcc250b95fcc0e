// Finding the processes a web driver started.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';

// Every process's parent, by process id.
export function parentsOf() {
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
  return parents;
}

// Every process below `ancestor`.
export function descendants(ancestor) {
  const parents = parentsOf();
  const found = [];
  for (const [pid] of parents) for (let up = parents.get(pid); up; up = parents.get(up)) if (up === ancestor) { found.push(pid); break; }
  return found;
}

// The process, among the descendants of `ancestor`, running `binary`.
export function findDescendantRunning(ancestor, binary) {
  const wanted = realpathSync(binary);
  for (const pid of descendants(ancestor)) {
    let exe;
    try {
      exe = readlinkSync(`/proc/${pid}/exe`);
    } catch {
      continue;
    }
    if (exe === wanted) return pid;
  }
  return undefined;
}
