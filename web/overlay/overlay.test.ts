// The overlay page's own markup in jsdom with a recording stand-in of the shell's page interface.
import { beforeAll, describe, expect, it } from 'vitest';
import OVERLAY_HTML from '../overlay.html?raw';

const calls: Array<{ command: string; args?: unknown }> = [];

beforeAll(async () => {
  const parsed = new DOMParser().parseFromString(OVERLAY_HTML, 'text/html');
  document.body.replaceWith(document.importNode(parsed.body, true));
  Object.defineProperty(window, '__NORVALESK__', {
    configurable: true,
    value: {
      windowLabel: 'gate-overlay',
      invoke: async (command: string, args?: unknown) => {
        calls.push({ command, args });
        throw 'refused';
      },
      listen: async () => async () => undefined,
      convertFileSrc: (file: string) => file,
    },
  });
  // The page reads the injected interface when its first module loads, so it loads after it.
  await import('./main');
});

function press(selector: string, button = 0): boolean {
  const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button });
  document.querySelector(selector)!.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('overlay page', () => {
  it('a press anywhere on the bar, with any button, drags its own window; elsewhere it does not', () => {
    calls.length = 0;
    expect([press('#overlay-bar'), press('#overlay-bar h1', 2)]).toEqual([true, true]);
    expect(press('.overlay-text')).toBe(false);
    expect(press('#overlay-close')).toBe(false);
    expect(calls).toEqual([
      { command: 'plugin:window|start_dragging', args: { label: 'gate-overlay' } },
      { command: 'plugin:window|start_dragging', args: { label: 'gate-overlay' } },
    ]);
  });

  it('"Fechar" closes its own window; a refusal is not reported', async () => {
    calls.length = 0;
    document.querySelector<HTMLButtonElement>('#overlay-close')!.click();
    await Promise.resolve();
    expect(calls).toEqual([{ command: 'plugin:window|close', args: { label: 'gate-overlay' } }]);
    expect(document.querySelector('#overlay-close')!.textContent).toBe('Fechar');
  });
});
