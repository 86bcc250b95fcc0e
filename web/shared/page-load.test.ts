import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterPageLoad } from './page-load';

describe('afterPageLoad', () => {
  afterEach(() => vi.useRealTimers());

  it.each<[DocumentReadyState, boolean]>([
    ['loading', false],
    ['interactive', false],
    ['complete', true],
  ])('with the document %s it resolves before the load event: %s', async (readyState, early) => {
    vi.useFakeTimers();
    const target = new EventTarget() as Window;
    Object.defineProperty(target, 'document', { value: { readyState } });
    let done = false;
    void afterPageLoad(target).then(() => (done = true));
    await vi.runAllTimersAsync();
    expect(done).toBe(early);
    target.dispatchEvent(new Event('load'));
    // Not inside the event's own dispatch: in a later task.
    await Promise.resolve();
    expect(done).toBe(early);
    await vi.runAllTimersAsync();
    expect(done).toBe(true);
  });
});
