// What the access page needs from the rest of the program, so tests can hand in stand-ins.
import type { HealthProbeResult, VersionInfo } from '../shared/config';
import type { SessionState, SessionStore } from '../shared/session';
import type { EventHandler, InvokeArgs, UnlistenFn, UpdateDescriptor } from '../shared/shell';

export type AccessSession = Pick<
  SessionStore,
  | 'restore'
  | 'currentState'
  | 'authorizationHeaders'
  | 'signOut'
  | 'applyRememberPreference'
  | 'signInWithPassword'
  | 'createUserWithPassword'
  | 'sendPasswordReset'
  | 'signInWithGoogle'
  | 'completeGoogleRedirect'
  | 'signInWithGoogleCredential'
>;

export interface ShellPort {
  invoke<T = unknown>(command: string, args?: InvokeArgs): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  appVersion(): Promise<string>;
  checkUpdate(): Promise<UpdateDescriptor | null>;
  downloadAndInstall(): Promise<void>;
  restart(): Promise<void>;
}

export interface ConnectionPort {
  buildTimeApiBaseUrl: string;
  readOverride(): string | null;
  writeOverride(value: string | null): void;
  probe(address: string): Promise<HealthProbeResult>;
}

export interface VersionPort {
  storeAppVersion(version: string | null): void;
  /** The service's "/version" answer at the address in use (override, else build-time). */
  fetchServiceVersion(): Promise<VersionInfo | null>;
}

export interface FirebaseRelaySettings {
  apiKey: string;
  authDomain: string;
  projectId: string;
}

export interface AccessDeps {
  document: Document;
  session: AccessSession;
  /** Inside the desktop shell (the shell's page interface is present). */
  desktop: boolean;
  devAuth: boolean;
  shell: ShellPort;
  connection: ConnectionPort;
  versions: VersionPort;
  firebase: FirebaseRelaySettings;
  buildRevision: string;
  /** Replaces the page, leaving no history entry. */
  navigate(url: string): void;
  randomBytes(length: number): Uint8Array;
}

export type StatusWriter = (text: string, error?: boolean) => void;
export type { SessionState };
