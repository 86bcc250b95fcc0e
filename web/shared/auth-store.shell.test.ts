// Inside the desktop shell a sign-out replaces the page with the access page.
import { afterEach, expect, it, vi } from 'vitest';

afterEach(() => {
  Reflect.deleteProperty(window, '__NORVALESK__');
});

it('signOut inside the shell leaves for the access page', async () => {
  vi.resetModules();
  Object.defineProperty(window, '__NORVALESK__', { value: { windowLabel: 'main' }, configurable: true });
  const { createAuthStore } = await import('./auth-store');
  const leavePage = vi.fn();
  const store = createAuthStore({
    session: { restore: async () => null, signOut: async () => undefined },
    api: { readCurrentOrganization: async () => Promise.reject(new Error('unused')) },
    leavePage,
  });
  await store.getState().signOut();
  expect(leavePage).toHaveBeenCalledOnce();
  expect(store.getState().status).toBe('signed-out');
});
