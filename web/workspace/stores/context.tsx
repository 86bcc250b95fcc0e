// The page's stores, handed down once from the root; views subscribe to single fields.
import { createContext, useContext, type ReactNode } from 'react';
import { useStore, type StoreApi } from 'zustand';
import type { ApiClient, OfficeProfile } from '../../shared/api';
import type { AuthState, AuthStore } from '../../shared/auth-store';
import type { ProfileStore } from '../../shared/profile-store';
import { ProfileStoreContext } from '../profile-context';
import type { MeetingsStore } from './meetings-store';
import type { MeetingsState } from './meetings-types';
import type { WorkspaceState } from './workspace-types';

export type WorkspaceStore = StoreApi<WorkspaceState>;

/** The service reads that views make themselves; writes stay behind the stores. */
export type ViewReads = {
  [K in 'listActivity' | 'searchContext' | 'getCalendarAccount' | 'listCalendarEvents' | 'getCalendarOAuthAuthorizeUrl']: OmitThisParameter<ApiClient[K]>;
};

export interface PageStores {
  workspace: WorkspaceStore;
  auth: AuthStore;
  profile: ProfileStore;
  /** The page-wide shared read of the office profile (logo, links). */
  useOfficeProfile: () => OfficeProfile | null;
  meetings: MeetingsStore;
  readonly api: ViewReads;
}

const StoresContext = createContext<PageStores | null>(null);

export function StoresProvider({ stores, children }: { stores: PageStores; children: ReactNode }) {
  return (
    <StoresContext.Provider value={stores}>
      <ProfileStoreContext.Provider value={stores.profile}>{children}</ProfileStoreContext.Provider>
    </StoresContext.Provider>
  );
}

export function usePageStores(): PageStores {
  const stores = useContext(StoresContext);
  if (stores === null) throw new Error('no page stores above this view');
  return stores;
}

export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  return useStore(usePageStores().workspace, select);
}

export function useMeetings<T>(select: (state: MeetingsState) => T): T {
  return useStore(usePageStores().meetings, select);
}

export function useAuth<T>(select: (state: AuthState) => T): T {
  return useStore(usePageStores().auth, select);
}

export function useOfficeProfile(): OfficeProfile | null {
  return usePageStores().useOfficeProfile();
}
