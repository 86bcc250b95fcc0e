import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  compareVersions,
  loadWebConfig,
  readApiBaseUrlOverride,
  resolveApiBaseUrl,
  writeApiBaseUrlOverride,
} from './config';

const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
const APP_VERSION_KEY = 'norvalesk.app_version';

type BuildEnv = Partial<Record<'API_BASE_URL' | 'DEV_AUTH' | 'DEV_USER_ID' | 'DEV_ORGANIZATION_ID', string>>;

function withBuildEnv(env: BuildEnv): void {
  for (const name of ['API_BASE_URL', 'DEV_AUTH', 'DEV_USER_ID', 'DEV_ORGANIZATION_ID'] as const) {
    vi.stubEnv(name, env[name]);
  }
}

function breakStorage(): void {
  const denied = () => {
    throw new DOMException('storage disabled', 'SecurityError');
  };
  vi.spyOn(Storage.prototype, 'getItem').mockImplementation(denied);
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(denied);
  vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(denied);
}

beforeEach(() => localStorage.clear());

describe('loadWebConfig build-time settings', () => {
  it.each<[string, BuildEnv, string]>([
    ['absent', {}, 'http://localhost:8080'],
    ['empty', { API_BASE_URL: '' }, 'http://localhost:8080'],
    ['only slashes', { API_BASE_URL: '///' }, 'http://localhost:8080'],
    ['blank with slashes', { API_BASE_URL: '  / ' }, 'http://localhost:8080'],
    ['trimmed, trailing slashes removed', { API_BASE_URL: '  https://api.example.com/v1//  ' }, 'https://api.example.com/v1'],
    ['kept as given otherwise', { API_BASE_URL: 'http://127.0.0.1:9000' }, 'http://127.0.0.1:9000'],
  ])('API_BASE_URL %s', (_case, env, expected) => {
    withBuildEnv(env);
    const config = loadWebConfig();
    expect(config.buildTimeApiBaseUrl).toBe(expected);
    expect(config.apiBaseUrl).toBe(expected);
  });

  it.each<[string, BuildEnv, { enabled: boolean; userId: string; organizationId: string | null }]>([
    ['all absent', {}, { enabled: false, userId: 'dev-user', organizationId: null }],
    [
      'all set, ids trimmed',
      { DEV_AUTH: 'true', DEV_USER_ID: '  u-42 ', DEV_ORGANIZATION_ID: ' org-7 ' },
      { enabled: true, userId: 'u-42', organizationId: 'org-7' },
    ],
    ['blank ids', { DEV_AUTH: 'true', DEV_USER_ID: '   ', DEV_ORGANIZATION_ID: '  ' }, { enabled: true, userId: 'dev-user', organizationId: null }],
    ['DEV_AUTH upper case', { DEV_AUTH: 'TRUE' }, { enabled: false, userId: 'dev-user', organizationId: null }],
    ['DEV_AUTH with spaces', { DEV_AUTH: ' true' }, { enabled: false, userId: 'dev-user', organizationId: null }],
    ['DEV_AUTH 1', { DEV_AUTH: '1' }, { enabled: false, userId: 'dev-user', organizationId: null }],
  ])('development identity: %s', (_case, env, expected) => {
    withBuildEnv(env);
    expect(loadWebConfig().devAuth).toEqual(expected);
  });

  it('recomputes apiBaseUrl on every read, so a saved override applies without a reload', () => {
    withBuildEnv({ API_BASE_URL: 'https://api.example.com' });
    const config = loadWebConfig();
    expect(config.apiBaseUrl).toBe('https://api.example.com');
    writeApiBaseUrlOverride('http://127.0.0.1:8080/');
    expect(config.apiBaseUrl).toBe('http://127.0.0.1:8080');
    expect(config.buildTimeApiBaseUrl).toBe('https://api.example.com');
    writeApiBaseUrlOverride(null);
    expect(config.apiBaseUrl).toBe('https://api.example.com');
  });

  it('falls back to the build-time address when the storage throws', () => {
    withBuildEnv({ API_BASE_URL: 'https://api.example.com' });
    breakStorage();
    expect(loadWebConfig().apiBaseUrl).toBe('https://api.example.com');
  });
});

describe('service address override', () => {
  // written → what the key holds afterwards → what reads give
  it.each<[string, string | null, string | null]>([
    [' http://127.0.0.1:8080/ ', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080'],
    ['localhost:8080', 'localhost:8080', null],
    ['ftp://files.example.com', 'ftp://files.example.com', null],
    ['HTTPS://API.Example.COM:443/', 'HTTPS://API.Example.COM:443', 'https://api.example.com'],
    ['http://LOCALHOST:80/', 'http://LOCALHOST:80', 'http://localhost'],
    ['https://api.example.com/prefix///', 'https://api.example.com/prefix', 'https://api.example.com/prefix'],
    ['http://[::1]:9000', 'http://[::1]:9000', 'http://[::1]:9000'],
    ['http://127.1:8080', 'http://127.1:8080', 'http://127.0.0.1:8080'],
    ['not an address', 'not an address', null],
    // Clear text only to this machine: a sign-in proof must not cross a network unencrypted.
    ['http://api.example.com', 'http://api.example.com', null],
    ['http://192.168.0.10:8080', 'http://192.168.0.10:8080', null],
    ['http://localhost.example.com', 'http://localhost.example.com', null],
    // Nothing that cannot prefix a request path.
    ['https://user:secret@api.example.com', 'https://user:secret@api.example.com', null],
    ['https://api.example.com/?tenant=1', 'https://api.example.com/?tenant=1', null],
    ['https://api.example.com/#top', 'https://api.example.com/#top', null],
    ['   ', null, null],
    ['', null, null],
    ['///', null, null],
    [null as unknown as string, null, null],
  ])('writing %j stores %j and reads %j', (written, stored, read) => {
    localStorage.setItem(OVERRIDE_KEY, 'https://previous.example.com');
    writeApiBaseUrlOverride(written);
    expect(localStorage.getItem(OVERRIDE_KEY)).toBe(stored);
    expect(readApiBaseUrlOverride()).toBe(read);
    expect(resolveApiBaseUrl('https://fallback.example.com')).toBe(read ?? 'https://fallback.example.com');
  });

  it('ignores a stored value that another writer left untrimmed', () => {
    localStorage.setItem(OVERRIDE_KEY, '  https://api.example.com//  ');
    expect(readApiBaseUrlOverride()).toBe('https://api.example.com');
  });

  it('an invalid override leaves the build-time address in use', () => {
    withBuildEnv({ API_BASE_URL: 'https://api.example.com' });
    writeApiBaseUrlOverride('localhost:8080');
    expect(loadWebConfig().apiBaseUrl).toBe('https://api.example.com');
  });

  it('treats a throwing storage as empty and swallows failed writes', () => {
    breakStorage();
    expect(() => writeApiBaseUrlOverride('https://api.example.com')).not.toThrow();
    expect(() => writeApiBaseUrlOverride(null)).not.toThrow();
    expect(readApiBaseUrlOverride()).toBeNull();
    expect(resolveApiBaseUrl('https://fallback.example.com')).toBe('https://fallback.example.com');
  });

  it('treats a page without storage as empty', () => {
    vi.stubGlobal('localStorage', undefined);
    expect(readApiBaseUrlOverride()).toBeNull();
    expect(() => writeApiBaseUrlOverride('https://api.example.com')).not.toThrow();
  });
});

describe('compareVersions', () => {
  it.each<[string, string, -1 | 0 | 1]>([
    ['0.2.33', '0.2.4', 1],
    ['0.2.4', '0.2.33', -1],
    ['0.2.33', '0.2.33', 0],
    ['1.0.0', '0.99.99', 1],
    ['0.3.0', '0.2.40', 1],
    ['v1.2.3', '1.2.3', -1],
    ['1.2', '0.0.0', 0],
    ['', '0.0.0', 0],
    ['1.4.0-beta', '1.4.0', 0],
    ['1.4.0.9', '1.4.0', 0],
    ['  2.0.1  ', '2.0.1', 0],
    ['010.0.0', '9.0.0', 1],
    ['1.2.3', 'release', 1],
    ['99999999999999999999999.0.0', '99999999999999999999998.0.0', 1],
    ['1'.repeat(400) + '.0.0', '0.0.0', 1],
  ])('compareVersions(%j, %j) has sign %d', (a, b, sign) => {
    const result = compareVersions(a, b);
    expect(Number.isNaN(result)).toBe(false);
    expect(Math.sign(result)).toBe(sign);
  });

  it('answers the difference of the first differing part', () => {
    expect(compareVersions('0.2.33', '0.2.4')).toBe(29);
    expect(compareVersions('3.1.0', '1.9.9')).toBe(2);
    expect(compareVersions('1.2.3', '1.5.0')).toBe(-3);
  });
});

describe('application version', () => {
  // A fresh copy of the module, as at page start, over the current storage.
  async function freshConfig() {
    vi.resetModules();
    return import('./config');
  }

  afterEach(() => vi.resetModules());

  it.each<[string | null, string | null]>([
    ['0.2.33', '0.2.33'],
    ['  0.2.33 \n', '0.2.33'],
    ['   ', null],
    ['', null],
    [null, null],
  ])('storeAppVersion(%j) keeps %j', async (given, kept) => {
    const config = await freshConfig();
    localStorage.setItem(APP_VERSION_KEY, '0.1.0');
    config.storeAppVersion(given);
    expect(localStorage.getItem(APP_VERSION_KEY)).toBe(kept);
    expect(config.readAppVersion()).toBe(kept);
  });

  it('starts from the stored version and keeps answering it after the key goes away', async () => {
    localStorage.setItem(APP_VERSION_KEY, ' 0.2.30 ');
    const config = await freshConfig();
    localStorage.removeItem(APP_VERSION_KEY);
    expect(config.readAppVersion()).toBe('0.2.30');
  });

  it('reads the key afresh while nothing is cached', async () => {
    const config = await freshConfig();
    expect(config.readAppVersion()).toBeNull();
    localStorage.setItem(APP_VERSION_KEY, '0.2.33');
    expect(config.readAppVersion()).toBe('0.2.33');
    localStorage.setItem(APP_VERSION_KEY, '  ');
    expect(config.readAppVersion()).toBeNull();
  });

  it('keeps the stored version in memory when the storage throws', async () => {
    const config = await freshConfig();
    breakStorage();
    expect(() => config.storeAppVersion('0.2.33')).not.toThrow();
    expect(config.readAppVersion()).toBe('0.2.33');
    config.storeAppVersion(null);
    expect(config.readAppVersion()).toBeNull();
  });
});
