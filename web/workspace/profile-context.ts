// The page's one profile store, handed to the views that read or save the lawyer's profile.
import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import type { ProfileState, ProfileStore } from '../shared/profile-store';

export const ProfileStoreContext = createContext<ProfileStore | null>(null);

export function useProfileStoreApi(): ProfileStore {
  const store = useContext(ProfileStoreContext);
  if (store === null) throw new Error('no profile store above this view');
  return store;
}

/** Subscribes to one field (or value derived from the state) of the profile store. */
export function useProfile<T>(select: (state: ProfileState) => T): T {
  return useStore(useProfileStoreApi(), select);
}
