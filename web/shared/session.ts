// Who the pages speak for: a Firebase Authentication account, or the fixed
// development identity sent in plain headers. One store per page.
import type { AuthBackend, AuthUser } from './auth-backend';
import type { WebConfig } from './config';
import { firebaseWebConfig } from './firebase-config';
import { createFirebaseAuthBackend } from './firebase-auth';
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

function stateOf(user: AuthUser): SessionState {
  return { kind: 'firebase', subject: user.uid, email: user.email ?? null };
}

export class SessionStore {
  readonly config: SessionConfig;
  /** Absent with the development identity. */
  readonly auth: AuthBackend | null;
  private m_user: AuthUser | null = null;

  constructor(config: SessionConfig, makeBackend: () => AuthBackend = () => createFirebaseAuthBackend(firebaseWebConfig)) {
    this.config = config;
    this.auth = config.devAuth.enabled ? null : makeBackend();
  }

  get user(): AuthUser | null {
    return this.m_user;
  }

  private get devOrganizationId(): string | null {
    const id = this.config.devAuth.organizationId;
    return id !== null && id !== '' ? id : null;
  }

  private requireAuth(): AuthBackend {
    if (this.auth === null) throw new Error(AUTH_UNAVAILABLE_IN_DEV);
    return this.auth;
  }

  private keep(user: AuthUser): SessionState {
    this.m_user = user;
    return stateOf(user);
  }

  restore(): Promise<SessionState | null> {
    const auth = this.auth;
    if (auth === null) return Promise.resolve(this.currentState());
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
    if (this.auth === null) return { kind: 'dev', subject: this.config.devAuth.userId, email: null };
    return this.m_user === null ? null : stateOf(this.m_user);
  }

  async signInWithPassword(email: string, password: string): Promise<SessionState> {
    return this.keep(await this.requireAuth().signInWithEmailAndPassword(email, password));
  }

  async createUserWithPassword(email: string, password: string): Promise<SessionState> {
    return this.keep(await this.requireAuth().createUserWithEmailAndPassword(email, password));
  }

  async signInWithGoogle(): Promise<void> {
    await this.requireAuth().signInWithGoogleRedirect();
  }

  async completeGoogleRedirect(): Promise<GoogleRedirectOutcome> {
    const auth = this.requireAuth();
    try {
      const user = await auth.getRedirectResult();
      return user === null ? null : this.keep(user);
    } catch (error) {
      console.error('google redirect failed', error);
      return 'failed';
    }
  }

  async signInWithGoogleCredential(idToken: string): Promise<SessionState> {
    return this.keep(await this.requireAuth().signInWithGoogleIdToken(idToken));
  }

  async sendPasswordReset(email: string): Promise<void> {
    await this.requireAuth().sendPasswordResetEmail(email);
  }

  async signInAnonymously(): Promise<SessionState> {
    return this.keep(await this.requireAuth().signInAnonymously());
  }

  emailInitials(): string {
    const email = this.currentState()?.email ?? '';
    const local = email.split('@')[0] ?? '';
    const letters = local.replace(/[^A-Za-z]/g, '').slice(0, 2).toUpperCase();
    return letters === '' ? 'N' : letters;
  }

  async applyRememberPreference(remember: boolean): Promise<void> {
    if (this.auth === null) return;
    await this.auth.setPersistence(remember ? 'local' : 'session');
  }

  async signOut(): Promise<void> {
    if (this.auth === null) return;
    await this.auth.signOut();
    this.m_user = null;
  }

  async channelToken(): Promise<string> {
    if (this.auth === null) return '';
    if (this.m_user === null) throw new Error(NOT_AUTHENTICATED);
    return this.m_user.getIdToken();
  }

  onTokenChanged(callback: () => void): () => void {
    if (this.auth === null) return () => undefined;
    return this.auth.onIdTokenChanged(callback);
  }

  channelDevIdentity(): ChannelDevIdentity | null {
    if (this.auth !== null) return null;
    return { userId: this.config.devAuth.userId, organizationId: this.config.devAuth.organizationId };
  }

  async authorizationHeaders(): Promise<Record<string, string>> {
    if (this.auth === null) {
      const headers: Record<string, string> = { 'X-Dev-User-Id': this.config.devAuth.userId };
      const organizationId = this.devOrganizationId;
      if (organizationId !== null) headers['X-Dev-Organization-Id'] = organizationId;
      return headers;
    }
    if (this.m_user === null) throw new Error(NOT_AUTHENTICATED);
    return { Authorization: `Bearer ${await this.m_user.getIdToken()}` };
  }

  async chatAuthPayload(): Promise<ChatAuthPayload> {
    if (this.auth === null) {
      const payload: ChatAuthPayload = { token: null, devUserId: this.config.devAuth.userId };
      const organizationId = this.devOrganizationId;
      if (organizationId !== null) payload.devOrganizationId = organizationId;
      return payload;
    }
    if (this.m_user === null) return { token: null };
    return { token: await this.m_user.getIdToken() };
  }
}
