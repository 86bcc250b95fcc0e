// Test helpers: the real login.html body in jsdom, and recording stand-ins for every port.
import { vi } from 'vitest';
import LOGIN_HTML from '../login.html?raw';
import type { SessionState } from '../shared/session';
import type { AccessDeps, AccessSession, ShellPort } from './ports';

export function loadLoginDocument(): Document {
  const parsed = new DOMParser().parseFromString(LOGIN_HTML, 'text/html');
  document.body.replaceWith(document.importNode(parsed.body, true));
  return document;
}

export const FIREBASE_USER: SessionState = { kind: 'firebase', subject: 'uid-7', email: 'ana@escritorio.com.br' };

export function fakeSession(overrides: Partial<AccessSession> = {}): AccessSession {
  return {
    restore: vi.fn(async () => null),
    currentState: vi.fn(() => null),
    authorizationHeaders: vi.fn(async () => ({ Authorization: 'Bearer t' })),
    signOut: vi.fn(async () => undefined),
    applyRememberPreference: vi.fn(async () => undefined),
    signInWithPassword: vi.fn(async () => FIREBASE_USER),
    createUserWithPassword: vi.fn(async () => FIREBASE_USER),
    sendPasswordReset: vi.fn(async () => undefined),
    signInWithGoogle: vi.fn(async () => undefined),
    completeGoogleRedirect: vi.fn(async () => null),
    signInWithGoogleCredential: vi.fn(async () => FIREBASE_USER),
    ...overrides,
  };
}

/** A shell whose commands answer from a table and whose events are delivered on demand. */
export class FakeShell implements ShellPort {
  readonly calls: Array<{ command: string; args?: unknown }> = [];
  readonly answers = new Map<string, (args?: unknown) => Promise<unknown>>();
  private readonly handlers = new Set<(payload: unknown) => void>();
  version: () => Promise<string> = async () => '0.2.33';
  update: () => Promise<unknown> = async () => null;

  invoke = vi.fn(async (command: string, args?: Record<string, unknown>): Promise<never> => {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    return (answer ? await answer(args) : null) as never;
  }) as ShellPort['invoke'] & ReturnType<typeof vi.fn>;

  listen = vi.fn(async <T>(event: string, handler: (e: { event: string; id: number; payload: T }) => void) => {
    const wrapped = (payload: unknown): void => handler({ event, id: 1, payload: payload as T });
    this.handlers.add(wrapped);
    this.calls.push({ command: `listen ${event}` });
    return async () => void this.handlers.delete(wrapped);
  });

  emit(payload: unknown): void {
    for (const handler of [...this.handlers]) handler(payload);
  }

  get listenerCount(): number {
    return this.handlers.size;
  }

  appVersion = (): Promise<string> => this.version();
  checkUpdate = vi.fn(async () => (await this.update()) as never);
  downloadAndInstall = vi.fn(async (): Promise<void> => {
    await this.invoke('plugin:updater|download_and_install');
  });
  restart = vi.fn(async (): Promise<void> => {
    await this.invoke('plugin:process|restart');
  });
}

export function makeDeps(overrides: Partial<AccessDeps> = {}): AccessDeps & { shell: FakeShell; navigate: ReturnType<typeof vi.fn> } {
  const shell = new FakeShell();
  return {
    document: loadLoginDocument(),
    session: fakeSession(),
    desktop: true,
    devAuth: false,
    shell,
    connection: {
      buildTimeApiBaseUrl: 'http://localhost:8080',
      readOverride: vi.fn(() => null),
      writeOverride: vi.fn(),
      probe: vi.fn(async () => ({ ok: true, latencyMs: 12, detail: 'A API respondeu.' })),
    },
    versions: {
      storeAppVersion: vi.fn(),
      fetchServiceVersion: vi.fn(async () => null),
    },
    firebase: { apiKey: 'key-1', authDomain: 'example.firebaseapp.com', projectId: 'proj' },
    buildRevision: '',
    navigate: vi.fn(),
    randomBytes: (length) => Uint8Array.from({ length }, (_, index) => index * 17),
    ...overrides,
  } as AccessDeps & { shell: FakeShell; navigate: ReturnType<typeof vi.fn> };
}

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (element === null) throw new Error(`test: no #${id}`);
  return element as T;
}

export function visibleView(): string | null {
  const shown = [...document.querySelectorAll<HTMLElement>('[data-view]')].filter((view) => !view.hidden);
  return shown.length === 1 ? shown[0]!.dataset.view! : null;
}
