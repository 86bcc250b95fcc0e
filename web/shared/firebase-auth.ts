// The Firebase Authentication SDK behind the AuthBackend face.
import { initializeApp } from 'firebase/app';
import {
  browserLocalPersistence,
  browserPopupRedirectResolver,
  browserSessionPersistence,
  createUserWithEmailAndPassword,
  getRedirectResult,
  GoogleAuthProvider,
  indexedDBLocalPersistence,
  initializeAuth,
  onAuthStateChanged,
  onIdTokenChanged,
  sendPasswordResetEmail,
  setPersistence,
  signInAnonymously,
  signInWithCredential,
  signInWithEmailAndPassword,
  signInWithRedirect,
  signOut,
} from 'firebase/auth';
import type { AuthBackend } from './auth-backend';
import type { FirebaseWebConfig } from './firebase-config';

export function createFirebaseAuthBackend(config: FirebaseWebConfig): AuthBackend {
  const app = initializeApp(config);
  const auth = initializeAuth(app, {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
    popupRedirectResolver: browserPopupRedirectResolver,
  });
  return {
    onAuthStateChanged: (callback) => onAuthStateChanged(auth, callback),
    onIdTokenChanged: (callback) => onIdTokenChanged(auth, () => callback()),
    signInWithEmailAndPassword: async (email, password) => (await signInWithEmailAndPassword(auth, email, password)).user,
    createUserWithEmailAndPassword: async (email, password) =>
      (await createUserWithEmailAndPassword(auth, email, password)).user,
    signInWithGoogleRedirect: async () => {
      const provider = new GoogleAuthProvider();
      provider.setCustomParameters({ prompt: 'select_account' });
      await signInWithRedirect(auth, provider);
    },
    getRedirectResult: async () => (await getRedirectResult(auth))?.user ?? null,
    signInWithGoogleIdToken: async (idToken) =>
      (await signInWithCredential(auth, GoogleAuthProvider.credential(idToken))).user,
    sendPasswordResetEmail: (email) => sendPasswordResetEmail(auth, email),
    setPersistence: (persistence) =>
      setPersistence(auth, persistence === 'local' ? browserLocalPersistence : browserSessionPersistence),
    signInAnonymously: async () => (await signInAnonymously(auth)).user,
    signOut: () => signOut(auth),
  };
}
