import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useNextFrameValue } from './use-next-frame-value';

// Frames are run by hand: each pending callback, in order, once.
let pending = new Map<number, FrameRequestCallback>();
let nextId = 1;
const runFrame = () =>
  act(() => {
    const callbacks = [...pending.values()];
    pending = new Map();
    for (const callback of callbacks) callback(performance.now());
  });

beforeEach(() => {
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    pending.set(nextId, callback);
    return nextId++;
  });
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => void pending.delete(id));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  pending = new Map();
});

it('starts with the value, then shows each change at the next frame, the latest of a burst', () => {
  const { result, rerender } = renderHook(({ value }) => useNextFrameValue(value), { initialProps: { value: ['a'] } });
  expect(result.current).toEqual(['a']);
  expect(pending.size).toBe(0);

  const second = ['a', 'b'];
  const third = ['a', 'b', 'c'];
  rerender({ value: second });
  expect(result.current).toEqual(['a']);
  rerender({ value: third });
  expect(pending.size).toBe(1);
  runFrame();
  expect(result.current).toBe(third);
  expect(pending.size).toBe(0);
});

it('commits the value inside the frame, before the frame is drawn', () => {
  const { result, rerender } = renderHook(({ value }) => useNextFrameValue(value), { initialProps: { value: 1 } });
  rerender({ value: 2 });
  const [callback] = [...pending.values()];
  pending = new Map();
  // Outside act, as the engine runs it: what the callback leaves to a later task is not drawn in this frame.
  const environment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
  const acting = environment.IS_REACT_ACT_ENVIRONMENT;
  environment.IS_REACT_ACT_ENVIRONMENT = false;
  try {
    callback!(performance.now());
    expect(result.current).toBe(2);
  } finally {
    environment.IS_REACT_ACT_ENVIRONMENT = acting;
  }
});

it('keeps a function value as a value', () => {
  const first = () => 1;
  const second = () => 2;
  const { result, rerender } = renderHook(({ value }) => useNextFrameValue(value), { initialProps: { value: first } });
  rerender({ value: second });
  runFrame();
  expect(result.current).toBe(second);
});

it('drops the pending frame when unmounted', () => {
  const { rerender, unmount } = renderHook(({ value }) => useNextFrameValue(value), { initialProps: { value: 1 } });
  rerender({ value: 2 });
  expect(pending.size).toBe(1);
  unmount();
  expect(pending.size).toBe(0);
});
