import { afterEach, describe, expect, it, vi } from 'vitest';
import { createTokenBatcher } from './token-batcher';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const token = (seq: number) => ({ conversationId: 'c', delta: 'x', seq });

describe('token batches', () => {
  it('tokens arriving together are handed over once, in order; a flush hands over at once', () => {
    vi.useFakeTimers();
    const batches: number[][] = [];
    const batcher = createTokenBatcher((batch) => batches.push(batch.map((t) => t.seq)));
    for (const seq of [0, 1, 2]) batcher.add(token(seq));
    expect(batches).toEqual([]);
    vi.advanceTimersByTime(60);
    expect(batches).toEqual([[0, 1, 2]]);
    batcher.add(token(3));
    batcher.flush();
    vi.advanceTimersByTime(60);
    expect(batches).toEqual([[0, 1, 2], [3]]);
  });

  it('a batch is handed over in an animation frame, never by a timer left from an earlier batch', () => {
    // Fake frames come every 16 ms: 16, 32, 48, 64…
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    const start = Date.now();
    const handedAt: Array<[number, number[]]> = [];
    const batcher = createTokenBatcher((batch) => handedAt.push([Date.now() - start, batch.map((t) => t.seq)]));
    batcher.add(token(0));
    vi.advanceTimersByTime(49);
    // The first batch's 50 ms fallback would fire at 50, between the frames at 48 and 64.
    batcher.add(token(1));
    vi.advanceTimersByTime(51);
    expect(handedAt).toEqual([
      [16, [0]],
      [64, [1]],
    ]);
  });

  it('a page that draws no frames still gets its tokens after 50 ms', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.spyOn(globalThis, 'requestAnimationFrame').mockImplementation(() => 1);
    const start = Date.now();
    const handedAt: number[] = [];
    const batcher = createTokenBatcher(() => handedAt.push(Date.now() - start));
    batcher.add(token(0));
    vi.advanceTimersByTime(30);
    batcher.add(token(1));
    vi.advanceTimersByTime(100);
    expect(handedAt).toEqual([50]);
  });
});
