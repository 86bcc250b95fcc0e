// Streamed tokens gathered and handed over together at the next frame (or after 50 ms, for a
// page that draws no frames while hidden).
import type { TokenNotice } from '../chat/records';

const LATEST_MS = 50;

export interface TokenBatcher {
  add(token: TokenNotice): void;
  /** Hands over what is gathered now, in arrival order. */
  flush(): void;
}

export function createTokenBatcher(apply: (batch: TokenNotice[]) => void): TokenBatcher {
  let pending: TokenNotice[] = [];
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    apply(batch);
  };
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    const run = () => {
      if (scheduled) flush();
    };
    if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(run);
    setTimeout(run, LATEST_MS);
  };
  return {
    add(token) {
      pending.push(token);
      schedule();
    },
    flush,
  };
}
