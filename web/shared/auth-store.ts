// The main workspace's sign-in status: whether there is a session and which
// organisation it belongs to, as one status the application frame switches on.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Organization, ProcessRecord } from './api';
import { ApiError } from './api/error';
import { isDesktopHost } from './host';
import type { SessionState } from './session';

export type AuthStatus = 'loading' | 'signed-out' | 'ready' | 'expired';

export interface AuthState {
  status: AuthStatus;
  session: SessionState | null;
  organization: Organization | null;
  organizationNotice: string | null;
  lastConsultedProcess: ProcessRecord | null;
  initStarted: boolean;
  initialize(): Promise<void>;
  reloadOrganization(): Promise<void>;
  signOut(): Promise<void>;
  expire(): void;
  setLastConsultedProcess(process: ProcessRecord | null): void;
}

export interface AuthStoreDeps {
  session: { restore(): Promise<SessionState | null>; signOut(): Promise<void> };
  api: { readCurrentOrganization(): Promise<Organization> };
  /** Inside the desktop shell, what replaces the page after a sign-out. */
  leavePage?: () => void;
}

export type AuthStore = StoreApi<AuthState>;

const UNREADABLE = 'Não foi possível ler a organização agora.';

function noticeFor(error: ApiError): string {
  if (error.status === 403) return 'A sessão não está vinculada a nenhuma organização.';
  if (error.status === 404) return 'Nenhum dado visível nesta organização.';
  return UNREADABLE;
}

const initialFields = {
  status: 'loading' as AuthStatus,
  session: null,
  organization: null,
  organizationNotice: null,
  lastConsultedProcess: null,
  initStarted: false,
};

export function createAuthStore(deps: AuthStoreDeps): AuthStore {
  const leavePage = deps.leavePage ?? (() => window.location.replace('./login.html'));
  return createStore<AuthState>()((set, get) => ({
    ...initialFields,

    async initialize() {
      if (get().initStarted) return;
      set({ initStarted: true });
      let session: SessionState | null;
      try {
        session = await deps.session.restore();
      } catch (error) {
        console.error('session restore failed', error);
        session = null;
      }
      if (session === null) {
        set({ status: 'signed-out', session: null, organization: null });
        return;
      }
      set({ session });
      await get().reloadOrganization();
    },

    async reloadOrganization() {
      try {
        const organization = await deps.api.readCurrentOrganization();
        set({ organization, organizationNotice: null, status: 'ready' });
      } catch (error) {
        if (error instanceof ApiError && error.isUnauthenticated) {
          set({ status: 'expired', organization: null });
        } else {
          const organizationNotice = error instanceof ApiError ? noticeFor(error) : UNREADABLE;
          set({ organization: null, organizationNotice, status: 'ready' });
        }
      }
    },

    async signOut() {
      await deps.session.signOut();
      set({ ...initialFields, status: 'signed-out', initStarted: true });
      if (isDesktopHost) leavePage();
    },

    expire() {
      set({ status: 'expired', organization: null });
    },

    setLastConsultedProcess(process) {
      set({ lastConsultedProcess: process });
    },
  }));
}
