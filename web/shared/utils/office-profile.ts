// One read of the office profile shared by every component mounted while it runs.
import { useEffect, useState } from 'react';
import type { OfficeProfile } from '../api';

type Listener = (profile: OfficeProfile | null) => void;

export interface OfficeProfileLoader {
  subscribe(listener: Listener): () => void;
  readonly cached: OfficeProfile | null;
}

export function createOfficeProfileLoader(read: () => Promise<OfficeProfile | null>): OfficeProfileLoader {
  let cached: OfficeProfile | null = null;
  let inFlight = false;
  const waiting = new Set<Listener>();
  // The set is emptied in the same step that answers it, so a later mount starts a new read.
  const settle = (ok: boolean, profile: OfficeProfile | null) => {
    const listeners = [...waiting];
    waiting.clear();
    inFlight = false;
    if (ok) cached = profile;
    for (const listener of listeners) listener(ok ? profile : null);
  };
  const start = () => {
    inFlight = true;
    // A read that throws at once counts as a failed read, not a stuck one.
    new Promise<OfficeProfile | null>((resolve) => resolve(read())).then(
      (profile) => settle(true, profile),
      () => settle(false, null),
    );
  };
  return {
    get cached() {
      return cached;
    },
    subscribe(listener) {
      waiting.add(listener);
      if (!inFlight) start();
      return () => waiting.delete(listener);
    },
  };
}

/** A component hook: starts with the last profile read, then takes the answer of a fresh read. */
export function useOfficeProfile(loader: OfficeProfileLoader): OfficeProfile | null {
  const [profile, setProfile] = useState<OfficeProfile | null>(loader.cached);
  useEffect(() => loader.subscribe(setProfile), [loader]);
  return profile;
}

/** A zero-argument hook over one page-wide loader, for the views: `export const useOffice = officeProfileHook(read)`. */
export function officeProfileHook(read: () => Promise<OfficeProfile | null>): () => OfficeProfile | null {
  const loader = createOfficeProfileLoader(read);
  return () => useOfficeProfile(loader);
}
