// The narrow face of Firebase Authentication that the session store uses. The
// real one (firebase-auth.ts) wraps the SDK; tests replace it, so no test reaches
// the network.

export interface AuthUser {
  readonly uid: string;
  readonly email: string | null;
  /** The current ID token; the SDK refreshes an expired one by itself. */
  getIdToken(): Promise<string>;
}

export type Persistence = 'local' | 'session';

export interface AuthBackend {
  /** Calls back on every sign-in state change, the first time once the saved state is known. */
  onAuthStateChanged(callback: (user: AuthUser | null) => void): () => void;
  onIdTokenChanged(callback: () => void): () => void;
  signInWithEmailAndPassword(email: string, password: string): Promise<AuthUser>;
  createUserWithEmailAndPassword(email: string, password: string): Promise<AuthUser>;
  /** Navigates away to Google's account choice. */
  signInWithGoogleRedirect(): Promise<void>;
  /** The user of a finished Google redirect, or null when none is pending. */
  getRedirectResult(): Promise<AuthUser | null>;
  signInWithGoogleIdToken(idToken: string): Promise<AuthUser>;
  sendPasswordResetEmail(email: string): Promise<void>;
  setPersistence(persistence: Persistence): Promise<void>;
  signInAnonymously(): Promise<AuthUser>;
  signOut(): Promise<void>;
}
