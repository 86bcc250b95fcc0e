// @vitest-environment node
// The request core against the service stand-in: headers, address, time-outs and error mapping.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { storeAppVersion } from '../config';
import { ApiError } from './error';
import { clientFor } from './test-kit';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;

beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(async () => {
  await standIn.reset();
  storeAppVersion(null);
});

async function lastRequest() {
  const seen = await standIn.requests();
  return seen[seen.length - 1]!;
}

describe('common headers', () => {
  it('a GET carries Accept, Content-Type, the version when known and the development identity', async () => {
    storeAppVersion(' 0.2.33 ');
    await clientFor(standIn.url).readCurrentOrganization();
    const { headers, method, path } = await lastRequest();
    expect([method, path]).toEqual(['GET', '/organizations/current']);
    expect(headers.accept).toBe('application/json');
    expect(headers['content-type']).toBe('application/json');
    expect(headers['x-app-version']).toBe('0.2.33');
    expect(headers['x-dev-user-id']).toBe('dev-user');
    expect(headers['x-dev-organization-id']).toBe('org-7');
    expect(headers.authorization).toBeUndefined();
  });

  it('leaves X-App-Version out, not empty, when no version is stored', async () => {
    await clientFor(standIn.url).listCases();
    expect('x-app-version' in (await lastRequest()).headers).toBe(false);
  });

  it('sends the bearer proof of a signed-in account', async () => {
    const client = clientFor(standIn.url, { authorizationHeaders: async () => ({ Authorization: 'Bearer token-1' }) });
    await client.listCases();
    const { headers } = await lastRequest();
    expect(headers.authorization).toBe('Bearer token-1');
    expect(headers['x-dev-user-id']).toBeUndefined();
  });

  it('form data gets the platform multipart type, never application/json', async () => {
    await clientFor(standIn.url).uploadCertificate(new Blob([new Uint8Array(64)]), 'segredo');
    const { headers, form } = await lastRequest();
    expect(headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(form).toEqual(['certificado', 'senha']);
  });

  it('a failing sign-in proof sends nothing', async () => {
    const client = clientFor(standIn.url, {
      authorizationHeaders: () => Promise.reject(new Error('not_authenticated')),
    });
    await expect(client.readCurrentOrganization()).rejects.toThrow('not_authenticated');
    expect(await standIn.requests()).toEqual([]);
  });

  it('reads the address at each request, so a changed address applies at once', async () => {
    const config = { apiBaseUrl: 'http://127.0.0.1:1' };
    const client = clientFor('unused');
    Object.defineProperty(client, 'config', { value: config });
    config.apiBaseUrl = standIn.url;
    await client.listCases();
    expect((await lastRequest()).path).toBe('/cases');
  });
});

describe('error mapping', () => {
  it.each<[string, Parameters<typeof standIn.fault>[0], number, string, string]>([
    ['an HTML 500', { status: 500, rawBody: '<html>oops</html>' }, 500, 'http_500', 'HTTP 500'],
    ['a numeric code', { status: 422, body: { code: 7, message: 'x' } }, 422, 'http_422', 'x'],
    ['a full error body', { status: 403, code: 'forbidden', message: 'Sem acesso.' }, 403, 'forbidden', 'Sem acesso.'],
    ['JSON null', { status: 502, body: null }, 502, 'http_502', 'HTTP 502'],
  ])('%s', async (_case, fault, status, code, message) => {
    await standIn.fault({ path: '/cases', ...fault });
    const failure = await clientFor(standIn.url).listCases().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: 'ApiError', status, code, message, isUnauthenticated: false });
  });

  it('a refused proof is a 401 ApiError that says unauthenticated', async () => {
    const client = clientFor(standIn.url, { authorizationHeaders: async () => ({ Authorization: 'Bearer expired' }) });
    await expect(client.listCases()).rejects.toMatchObject({ status: 401, code: 'unauthenticated', isUnauthenticated: true });
  });

  it('204 answers an empty object; request hands back JSON null as is', async () => {
    const client = clientFor(standIn.url);
    await standIn.fault({ path: '/organizations/current', method: 'PUT', status: 204, times: 1 });
    await expect(client.updateCurrentOrganization('Novo nome')).resolves.toEqual({});
    await standIn.fault({ path: '/activity', status: 200, body: null, times: 1 });
    await expect(client.request('/activity')).resolves.toBeNull();
  });

  it.each<[string, unknown]>([
    ['JSON null', null],
    ['a bare number', 3],
    ['a list', [1]],
    ['an object without the field', { other: [] }],
  ])('a 2xx body that is %s fails as invalid_response instead of crashing', async (_case, body) => {
    await standIn.fault({ path: '/cases', status: 200, body });
    await expect(clientFor(standIn.url).listCases()).rejects.toMatchObject({ status: 200, code: 'invalid_response' });
  });

  it('a nullable record answers null for JSON null', async () => {
    await standIn.fault({ path: '/profile', status: 200, body: null });
    await expect(clientFor(standIn.url).readProfile()).rejects.toMatchObject({ code: 'invalid_response' });
    await standIn.reset();
    await expect(clientFor(standIn.url).readProfile()).resolves.toBeNull();
  });

  it('a dropped connection passes the platform error through', async () => {
    await standIn.fault({ path: '/cases', drop: true });
    const failure = await clientFor(standIn.url).listCases().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TypeError);
  });

  it('the time-out rejects with the platform abort error, not ApiError', async () => {
    await standIn.fault({ path: '/slow', delayMs: 2000 });
    const failure = await clientFor(standIn.url).request('/slow', {}, 150).catch((error: unknown) => error);
    expect(failure).not.toBeInstanceOf(ApiError);
    expect((failure as Error).name).toBe('AbortError');
  });
});
