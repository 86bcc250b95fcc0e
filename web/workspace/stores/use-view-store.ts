// A store that lives exactly as long as the view that made it: opened on mount, closed on
// unmount, so an answer that arrives after the view was left changes nothing.
import { useEffect, useState } from 'react';
import type { StoreApi } from 'zustand';

export function useViewStore<S extends { open(): void; close(): void }>(make: () => StoreApi<S>): StoreApi<S> {
  const [store] = useState(make);
  useEffect(() => {
    store.getState().open();
    return () => store.getState().close();
  }, [store]);
  return store;
}
