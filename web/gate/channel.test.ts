import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ChannelController, channelAddress, type ChannelDeps } from './channel';

interface Rig {
  controller: ChannelController;
  calls: Array<{ command: string; args: unknown }>;
  session: { present: boolean };
  failStart: { next: boolean };
}

function rig(overrides: Partial<ChannelDeps> = {}): Rig {
  const calls: Rig['calls'] = [];
  const session = { present: true };
  const failStart = { next: false };
  const deps: ChannelDeps = {
    invoke: async (command, args) => {
      calls.push({ command, args: args ?? null });
      if (command === 'computer_channel_start' && failStart.next) {
        failStart.next = false;
        throw 'recusado';
      }
      return null;
    },
    apiBaseUrl: () => 'http://localhost:8080',
    channelToken: async () => 'token-1',
    devIdentity: () => null,
    hasSession: () => session.present,
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    warn: () => undefined,
    ...overrides,
  };
  return { controller: new ChannelController(deps), calls, session, failStart };
}

const starts = (calls: Rig['calls']) => calls.filter((call) => call.command === 'computer_channel_start').length;

describe('channel address', () => {
  it.each([
    ['http://localhost:8080', 'ws://localhost:8080/desktop/channel'],
    ['https://api.example.test/v1/?x=1#f', 'wss://api.example.test/desktop/channel'],
    ['http://127.0.0.1:9000/prefix/', 'ws://127.0.0.1:9000/desktop/channel'],
  ])('%s → %s', (service, channel) => {
    expect(channelAddress(service)).toBe(channel);
  });
});

describe('ChannelController', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('starts with the token and the channel address, then the bridge', async () => {
    const { controller, calls } = rig({ devIdentity: () => ({ userId: 'dev-user', organizationId: null }) });
    await controller.start();
    expect(calls).toEqual([
      {
        command: 'computer_channel_start',
        args: { url: 'ws://localhost:8080/desktop/channel', token: 'token-1', devUserId: 'dev-user', devOrganizationId: null },
      },
      { command: 'computer_browser_bridge_start', args: null },
    ]);
  });

  it('reconnects after 1, 2 and 4 s, and an "open" brings the delay back to 1 s', async () => {
    const { controller, calls } = rig();
    await controller.start();
    for (const delay of [1000, 2000, 4000]) {
      controller.onChannelEvent('closed');
      controller.onChannelEvent('closed'); // a second one while pending schedules nothing more
      const before = starts(calls);
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(starts(calls)).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(starts(calls)).toBe(before + 1);
    }
    expect(controller.backoff).toBe(8000);
    controller.onChannelEvent('open');
    controller.onChannelEvent('closed');
    await vi.advanceTimersByTimeAsync(1000);
    expect(starts(calls)).toBe(5);
  });

  it('the delay doubles up to 15 s, also when starts fail', async () => {
    const times: number[] = [];
    const { controller } = rig({
      invoke: async (command) => {
        if (command !== 'computer_channel_start') return null;
        times.push(Date.now());
        throw 'recusado';
      },
    });
    await controller.start();
    await vi.advanceTimersByTimeAsync(60_000);
    const delays = times.slice(1).map((time, index) => time - times[index]!);
    expect(delays.slice(0, 6)).toEqual([1000, 2000, 4000, 8000, 15_000, 15_000]);
  });

  it('stays down after "superseded" until the token changes', async () => {
    const { controller, calls } = rig();
    await controller.start();
    controller.onChannelEvent('superseded');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(starts(calls)).toBe(1);
    controller.onTokenChanged();
    controller.onTokenChanged(); // a newer change replaces the pending restart
    await vi.advanceTimersByTimeAsync(999);
    expect(starts(calls)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(starts(calls)).toBe(2);
  });

  it('stop cancels what is pending, resets the delay, and nothing reconnects without a session', async () => {
    const { controller, calls, session } = rig();
    await controller.start();
    controller.onChannelEvent('closed');
    controller.onChannelEvent('closed');
    controller.onTokenChanged();
    session.present = false;
    controller.stop();
    expect(controller.backoff).toBe(1000);
    expect(controller.reconnectPending).toBe(false);
    controller.onChannelEvent('closed');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(starts(calls)).toBe(1);
    expect(calls.map((call) => call.command)).toContain('computer_channel_stop');
    expect(calls.map((call) => call.command)).toContain('computer_browser_bridge_stop');
  });

  it('a start answered after a stop neither raises the bridge nor schedules a reconnection', async () => {
    let answer: (value: unknown) => void = () => undefined;
    let refuse: (error: unknown) => void = () => undefined;
    const pending: Array<Promise<unknown>> = [];
    const calls: string[] = [];
    const { controller, session } = rig({
      invoke: (command) => {
        calls.push(command);
        if (command !== 'computer_channel_start') return Promise.resolve(null);
        const promise = new Promise((resolve, reject) => {
          answer = resolve;
          refuse = reject;
        });
        pending.push(promise);
        return promise;
      },
    });
    const first = controller.start();
    await vi.advanceTimersByTimeAsync(0);
    controller.stop();
    answer(null);
    await first;
    expect(calls).not.toContain('computer_browser_bridge_start');

    const second = controller.start();
    await vi.advanceTimersByTimeAsync(0);
    session.present = true;
    controller.stop();
    refuse('tarde demais');
    await second;
    expect(controller.reconnectPending).toBe(false);
  });
});
