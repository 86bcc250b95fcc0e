import { afterEach, describe, expect, it } from 'vitest';
import { pauseMotionWhileHidden } from './motion-pause';

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('pauseMotionWhileHidden', () => {
  afterEach(() => setVisibility('visible'));

  it('marks the root while the page is hidden, from the start and on every change, until stopped', () => {
    setVisibility('hidden');
    const stop = pauseMotionWhileHidden();
    const hidden = () => document.documentElement.hasAttribute('data-hidden');
    expect(hidden()).toBe(true);
    setVisibility('visible');
    expect(hidden()).toBe(false);
    setVisibility('hidden');
    expect(hidden()).toBe(true);
    stop();
    expect(hidden()).toBe(false);
    setVisibility('hidden');
    expect(hidden()).toBe(false);
  });
});
