import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { IsolatedBox } from './IsolatedBox';

// jsdom lays nothing out: the content's height and the observer's notices are played by hand.
let notify: (() => void) | null = null;
let observed: Element[] = [];
let disconnected = 0;
let contentHeight = 0;

beforeEach(() => {
  class FakeResizeObserver {
    constructor(callback: () => void) {
      notify = callback;
    }
    observe(element: Element) {
      observed.push(element);
    }
    disconnect() {
      disconnected += 1;
    }
  }
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.className === 'px-5' ? contentHeight : 0;
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  notify = null;
  observed = [];
  disconnected = 0;
});

it('takes the height of its content at once and whenever the content is resized', () => {
  contentHeight = 96;
  const { unmount } = render(
    <IsolatedBox className="px-5">
      <p>texto</p>
    </IsolatedBox>,
  );
  const inner = screen.getByText('texto').parentElement!;
  const box = inner.parentElement!;
  // The measured element is the wrapper the content sits in; it carries the given classes.
  expect(inner.className).toBe('px-5');
  expect(observed).toEqual([inner]);
  expect(box.className).toContain('[contain:strict]');
  expect(box.style.height).toBe('96px');

  contentHeight = 180;
  act(() => notify!());
  expect(box.style.height).toBe('180px');

  unmount();
  expect(disconnected).toBe(1);
});
