import { describe, expect, it, vi } from 'vitest';
import type { Profile } from './api';
import { ApiError } from './api';
import { createProfileStore } from './profile-store';

const BASE: Profile = {
  fullName: null, professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: null, dismissedAt: null,
};

function setUp(read: () => Promise<unknown>, write: (u: unknown) => Promise<unknown> = async () => BASE) {
  const expire = vi.fn();
  const writeProfile = vi.fn(write);
  const store = createProfileStore({
    api: { readProfile: read as () => Promise<Profile | null>, writeProfile: writeProfile as never },
    expire,
    log: vi.fn(),
  });
  return { store, expire, writeProfile };
}

describe('ProfileStore', () => {
  it.each([
    ['no profile', null, true],
    ['an answer that is not an object', 'x', true],
    ['neither completed nor dismissed', BASE, true],
    ['dismissed only', { ...BASE, dismissedAt: 'd' }, false],
    ['completed', { ...BASE, completedAt: 'c' }, false],
  ])('load with %s sets wizardOpen accordingly', async (_n, answer, open) => {
    const { store } = setUp(async () => answer);
    expect(store.getState().status).toBe('idle');
    await store.getState().load();
    expect(store.getState()).toMatchObject({ status: 'ready', wizardOpen: open });
  });

  it('a failed load sets error with the wizard closed; 401 only expires', async () => {
    const failing = setUp(async () => Promise.reject(new Error('down')));
    await failing.store.getState().load();
    expect(failing.store.getState()).toMatchObject({ status: 'error', profile: null, wizardOpen: false });

    const expired = setUp(async () => Promise.reject(new ApiError(401, 'x', 'y')));
    await expired.store.getState().load();
    expect(expired.store.getState().status).toBe('loading');
    expect(expired.expire).toHaveBeenCalledTimes(1);
  });

  it('dismiss adds dismissed and the saved profile closes the wizard', async () => {
    const { store, writeProfile } = setUp(async () => null, async () => ({ ...BASE, dismissedAt: 'now' }));
    await store.getState().load();
    await store.getState().dismiss({});
    expect(writeProfile).toHaveBeenCalledWith({ dismissed: true });
    expect(store.getState()).toMatchObject({ status: 'ready', wizardOpen: false });
  });

  it('writes pass failures on, except 401 which expires quietly', async () => {
    const failing = setUp(async () => null, async () => Promise.reject(new ApiError(500, 'x', 'boom')));
    await expect(failing.store.getState().save({ full_name: 'A' })).rejects.toThrow('boom');
    const expired = setUp(async () => null, async () => Promise.reject(new ApiError(401, 'x', 'y')));
    await expect(expired.store.getState().save({})).resolves.toBeUndefined();
    expect(expired.expire).toHaveBeenCalled();
  });
});
