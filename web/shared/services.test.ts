import { describe, expect, it, vi } from 'vitest';
import { ApiClient } from './api';
import { servicesAccessor } from './services';
import { SessionStore } from './session';
import { UploadService } from './upload';

describe('servicesAccessor', () => {
  it('makes the five objects once, on first use, wired to each other', () => {
    vi.stubEnv('DEV_AUTH', 'true');
    const makeChat = vi.fn((config: unknown, session: unknown) => ({ config, session }));
    const services = servicesAccessor(makeChat);
    expect(makeChat).not.toHaveBeenCalled();
    const first = services();
    expect(services()).toBe(first);
    expect(makeChat).toHaveBeenCalledOnce();
    expect(first.session).toBeInstanceOf(SessionStore);
    expect(first.session.usesFirebase).toBe(false);
    expect(first.api).toBeInstanceOf(ApiClient);
    expect(first.api.session).toBe(first.session);
    expect(first.api.config).toBe(first.config);
    expect(first.chat).toEqual({ config: first.config, session: first.session });
    expect(first.upload).toBeInstanceOf(UploadService);
  });
});
