// The lawyer's profile as the service holds it, loaded and saved for the workspace's views.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Profile, ProfileWrite } from './api';

export type ProfileStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface ProfileState {
  status: ProfileStatus;
  profile: Profile | null;
  wizardOpen: boolean;
  load(): Promise<void>;
  save(update: ProfileWrite): Promise<void>;
  dismiss(update: ProfileWrite): Promise<void>;
  openWizard(): void;
  closeWizard(): void;
}

export interface ProfileStoreDeps {
  api: {
    readProfile(): Promise<Profile | null>;
    writeProfile(update: ProfileWrite): Promise<Profile>;
  };
  /** Marks the session expired (the auth store's `expire`). */
  expire(): void;
  log?(message: string, error: unknown): void;
}

export type ProfileStore = StoreApi<ProfileState>;

function isUnauthenticated(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { status?: unknown }).status === 401;
}

// An answer that is not an object counts as no profile, so no view reads fields of null.
function asProfile(value: unknown): Profile | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Profile) : null;
}

/** The in-app wizard shows while there is no profile or it was neither completed nor dismissed. */
export function wizardShouldOpen(profile: Profile | null): boolean {
  return profile === null || (profile.completedAt == null && profile.dismissedAt == null);
}

export function createProfileStore(deps: ProfileStoreDeps): ProfileStore {
  const log = deps.log ?? ((message, error) => console.warn(message, error));
  return createStore<ProfileState>()((set) => {
    const settle = (value: unknown): void => {
      const profile = asProfile(value);
      set({ profile, wizardOpen: wizardShouldOpen(profile), status: 'ready' });
    };
    const write = async (update: ProfileWrite): Promise<void> => {
      try {
        settle(await deps.api.writeProfile(update));
      } catch (error) {
        if (isUnauthenticated(error)) {
          deps.expire();
          return;
        }
        throw error;
      }
    };
    return {
      status: 'idle',
      profile: null,
      wizardOpen: false,
      async load() {
        set({ status: 'loading' });
        try {
          settle(await deps.api.readProfile());
        } catch (error) {
          if (isUnauthenticated(error)) {
            deps.expire();
            return;
          }
          log('profile load failed', error);
          set({ status: 'error', profile: null, wizardOpen: false });
        }
      },
      save: (update) => write(update),
      dismiss: (update) => write({ ...update, dismissed: true }),
      openWizard: () => set({ wizardOpen: true }),
      closeWizard: () => set({ wizardOpen: false }),
    };
  });
}
