// The computer-use command channel as the gate page keeps it: started for a session,
// reconnected with a doubling back-off after "closed", left down after "superseded" until the
// token changes, and stopped when the session goes away.
import type { ChannelDevIdentity } from '../shared/session';

export const FIRST_BACKOFF_MS = 1000;
export const LONGEST_BACKOFF_MS = 15_000;
export const TOKEN_RESTART_MS = 1000;

export type ChannelStatus = 'open' | 'closed' | 'superseded';

export interface ChannelDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  apiBaseUrl(): string;
  channelToken(): Promise<string>;
  devIdentity(): ChannelDevIdentity | null;
  hasSession(): boolean;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  warn(message: string, error: unknown): void;
}

/** The service address turned into the channel's: ws(s), path /desktop/channel, no query. */
export function channelAddress(apiBaseUrl: string): string {
  const address = new URL(apiBaseUrl);
  const scheme = address.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${address.host}/desktop/channel`;
}

export class ChannelController {
  private m_backoff = FIRST_BACKOFF_MS;
  private m_reconnect: unknown = null;
  private m_tokenRestart: unknown = null;
  // Rises at every stop: work begun before it must not act after it.
  private m_era = 0;

  constructor(private readonly deps: ChannelDeps) {}

  get backoff(): number {
    return this.m_backoff;
  }

  get reconnectPending(): boolean {
    return this.m_reconnect !== null;
  }

  async start(): Promise<void> {
    const era = this.m_era;
    try {
      const identity = this.deps.devIdentity();
      const token = await this.deps.channelToken();
      if (era !== this.m_era) return;
      await this.deps.invoke('computer_channel_start', {
        url: channelAddress(this.deps.apiBaseUrl()),
        token,
        devUserId: identity?.userId ?? null,
        devOrganizationId: identity?.organizationId ?? null,
      });
    } catch (error) {
      if (era !== this.m_era) return;
      this.deps.warn('computer channel start failed', error);
      this.scheduleReconnect();
      return;
    }
    // Signed out meanwhile: the stop already went out, the bridge stays down.
    if (era !== this.m_era) return;
    this.deps.invoke('computer_browser_bridge_start').catch((error: unknown) => {
      this.deps.warn('browser bridge start failed', error);
    });
  }

  stop(): void {
    this.m_era += 1;
    this.cancelTimers();
    this.m_backoff = FIRST_BACKOFF_MS;
    for (const command of ['computer_channel_stop', 'computer_browser_bridge_stop']) {
      this.deps.invoke(command).catch(() => undefined);
    }
  }

  onChannelEvent(status: unknown): void {
    if (status === 'open') this.m_backoff = FIRST_BACKOFF_MS;
    else if (status === 'closed') this.scheduleReconnect();
    // "superseded": another connection took over; nothing until the token changes.
  }

  onTokenChanged(): void {
    if (this.m_tokenRestart !== null) this.deps.clearTimer(this.m_tokenRestart);
    this.m_tokenRestart = this.deps.setTimer(() => {
      this.m_tokenRestart = null;
      if (this.deps.hasSession()) void this.start();
    }, TOKEN_RESTART_MS);
  }

  private scheduleReconnect(): void {
    if (this.m_reconnect !== null || !this.deps.hasSession()) return;
    const delay = this.m_backoff;
    this.m_backoff = Math.min(this.m_backoff * 2, LONGEST_BACKOFF_MS);
    this.m_reconnect = this.deps.setTimer(() => {
      this.m_reconnect = null;
      void this.start();
    }, delay);
  }

  private cancelTimers(): void {
    if (this.m_reconnect !== null) this.deps.clearTimer(this.m_reconnect);
    if (this.m_tokenRestart !== null) this.deps.clearTimer(this.m_tokenRestart);
    this.m_reconnect = null;
    this.m_tokenRestart = null;
  }
}
