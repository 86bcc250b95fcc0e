// The SDK wiring of the Firebase path, with firebase/app and firebase/auth replaced:
// nothing here may reach the network.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const sdk = vi.hoisted(() => {
  const calls: Array<[string, ...unknown[]]> = [];
  const user = { uid: 'uid-1', email: 'a@example.com', getIdToken: async () => 'tok' };
  const record = (name: string, result: unknown = { user }) =>
    (...args: unknown[]) => {
      calls.push([name, ...args.slice(1)]);
      return Promise.resolve(result);
    };
  class GoogleAuthProvider {
    parameters: Record<string, string> = {};
    setCustomParameters(parameters: Record<string, string>) {
      this.parameters = parameters;
    }
    static credential(idToken: string) {
      return { providerId: 'google.com', idToken };
    }
  }
  return { calls, user, record, GoogleAuthProvider };
});

vi.mock('firebase/app', () => ({ initializeApp: (config: unknown) => ({ name: 'app', config }) }));
vi.mock('firebase/auth', () => ({
  indexedDBLocalPersistence: 'indexedDB',
  browserLocalPersistence: 'local',
  browserSessionPersistence: 'session',
  browserPopupRedirectResolver: 'redirect-resolver',
  initializeAuth: (app: unknown, deps: unknown) => {
    sdk.calls.push(['initializeAuth', app, deps]);
    return { auth: true };
  },
  GoogleAuthProvider: sdk.GoogleAuthProvider,
  onAuthStateChanged: (_auth: unknown, callback: (user: unknown) => void) => {
    callback(null);
    return () => sdk.calls.push(['unsubscribe state']);
  },
  onIdTokenChanged: (_auth: unknown, callback: (user: unknown) => void) => {
    callback(sdk.user);
    return () => undefined;
  },
  signInWithEmailAndPassword: sdk.record('signInWithEmailAndPassword'),
  createUserWithEmailAndPassword: sdk.record('createUserWithEmailAndPassword'),
  signInWithRedirect: sdk.record('signInWithRedirect', undefined),
  getRedirectResult: sdk.record('getRedirectResult', null),
  signInWithCredential: sdk.record('signInWithCredential'),
  sendPasswordResetEmail: sdk.record('sendPasswordResetEmail', undefined),
  setPersistence: sdk.record('setPersistence', undefined),
  signInAnonymously: sdk.record('signInAnonymously'),
  signOut: sdk.record('signOut', undefined),
}));

const { createFirebaseAuthBackend } = await import('./firebase-auth');
const { firebaseWebConfig } = await import('./firebase-config');
const { SessionStore } = await import('./session');

beforeEach(() => {
  sdk.calls.length = 0;
});

describe('Firebase web settings', () => {
  it('hold the eight fields in order, with a web API key of the SDK form', () => {
    expect(Object.keys(firebaseWebConfig)).toEqual([
      'projectId', 'appId', 'apiKey', 'authDomain', 'firestoreDatabaseId', 'storageBucket', 'messagingSenderId', 'measurementId',
    ]);
    expect(firebaseWebConfig.apiKey).toMatch(/^[A-Za-z0-9_-]{39}$/);
    expect(firebaseWebConfig.firestoreDatabaseId).toBe('(default)');
  });
});

describe('createFirebaseAuthBackend', () => {
  it('tries IndexedDB, then local, then session storage, with the redirect handler', () => {
    createFirebaseAuthBackend(firebaseWebConfig);
    expect(sdk.calls).toEqual([
      ['initializeAuth', { name: 'app', config: firebaseWebConfig }, { persistence: ['indexedDB', 'local', 'session'], popupRedirectResolver: 'redirect-resolver' }],
    ]);
  });

  it('maps each operation onto its SDK call', async () => {
    const backend = createFirebaseAuthBackend(firebaseWebConfig);
    sdk.calls.length = 0;
    expect(await backend.signInWithEmailAndPassword('a@example.com', 'pw')).toBe(sdk.user);
    await backend.createUserWithEmailAndPassword('b@example.com', 'pw2');
    await backend.signInWithGoogleRedirect();
    expect(await backend.getRedirectResult()).toBeNull();
    await backend.signInWithGoogleIdToken('google-id-token');
    await backend.sendPasswordResetEmail('a@example.com');
    await backend.setPersistence('local');
    await backend.setPersistence('session');
    await backend.signInAnonymously();
    await backend.signOut();
    const google = sdk.calls.find(([name]) => name === 'signInWithRedirect')?.[1] as InstanceType<typeof sdk.GoogleAuthProvider>;
    expect(google.parameters).toEqual({ prompt: 'select_account' });
    expect(sdk.calls.map(([name, ...args]) => [name, ...args.filter((arg) => arg !== google)])).toEqual([
      ['signInWithEmailAndPassword', 'a@example.com', 'pw'],
      ['createUserWithEmailAndPassword', 'b@example.com', 'pw2'],
      ['signInWithRedirect'],
      ['getRedirectResult'],
      ['signInWithCredential', { providerId: 'google.com', idToken: 'google-id-token' }],
      ['sendPasswordResetEmail', 'a@example.com'],
      ['setPersistence', 'local'],
      ['setPersistence', 'session'],
      ['signInAnonymously'],
      ['signOut'],
    ]);
  });

  it('the token notice reaches the callback without arguments', () => {
    const backend = createFirebaseAuthBackend(firebaseWebConfig);
    const callback = vi.fn();
    backend.onIdTokenChanged(callback);
    expect(callback).toHaveBeenCalledWith();
  });

  it('is what a session store without the development identity makes, on its first use', async () => {
    const store = new SessionStore({ devAuth: { enabled: false, userId: 'dev-user', organizationId: null } });
    expect(sdk.calls).toEqual([]);
    expect(await store.restore()).toBeNull();
    expect(sdk.calls[0]?.[0]).toBe('initializeAuth');
    await Promise.resolve();
    expect(sdk.calls.at(-1)).toEqual(['unsubscribe state']);
  });
});
