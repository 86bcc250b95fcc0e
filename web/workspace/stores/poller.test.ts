import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPoller } from './poller';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Reads that the test answers one by one.
function pendingReads() {
  const waiting: Array<{ resolve(value: string): void; reject(error: unknown): void }> = [];
  const read = vi.fn(() => new Promise<string>((resolve, reject) => waiting.push({ resolve, reject })));
  return { read, waiting };
}

describe('poller', () => {
  it('keeps one read in flight and sets the next timer only after the answer', async () => {
    const { read, waiting } = pendingReads();
    const onAnswer = vi.fn(() => true);
    const poller = createPoller({ intervalMs: 100, read, onAnswer, onFailure: () => true });
    poller.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(read).toHaveBeenCalledTimes(1);
    waiting[0]!.resolve('a');
    await vi.advanceTimersByTimeAsync(99);
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(read).toHaveBeenCalledTimes(2);
    expect(onAnswer).toHaveBeenCalledWith('a');
  });

  it('drops an answer that arrives after a stop or a restart', async () => {
    const { read, waiting } = pendingReads();
    const onAnswer = vi.fn(() => true);
    const poller = createPoller({ intervalMs: 100, read, onAnswer, onFailure: () => true });
    poller.start();
    await vi.advanceTimersByTimeAsync(100);
    poller.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(read).toHaveBeenCalledTimes(2);
    waiting[0]!.resolve('old running');
    waiting[1]!.resolve('new');
    await vi.advanceTimersByTimeAsync(0);
    expect(onAnswer.mock.calls).toEqual([['new']]);
    poller.stop();
    await vi.advanceTimersByTimeAsync(100);
    expect(read).toHaveBeenCalledTimes(2);
    expect(poller.running).toBe(false);
  });

  it.each<[string, boolean, number]>([
    ['goes on after an ignored failure', true, 2],
    ['ends when the failure says so', false, 1],
  ])('%s', async (_case, goOn, reads) => {
    const { read, waiting } = pendingReads();
    const poller = createPoller({ intervalMs: 100, read, onAnswer: () => true, onFailure: () => goOn });
    poller.start();
    await vi.advanceTimersByTimeAsync(100);
    waiting[0]!.reject(new Error('down'));
    await vi.advanceTimersByTimeAsync(100);
    expect(read).toHaveBeenCalledTimes(reads);
    expect(poller.running).toBe(goOn);
  });

  it('ends when an answer says the work is done', async () => {
    const { read, waiting } = pendingReads();
    const poller = createPoller({ intervalMs: 100, read, onAnswer: (answer) => answer !== 'done', onFailure: () => true });
    poller.start();
    await vi.advanceTimersByTimeAsync(100);
    waiting[0]!.resolve('done');
    await vi.advanceTimersByTimeAsync(500);
    expect(read).toHaveBeenCalledTimes(1);
    expect(poller.running).toBe(false);
  });
});
