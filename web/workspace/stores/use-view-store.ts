// A store that lives exactly as long as the view that made it: opened on mount, closed on
// unmount, so an answer that arrives after the view was left changes nothing.
import { useEffect, useState } from 'react';
import { useStore, type StoreApi } from 'zustand';

export function useViewStore<S extends { open(): void; close(): void }>(make: () => StoreApi<S>): StoreApi<S> {
  const [store] = useState(make);
  useEffect(() => {
    store.getState().open();
    return () => store.getState().close();
  }, [store]);
  return store;
}

/**
 * A view store's field reader, handed from a view to its parts so that they subscribe to single
 * fields of the one store without importing the view that made it.
 */
export type StoreHook<S> = <T>(select: (state: S) => T) => T;

export function storeHook<S>(store: StoreApi<S>): StoreHook<S> {
  return (select) => useStore(store, select);
}
