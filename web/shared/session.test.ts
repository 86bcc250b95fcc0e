import { describe, expect, it, vi } from 'vitest';
import type { AuthBackend, AuthUser, Persistence } from './auth-backend';
import { SessionStore } from './session';

const DEV = (organizationId: string | null = 'org-7') => ({ devAuth: { enabled: true, userId: 'u-42', organizationId } });
const FIREBASE = { devAuth: { enabled: false, userId: 'dev-user', organizationId: null } };

function user(uid: string, email: string | null, token = `token-of-${uid}`): AuthUser {
  return { uid, email, getIdToken: vi.fn(async () => token) };
}

// Firebase Authentication faked at the SDK boundary: no network, scripted answers.
class FakeAuth implements AuthBackend {
  saved: AuthUser | null = null;
  persistence: Persistence[] = [];
  calls: string[] = [];
  tokenListeners = new Set<() => void>();
  stateListeners = 0;
  failure: Error | null = null;
  redirect: AuthUser | null | Error = null;

  private answer(name: string, result: AuthUser): Promise<AuthUser> {
    this.calls.push(name);
    return this.failure ? Promise.reject(this.failure) : Promise.resolve(result);
  }
  onAuthStateChanged(callback: (user: AuthUser | null) => void) {
    this.stateListeners += 1;
    callback(this.saved);
    return () => {
      this.stateListeners -= 1;
    };
  }
  onIdTokenChanged(callback: () => void) {
    this.tokenListeners.add(callback);
    return () => this.tokenListeners.delete(callback);
  }
  signInWithEmailAndPassword = (email: string) => this.answer('password', user('uid-p', email));
  createUserWithEmailAndPassword = (email: string) => this.answer('create', user('uid-c', email));
  signInWithGoogleRedirect = async () => void this.calls.push('redirect');
  getRedirectResult = async () => {
    if (this.redirect instanceof Error) throw this.redirect;
    return this.redirect;
  };
  signInWithGoogleIdToken = (idToken: string) => this.answer(`google ${idToken}`, user('uid-g', 'g@example.com'));
  sendPasswordResetEmail = async (email: string) => void this.calls.push(`reset ${email}`);
  setPersistence = async (persistence: Persistence) => void this.persistence.push(persistence);
  signInAnonymously = () => this.answer('anonymous', user('uid-a', null));
  signOut = async () => void this.calls.push('signOut');
}

function firebaseStore(fake = new FakeAuth()) {
  const load = vi.fn(async () => fake);
  return { fake, load, store: new SessionStore(FIREBASE, load) };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

describe('development identity', () => {
  it('never loads Firebase and answers its fixed identity', async () => {
    const loadBackend = vi.fn();
    const store = new SessionStore(DEV(), loadBackend);
    expect(store.usesFirebase).toBe(false);
    const dev = { kind: 'dev', subject: 'u-42', email: null };
    expect(await store.restore()).toEqual(dev);
    expect(store.currentState()).toEqual(dev);
    expect(await store.channelToken()).toBe('');
    expect(store.channelDevIdentity()).toEqual({ userId: 'u-42', organizationId: 'org-7' });
    expect(store.emailInitials()).toBe('N');
    const unsubscribe = store.onTokenChanged(() => undefined);
    expect(unsubscribe()).toBeUndefined();
    await expect(store.signOut()).resolves.toBeUndefined();
    await expect(store.applyRememberPreference(true)).resolves.toBeUndefined();
    await store.authorizationHeaders();
    await store.chatAuthPayload();
    await store.signInWithPassword('a@b.c', 'x').catch(() => undefined);
    expect(loadBackend).not.toHaveBeenCalled();
    expect(store.auth).toBeNull();
  });

  it.each<[string | null, Record<string, string>, object]>([
    ['org-7', { 'X-Dev-User-Id': 'u-42', 'X-Dev-Organization-Id': 'org-7' }, { token: null, devUserId: 'u-42', devOrganizationId: 'org-7' }],
    [null, { 'X-Dev-User-Id': 'u-42' }, { token: null, devUserId: 'u-42' }],
    ['', { 'X-Dev-User-Id': 'u-42' }, { token: null, devUserId: 'u-42' }],
  ])('organisation %j gives the headers %j', async (organizationId, headers, chat) => {
    const store = new SessionStore(DEV(organizationId));
    expect(await store.authorizationHeaders()).toEqual(headers);
    expect(await store.chatAuthPayload()).toEqual(chat);
  });

  it.each<[string, (store: SessionStore) => Promise<unknown>]>([
    ['signInWithPassword', (s) => s.signInWithPassword('a@b.c', 'x')],
    ['createUserWithPassword', (s) => s.createUserWithPassword('a@b.c', 'x')],
    ['signInWithGoogle', (s) => s.signInWithGoogle()],
    ['completeGoogleRedirect', (s) => s.completeGoogleRedirect()],
    ['signInWithGoogleCredential', (s) => s.signInWithGoogleCredential('id')],
    ['sendPasswordReset', (s) => s.sendPasswordReset('a@b.c')],
    ['signInAnonymously', (s) => s.signInAnonymously()],
  ])('%s fails with firebase_auth_unavailable_in_dev_mode', async (_name, call) => {
    await expect(call(new SessionStore(DEV()))).rejects.toThrow('firebase_auth_unavailable_in_dev_mode');
  });
});

describe('Firebase account', () => {
  it('before any sign-in: no state, headers and channel token fail, chat credentials carry a null token', async () => {
    const { store } = firebaseStore();
    expect(await store.restore()).toBeNull();
    expect(store.currentState()).toBeNull();
    await expect(store.authorizationHeaders()).rejects.toThrow('not_authenticated');
    await expect(store.channelToken()).rejects.toThrow('not_authenticated');
    expect(await store.chatAuthPayload()).toEqual({ token: null });
    expect(store.channelDevIdentity()).toBeNull();
  });

  it('restore takes the saved user from the first notification and unsubscribes', async () => {
    const { fake, store } = firebaseStore();
    fake.saved = user('uid-1', 'ana.maria@example.com', 'tok-1');
    expect(await store.restore()).toEqual({ kind: 'firebase', subject: 'uid-1', email: 'ana.maria@example.com' });
    await Promise.resolve();
    expect(fake.stateListeners).toBe(0);
    expect(await store.authorizationHeaders()).toEqual({ Authorization: 'Bearer tok-1' });
    expect(await store.chatAuthPayload()).toEqual({ token: 'tok-1' });
    expect(await store.channelToken()).toBe('tok-1');
    expect(store.emailInitials()).toBe('AN');
  });

  it('asks the SDK for the current token at every request', async () => {
    const { fake, store } = firebaseStore();
    const saved = user('uid-1', null);
    let n = 0;
    saved.getIdToken = async () => `tok-${++n}`;
    fake.saved = saved;
    await store.restore();
    expect(await store.authorizationHeaders()).toEqual({ Authorization: 'Bearer tok-1' });
    expect(await store.authorizationHeaders()).toEqual({ Authorization: 'Bearer tok-2' });
  });

  it.each<[string, (store: SessionStore) => Promise<unknown>, string, object]>([
    ['signInWithPassword', (s) => s.signInWithPassword('p@example.com', 'x'), 'password', { subject: 'uid-p', email: 'p@example.com' }],
    ['createUserWithPassword', (s) => s.createUserWithPassword('c@example.com', 'x'), 'create', { subject: 'uid-c', email: 'c@example.com' }],
    ['signInWithGoogleCredential', (s) => s.signInWithGoogleCredential('google-id'), 'google google-id', { subject: 'uid-g' }],
    ['signInAnonymously', (s) => s.signInAnonymously(), 'anonymous', { subject: 'uid-a', email: null }],
  ])('%s stores the user and answers its state', async (_name, call, sdkCall, state) => {
    const { fake, store } = firebaseStore();
    const answered = await call(store);
    expect(answered).toMatchObject({ kind: 'firebase', ...state });
    expect(store.currentState()).toEqual(answered);
    expect(fake.calls).toEqual([sdkCall]);
  });

  it('an anonymous account has no e-mail and the initials N', async () => {
    const { store } = firebaseStore();
    await store.signInAnonymously();
    expect(store.emailInitials()).toBe('N');
  });

  it.each<[string | null, string]>([
    ['123@example.com', 'N'],
    ['ana.maria@example.com', 'AN'],
    ['j@example.com', 'J'],
    ['émile-9x@example.com', 'MI'],
    ['', 'N'],
  ])('initials of %j are %j', async (email, initials) => {
    const { fake, store } = firebaseStore();
    fake.saved = user('uid', email);
    await store.restore();
    expect(store.emailInitials()).toBe(initials);
  });

  it('SDK errors pass through unchanged and leave no user', async () => {
    const { fake, store } = firebaseStore();
    fake.failure = Object.assign(new Error('Firebase: Error (auth/wrong-password).'), { code: 'auth/wrong-password' });
    await expect(store.signInWithPassword('a@b.c', 'x')).rejects.toBe(fake.failure);
    expect(store.currentState()).toBeNull();
  });

  it.each<[string, AuthUser | null | Error, unknown]>([
    ['a finished redirect', user('uid-r', 'r@example.com'), { kind: 'firebase', subject: 'uid-r', email: 'r@example.com' }],
    ['nothing pending', null, null],
    ['a failed redirect', new Error('auth/network-request-failed'), 'failed'],
  ])('completeGoogleRedirect after %s', async (_case, redirect, expected) => {
    const { fake, store } = firebaseStore();
    fake.redirect = redirect;
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await store.completeGoogleRedirect()).toEqual(expected);
    expect(logged).toHaveBeenCalledTimes(expected === 'failed' ? 1 : 0);
    if (expected === 'failed') expect(logged.mock.calls[0]?.[0]).toBe('google redirect failed');
  });

  it('signOut forgets the user; remember maps to local or session persistence; reset and Google go to the SDK', async () => {
    const { fake, store } = firebaseStore();
    await store.signInWithPassword('p@example.com', 'x');
    await store.applyRememberPreference(true);
    await store.applyRememberPreference(false);
    expect(fake.persistence).toEqual(['local', 'session']);
    await store.sendPasswordReset('p@example.com');
    await store.signInWithGoogle();
    await store.signOut();
    expect(store.currentState()).toBeNull();
    expect(fake.calls).toEqual(['password', 'reset p@example.com', 'redirect', 'signOut']);
  });

  it('onTokenChanged calls back on each change until unsubscribed', async () => {
    const { fake, store } = firebaseStore();
    const seen = vi.fn();
    const unsubscribe = store.onTokenChanged(seen);
    await settle();
    for (const listener of fake.tokenListeners) listener();
    unsubscribe();
    expect(fake.tokenListeners.size).toBe(0);
    expect(seen).toHaveBeenCalledOnce();
    expect(seen.mock.calls[0]).toEqual([]);
  });

  it('onTokenChanged unsubscribed before the SDK has loaded never subscribes', async () => {
    const { fake, store } = firebaseStore();
    store.onTokenChanged(vi.fn())();
    await settle();
    expect(fake.tokenListeners.size).toBe(0);
  });
});

describe('loading the Firebase SDK', () => {
  it('waits for the first operation that needs it and happens once', async () => {
    const { fake, load, store } = firebaseStore();
    expect(store.currentState()).toBeNull();
    expect(store.channelDevIdentity()).toBeNull();
    expect(await store.chatAuthPayload()).toEqual({ token: null });
    expect(load).not.toHaveBeenCalled();
    expect(store.auth).toBeNull();
    await Promise.all([store.restore(), store.signInWithPassword('p@example.com', 'x'), store.sendPasswordReset('p@example.com')]);
    expect(load).toHaveBeenCalledOnce();
    expect(store.auth).toBe(fake);
  });

  it.each<[string, (store: SessionStore) => Promise<unknown>]>([
    ['restore', (s) => s.restore()],
    ['signInWithPassword', (s) => s.signInWithPassword('a@b.c', 'x')],
    ['signOut', (s) => s.signOut()],
    ['applyRememberPreference', (s) => s.applyRememberPreference(true)],
  ])('a failed load fails %s and is tried again by the next call', async (_name, call) => {
    const fake = new FakeAuth();
    const unreachable = new Error('module script failed to load');
    const load = vi.fn<() => Promise<AuthBackend>>().mockRejectedValueOnce(unreachable).mockResolvedValue(fake);
    const store = new SessionStore(FIREBASE, load);
    await expect(call(store)).rejects.toBe(unreachable);
    await call(store);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('a failed load during a Google redirect answers "failed"', async () => {
    const store = new SessionStore(FIREBASE, async () => Promise.reject(new Error('offline')));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await store.completeGoogleRedirect()).toBe('failed');
  });
});
