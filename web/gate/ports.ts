// What the gate page needs from its surroundings, so that tests can hand it recording stand-ins.
import type { Organization, ProcessRecord } from '../shared/api';
import type { ChannelDevIdentity, SessionState } from '../shared/session';

export interface GateSession {
  restore(): Promise<SessionState | null>;
  signInWithPassword(email: string, password: string): Promise<SessionState>;
  signInAnonymously(): Promise<SessionState>;
  signOut(): Promise<void>;
  channelToken(): Promise<string>;
  channelDevIdentity(): ChannelDevIdentity | null;
  onTokenChanged(callback: () => void): unknown;
}

export interface GateApi {
  readCurrentOrganization(): Promise<Organization>;
  lookupProcess(cnj: string): Promise<ProcessRecord>;
}

/** The shell's page interface; absent outside the desktop shell. */
export interface GateShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<unknown>;
}

export interface GateTimers {
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface GatePageDeps {
  config: { readonly apiBaseUrl: string; readonly devAuth: { readonly enabled: boolean } };
  session: GateSession;
  api: GateApi;
  shell: GateShell | null;
  timers: GateTimers;
  now(): number;
}
