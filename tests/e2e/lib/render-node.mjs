// Whether this machine has a GPU render node: what the program's renderer choice turns on.
import { readdirSync } from 'node:fs';

export function hasRenderNode() {
  try {
    return readdirSync('/dev/dri').some((name) => /^renderD[0-9]+$/.test(name));
  } catch {
    return false;
  }
}
