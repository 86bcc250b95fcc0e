// Who the pages speak for: a Firebase Authentication account, or the fixed
// development identity sent in plain headers. One store per page.
import type { AuthBackend, AuthUser } from './auth-backend';
import type { WebConfig } from './config';
import { firebaseWebConfig } from './firebase-config';
import { afterPageLoad } from './page-load';
import { AUTH_UNAVAILABLE_IN_DEV, NOT_AUTHENTICATED } from './session-codes';

export interface SessionState {
  kind: 'dev' | 'firebase';
  subject: string;
  email: string | null;
}

export interface ChatAuthPayload {
  token: string | null;
  devUserId?: string;
  devOrganizationId?: string;
}

export interface ChannelDevIdentity {
  userId: string;
  organizationId: string | null;
}

export type GoogleRedirectOutcome = SessionState | null | 'failed';

export type SessionConfig = Pick<WebConfig, 'devAuth'>;

export { AUTH_UNAVAILABLE_IN_DEV, NOT_AUTHENTICATED };

export type BackendLoader = () => Promise<AuthBackend>;

// The SDK is most of a small page's script: it is fetched only when an operation first needs
// it, and never before the load event, so the page paints without parsing it.
const loadFirebaseBackend: BackendLoader = async () => {
  await afterPageLoad();
  const { createFirebaseAuthBackend } = await import('./firebase-auth');
  return createFirebaseAuthBackend(firebaseWebConfig);
};

function stateOf(user: AuthUser): SessionState {
  return { kind: 'firebase', subject: user.uid, email: user.email ?? null };
}

export class SessionStore {
  readonly config: SessionConfig;
  /** False with the development identity: then no Firebase code is ever loaded. */
  readonly usesFirebase: boolean;
  private readonly m_loadBackend: BackendLoader;
  private m_backend: Promise<AuthBackend> | null = null;
  private m_auth: AuthBackend | null = null;
  private m_user: AuthUser | null = null;

  constructor(config: SessionConfig, loadBackend: BackendLoader = loadFirebaseBackend) {
    this.config = config;
    this.usesFirebase = !config.devAuth.enabled;
    this.m_loadBackend = loadBackend;
  }

  /** The authentication instance once it has been made; always null with the development identity. */
  get auth(): AuthBackend | null {
    return this.m_auth;
  }

  get user(): AuthUser | null {
    return this.m_user;
  }

  // Made once, on first need; a failed load (the module could not be fetched) is tried again next time.
  private backend(): Promise<AuthBackend> {
    if (!this.usesFirebase) return Promise.reject(new Error(AUTH_UNAVAILABLE_IN_DEV));
    this.m_backend ??= this.m_loadBackend().then(
      (auth) => (this.m_auth = auth),
      (error: unknown) => {
        this.m_backend = null;
        throw error;
      },
    );
    return this.m_backend;
  }

  private get devOrganizationId(): string | null {
    const id = this.config.devAuth.organizationId;
    return id !== null && id !== '' ? id : null;
  }

  private keep(user: AuthUser): SessionState {
    this.m_user = user;
    return stateOf(user);
  }

  async restore(): Promise<SessionState | null> {
    if (!this.usesFirebase) return this.currentState();
    const auth = await this.backend();
    return new Promise((resolve) => {
      let unsubscribe: (() => void) | null = null;
      let settled = false;
      unsubscribe = auth.onAuthStateChanged((user) => {
        if (settled) return;
        settled = true;
        // The SDK may call back before onAuthStateChanged has returned the unsubscriber.
        queueMicrotask(() => unsubscribe?.());
        this.m_user = user;
        resolve(this.currentState());
      });
    });
  }

  currentState(): SessionState | null {
    if (!this.usesFirebase) return { kind: 'dev', subject: this.config.devAuth.userId, email: null };
    return this.m_user === null ? null : stateOf(this.m_user);
  }

  async signInWithPassword(email: string, password: string): Promise<SessionState> {
    return this.keep(await (await this.backend()).signInWithEmailAndPassword(email, password));
  }

  async createUserWithPassword(email: string, password: string): Promise<SessionState> {
    return this.keep(await (await this.backend()).createUserWithEmailAndPassword(email, password));
  }

  async signInWithGoogle(): Promise<void> {
    await (await this.backend()).signInWithGoogleRedirect();
  }

  async completeGoogleRedirect(): Promise<GoogleRedirectOutcome> {
    if (!this.usesFirebase) throw new Error(AUTH_UNAVAILABLE_IN_DEV);
    try {
      const user = await (await this.backend()).getRedirectResult();
      return user === null ? null : this.keep(user);
    } catch (error) {
      console.error('google redirect failed', error);
      return 'failed';
    }
  }

  async signInWithGoogleCredential(idToken: string): Promise<SessionState> {
    return this.keep(await (await this.backend()).signInWithGoogleIdToken(idToken));
  }

  async sendPasswordReset(email: string): Promise<void> {
    await (await this.backend()).sendPasswordResetEmail(email);
  }

  async signInAnonymously(): Promise<SessionState> {
    return this.keep(await (await this.backend()).signInAnonymously());
  }

  emailInitials(): string {
    const email = this.currentState()?.email ?? '';
    const local = email.split('@')[0] ?? '';
    const letters = local.replace(/[^A-Za-z]/g, '').slice(0, 2).toUpperCase();
    return letters === '' ? 'N' : letters;
  }

  async applyRememberPreference(remember: boolean): Promise<void> {
    if (!this.usesFirebase) return;
    await (await this.backend()).setPersistence(remember ? 'local' : 'session');
  }

  // Loads the SDK even when nothing was restored yet: a saved sign-in must still be cleared.
  async signOut(): Promise<void> {
    if (!this.usesFirebase) return;
    await (await this.backend()).signOut();
    this.m_user = null;
  }

  async channelToken(): Promise<string> {
    if (!this.usesFirebase) return '';
    if (this.m_user === null) throw new Error(NOT_AUTHENTICATED);
    return this.m_user.getIdToken();
  }

  onTokenChanged(callback: () => void): () => void {
    if (!this.usesFirebase) return () => undefined;
    let unsubscribe: (() => void) | null = null;
    let cancelled = false;
    this.backend().then(
      (auth) => {
        if (!cancelled) unsubscribe = auth.onIdTokenChanged(callback);
      },
      (error: unknown) => console.error('token notices unavailable', error),
    );
    return () => {
      cancelled = true;
      unsubscribe?.();
    };
  }

  channelDevIdentity(): ChannelDevIdentity | null {
    if (this.usesFirebase) return null;
    return { userId: this.config.devAuth.userId, organizationId: this.config.devAuth.organizationId };
  }

  async authorizationHeaders(): Promise<Record<string, string>> {
    if (!this.usesFirebase) {
      const headers: Record<string, string> = { 'X-Dev-User-Id': this.config.devAuth.userId };
      const organizationId = this.devOrganizationId;
      if (organizationId !== null) headers['X-Dev-Organization-Id'] = organizationId;
      return headers;
    }
    if (this.m_user === null) throw new Error(NOT_AUTHENTICATED);
    return { Authorization: `Bearer ${await this.m_user.getIdToken()}` };
  }

  async chatAuthPayload(): Promise<ChatAuthPayload> {
    if (!this.usesFirebase) {
      const payload: ChatAuthPayload = { token: null, devUserId: this.config.devAuth.userId };
      const organizationId = this.devOrganizationId;
      if (organizationId !== null) payload.devOrganizationId = organizationId;
      return payload;
    }
    if (this.m_user === null) return { token: null };
    return { token: await this.m_user.getIdToken() };
  }
}
