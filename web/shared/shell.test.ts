import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeEvent, NativeHost } from './host';

type Shell = typeof import('./shell');

// Stands in for what the desktop shell injects: commands answer from a table,
// events are delivered like the native side does (all handlers of an event, in order).
class FakeHost {
  readonly calls: Array<{ command: string; args: object | undefined }> = [];
  readonly unlistenCalls: string[] = [];
  readonly answers = new Map<string, () => Promise<unknown>>();
  private readonly handlers = new Map<number, { event: string; handler: (e: NativeEvent) => void }>();
  private nextId = 1;
  /** Events to deliver while a listen call is still being registered. */
  readonly deliverDuringListen: Array<{ event: string; payload: unknown }> = [];

  emit(event: string, payload: unknown): void {
    for (const entry of [...this.handlers.values()]) {
      if (entry.event === event) entry.handler({ event, id: this.nextId++, payload });
    }
  }

  listenerCount(event: string): number {
    return [...this.handlers.values()].filter((entry) => entry.event === event).length;
  }

  object(windowLabel = 'main'): NativeHost {
    return Object.freeze({
      windowLabel,
      invoke: (command: string, args?: object) => {
        this.calls.push({ command, args });
        const answer = this.answers.get(command);
        return answer ? answer() : Promise.resolve(null);
      },
      listen: (event: string, handler: (e: NativeEvent) => void) => {
        const id = this.nextId++;
        this.handlers.set(id, { event, handler });
        for (const early of this.deliverDuringListen.splice(0)) this.emit(early.event, early.payload);
        return Promise.resolve(async () => {
          this.unlistenCalls.push(event);
          this.handlers.delete(id);
        });
      },
      convertFileSrc: (path: string) => `http://127.0.0.1:4000/token/${encodeURIComponent(path)}`,
    });
  }
}

async function loadShell(host: NativeHost | undefined): Promise<Shell> {
  vi.resetModules();
  if (host === undefined) Reflect.deleteProperty(window, '__NORVALESK__');
  else Object.defineProperty(window, '__NORVALESK__', { value: host, configurable: true });
  return import('./shell');
}

afterEach(() => {
  Reflect.deleteProperty(window, '__NORVALESK__');
});

describe('outside the desktop shell', () => {
  const operations: Array<[string, (shell: Shell) => Promise<unknown>]> = [
    ['invoke', (shell) => shell.invoke('meetings_list')],
    ['listen', (shell) => shell.listen('google-login', () => undefined)],
    ['once', (shell) => shell.once('google-login', () => undefined)],
    ['appVersion', (shell) => shell.appVersion()],
    ['updater.check', (shell) => shell.updater.check()],
    ['updater.downloadAndInstall', (shell) => shell.updater.downloadAndInstall()],
    ['restart', (shell) => shell.restart()],
    ['currentWindow.startDragging', (shell) => shell.currentWindow.startDragging()],
    ['currentWindow.close', (shell) => shell.currentWindow.close()],
  ];

  it.each(operations)('%s rejects with ShellUnavailableError instead of throwing', async (_name, call) => {
    const shell = await loadShell(undefined);
    expect(shell.isDesktopHost).toBe(false);
    let promise: Promise<unknown> | undefined;
    expect(() => {
      promise = call(shell);
    }).not.toThrow();
    await expect(promise).rejects.toBeInstanceOf(shell.ShellUnavailableError);
    await expect(promise).rejects.toThrow(/aplicativo de desktop/);
  });

  it('convertFileSrc throws ShellUnavailableError and the window has no label', async () => {
    const shell = await loadShell(undefined);
    expect(() => shell.convertFileSrc('/tmp/a.wav')).toThrow(shell.ShellUnavailableError);
    expect(shell.currentWindow.label).toBeNull();
  });

  it('a present object lacking a function still rejects cleanly', async () => {
    const shell = await loadShell(Object.freeze({ windowLabel: 'main' }) as unknown as NativeHost);
    expect(shell.isDesktopHost).toBe(true);
    await expect(shell.invoke('x')).rejects.toBeInstanceOf(shell.ShellUnavailableError);
    await expect(shell.listen('x', () => undefined)).rejects.toBeInstanceOf(shell.ShellUnavailableError);
  });

  it('decides once, at load, whether it runs in the shell', async () => {
    const shell = await loadShell(undefined);
    Object.defineProperty(window, '__NORVALESK__', { value: new FakeHost().object(), configurable: true });
    expect(shell.isDesktopHost).toBe(false);
    await expect(shell.appVersion()).rejects.toBeInstanceOf(shell.ShellUnavailableError);
  });
});

describe('inside the desktop shell', () => {
  it.each<[string, (shell: Shell) => Promise<unknown>, string, object | undefined]>([
    ['appVersion', (shell) => shell.appVersion(), 'plugin:app|version', undefined],
    ['updater.check', (shell) => shell.updater.check(), 'plugin:updater|check', undefined],
    ['updater.downloadAndInstall', (shell) => shell.updater.downloadAndInstall(), 'plugin:updater|download_and_install', undefined],
    ['restart', (shell) => shell.restart(), 'plugin:process|restart', undefined],
    ['startDragging', (shell) => shell.currentWindow.startDragging(), 'plugin:window|start_dragging', { label: 'gate-overlay' }],
    ['close', (shell) => shell.currentWindow.close(), 'plugin:window|close', { label: 'gate-overlay' }],
    ['invoke with arguments', (shell) => shell.invoke('meetings_get', { meetingId: 'm-1' }), 'meetings_get', { meetingId: 'm-1' }],
    ['invoke without arguments', (shell) => shell.invoke('meetings_list'), 'meetings_list', undefined],
  ])('%s sends %s', async (_name, call, command, args) => {
    const host = new FakeHost();
    const shell = await loadShell(host.object('gate-overlay'));
    await call(shell);
    expect(host.calls).toEqual([{ command, args }]);
  });

  it('resolves with the answer and passes the shell error text through unchanged', async () => {
    const host = new FakeHost();
    host.answers.set('plugin:app|version', () => Promise.resolve('0.2.33'));
    host.answers.set('plugin:updater|check', () => Promise.resolve({ version: '0.2.40', body: 'Notas' }));
    host.answers.set('plugin:window|close', () => Promise.reject('Command plugin:window|close not allowed by ACL'));
    const shell = await loadShell(host.object());
    await expect(shell.appVersion()).resolves.toBe('0.2.33');
    await expect(shell.updater.check()).resolves.toEqual({ version: '0.2.40', body: 'Notas' });
    await expect(shell.currentWindow.close()).rejects.toBe('Command plugin:window|close not allowed by ACL');
  });

  it('turns a host that throws synchronously into a rejection', async () => {
    const host = Object.freeze({
      ...new FakeHost().object(),
      invoke: () => {
        throw new Error('bridge gone');
      },
    });
    const shell = await loadShell(host);
    let promise: Promise<unknown> | undefined;
    expect(() => {
      promise = shell.invoke('meetings_list');
    }).not.toThrow();
    await expect(promise).rejects.toThrow('bridge gone');
  });

  it('exposes the window label and the file address conversion', async () => {
    const shell = await loadShell(new FakeHost().object('main'));
    expect(shell.isDesktopHost).toBe(true);
    expect(shell.currentWindow.label).toBe('main');
    expect(shell.convertFileSrc('/data/a b.wav')).toBe('http://127.0.0.1:4000/token/%2Fdata%2Fa%20b.wav');
  });
});

describe('events', () => {
  it('listen delivers every event until unlistened; unlistening twice reaches the shell once', async () => {
    const host = new FakeHost();
    const shell = await loadShell(host.object());
    const payloads: unknown[] = [];
    const unlisten = await shell.listen<{ n: number }>('tick', (e) => payloads.push(e.payload.n));
    host.emit('tick', { n: 1 });
    host.emit('other', { n: 99 });
    host.emit('tick', { n: 2 });
    await unlisten();
    await unlisten();
    host.emit('tick', { n: 3 });
    expect(payloads).toEqual([1, 2]);
    expect(host.unlistenCalls).toEqual(['tick']);
    expect(host.listenerCount('tick')).toBe(0);
  });

  it('a handler that throws does not stop the other handlers', async () => {
    const host = new FakeHost();
    const shell = await loadShell(host.object());
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: string[] = [];
    await shell.listen('tick', () => {
      throw new Error('view bug');
    });
    await shell.listen('tick', (e) => seen.push(e.event));
    host.emit('tick', null);
    expect(seen).toEqual(['tick']);
    expect(errors).toHaveBeenCalledOnce();
  });

  it('once runs its handler for the first event only and then unsubscribes', async () => {
    const host = new FakeHost();
    const shell = await loadShell(host.object());
    const handler = vi.fn();
    await shell.once('google-login', handler);
    host.emit('google-login', { token: 'a' });
    host.emit('google-login', { token: 'b' });
    await Promise.resolve();
    expect(handler).toHaveBeenCalledOnce();
    expect(handler.mock.calls[0]?.[0]).toMatchObject({ event: 'google-login', payload: { token: 'a' } });
    expect(host.unlistenCalls).toEqual(['google-login']);
  });

  it('once also unsubscribes when the event arrives before the subscription settles', async () => {
    const host = new FakeHost();
    host.deliverDuringListen.push({ event: 'google-login', payload: 'early' }, { event: 'google-login', payload: 'late' });
    const shell = await loadShell(host.object());
    const handler = vi.fn();
    await shell.once('google-login', handler);
    await Promise.resolve();
    expect(handler).toHaveBeenCalledOnce();
    expect(handler.mock.calls[0]?.[0]).toMatchObject({ payload: 'early' });
    expect(host.listenerCount('google-login')).toBe(0);
  });

  it('once can be cancelled before any event', async () => {
    const host = new FakeHost();
    const shell = await loadShell(host.object());
    const handler = vi.fn();
    const cancel = await shell.once('google-login', handler);
    await cancel();
    host.emit('google-login', 'x');
    expect(handler).not.toHaveBeenCalled();
    expect(host.unlistenCalls).toEqual(['google-login']);
  });
});
