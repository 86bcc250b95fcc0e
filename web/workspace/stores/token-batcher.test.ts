import { afterEach, describe, expect, it, vi } from 'vitest';
import { createTokenBatcher } from './token-batcher';

afterEach(() => vi.useRealTimers());

describe('token batches', () => {
  it('tokens arriving together are handed over once, in order; a flush hands over at once', () => {
    vi.useFakeTimers();
    const batches: number[][] = [];
    const batcher = createTokenBatcher((batch) => batches.push(batch.map((t) => t.seq)));
    for (const seq of [0, 1, 2]) batcher.add({ conversationId: 'c', delta: 'x', seq });
    expect(batches).toEqual([]);
    vi.advanceTimersByTime(60);
    expect(batches).toEqual([[0, 1, 2]]);
    batcher.add({ conversationId: 'c', delta: 'y', seq: 3 });
    batcher.flush();
    vi.advanceTimersByTime(60);
    expect(batches).toEqual([[0, 1, 2], [3]]);
  });
});
