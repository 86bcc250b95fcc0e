import { describe, expect, it, vi } from 'vitest';
import type { Organization } from './api';
import { ApiError } from './api/error';
import { createAuthStore } from './auth-store';
import type { SessionState } from './session';

const SESSION: SessionState = { kind: 'dev', subject: 'dev-user', email: null };
const ORGANIZATION: Organization = { id: 'org-1', name: 'Escritório', organizationId: 'org-dev', createdBy: 'dev-user' };

function setUp(restore: () => Promise<SessionState | null>, read: () => Promise<Organization>) {
  const signOut = vi.fn(async () => undefined);
  const leavePage = vi.fn();
  const store = createAuthStore({ session: { restore: vi.fn(restore), signOut }, api: { readCurrentOrganization: vi.fn(read) }, leavePage });
  return { store, signOut, leavePage };
}

describe('initialize', () => {
  it('starts loading and reaches ready with the organisation', async () => {
    const { store } = setUp(async () => SESSION, async () => ORGANIZATION);
    expect(store.getState()).toMatchObject({ status: 'loading', session: null, organization: null, initStarted: false });
    await store.getState().initialize();
    expect(store.getState()).toMatchObject({ status: 'ready', session: SESSION, organization: ORGANIZATION, organizationNotice: null });
  });

  it.each<[string, () => Promise<SessionState | null>]>([
    ['no saved session', async () => null],
    ['a failed restore', async () => Promise.reject(new Error('indexeddb broken'))],
  ])('%s gives signed-out', async (_case, restore) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { store } = setUp(restore, async () => ORGANIZATION);
    await store.getState().initialize();
    expect(store.getState()).toMatchObject({ status: 'signed-out', session: null, organization: null });
  });

  it('runs once even when called again while the first runs', async () => {
    let release!: (state: SessionState) => void;
    const restore = vi.fn(() => new Promise<SessionState>((resolve) => (release = resolve)));
    const store = createAuthStore({ session: { restore, signOut: vi.fn() }, api: { readCurrentOrganization: async () => ORGANIZATION } });
    const first = store.getState().initialize();
    await store.getState().initialize();
    expect(store.getState().initStarted).toBe(true);
    release(SESSION);
    await first;
    expect(restore).toHaveBeenCalledOnce();
    expect(store.getState().status).toBe('ready');
  });
});

describe('reloadOrganization', () => {
  it.each<[string, unknown, string, string | null]>([
    ['403', new ApiError(403, 'forbidden', 'x'), 'ready', 'A sessão não está vinculada a nenhuma organização.'],
    ['404', new ApiError(404, 'not_found', 'x'), 'ready', 'Nenhum dado visível nesta organização.'],
    ['500', new ApiError(500, 'http_500', 'HTTP 500'), 'ready', 'Não foi possível ler a organização agora.'],
    ['a network failure', new TypeError('fetch failed'), 'ready', 'Não foi possível ler a organização agora.'],
    ['401, which keeps the notice', new ApiError(401, 'unauthenticated', 'x'), 'expired', 'earlier notice'],
  ])('%s', async (_case, failure, status, notice) => {
    const { store } = setUp(async () => SESSION, async () => Promise.reject(failure));
    store.setState({ organization: ORGANIZATION, organizationNotice: 'earlier notice' });
    await store.getState().reloadOrganization();
    expect(store.getState()).toMatchObject({ status, organization: null, organizationNotice: notice });
  });
});

describe('signOut, expire and the last process', () => {
  it('signOut resets every field but keeps initStarted; outside the shell the page stays', async () => {
    const { store, signOut, leavePage } = setUp(async () => SESSION, async () => ORGANIZATION);
    await store.getState().initialize();
    store.getState().setLastConsultedProcess({ cnj: '1'.repeat(20) } as never);
    await store.getState().signOut();
    expect(signOut).toHaveBeenCalledOnce();
    expect(store.getState()).toMatchObject({
      status: 'signed-out', session: null, organization: null, organizationNotice: null, lastConsultedProcess: null, initStarted: true,
    });
    expect(leavePage).not.toHaveBeenCalled();
  });

  it('expire marks the session expired and drops the organisation', async () => {
    const { store } = setUp(async () => SESSION, async () => ORGANIZATION);
    await store.getState().initialize();
    store.getState().expire();
    expect(store.getState()).toMatchObject({ status: 'expired', organization: null, session: SESSION });
  });
});
