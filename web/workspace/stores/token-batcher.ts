// Streamed tokens gathered and handed over together at the next frame (or after 50 ms, for a
// page that draws no frames while hidden).
//
// Each batch has its own frame and its own fallback timer, and handing a batch over cancels both:
// a timer left from an earlier batch would hand the next one over between frames, and the engine
// then draws a frame of its own for it.
import type { TokenNotice } from '../chat/records';

const LATEST_MS = 50;

export interface TokenBatcher {
  add(token: TokenNotice): void;
  /** Hands over what is gathered now, in arrival order. */
  flush(): void;
}

export function createTokenBatcher(apply: (batch: TokenNotice[]) => void): TokenBatcher {
  let pending: TokenNotice[] = [];
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (frame !== null) globalThis.cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
  };
  const flush = () => {
    cancel();
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    apply(batch);
  };
  const schedule = () => {
    if (timer !== null) return;
    if (typeof globalThis.requestAnimationFrame === 'function') frame = globalThis.requestAnimationFrame(flush);
    timer = setTimeout(flush, LATEST_MS);
  };
  return {
    add(token) {
      pending.push(token);
      schedule();
    },
    flush,
  };
}
