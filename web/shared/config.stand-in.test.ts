// @vitest-environment node
// The configuration probes and the cross-origin rules against the service stand-in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../tests/service/harness.mjs';
import { fetchVersionInfo, probeApiHealth } from './config';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());

describe('probes', () => {
  it('health answers and the version carries the three fields', async () => {
    expect(await probeApiHealth(standIn.url)).toMatchObject({ ok: true, detail: 'A API respondeu.' });
    await standIn.patchState({ latestVersion: '0.2.40' });
    expect(await fetchVersionInfo(standIn.url)).toEqual({
      latestVersion: '0.2.40',
      minVersion: '0.2.0',
      downloadUrl: 'https://downloads.example.com/norvalesk_0.2.40_amd64.deb',
    });
  });

  it('an injected 503 shows in the health detail', async () => {
    await standIn.fault({ path: '/health', status: 503, code: 'down', message: 'down', times: 1 });
    expect(await probeApiHealth(standIn.url)).toMatchObject({ ok: false, detail: 'HTTP 503' });
    expect(await probeApiHealth(standIn.url)).toMatchObject({ ok: true });
  });
});

describe('cross-origin answers', () => {
  it.each<[string, string | null]>([
    ['norvalesk://localhost', 'norvalesk://localhost'],
    ['http://localhost:5173', 'http://localhost:5173'],
    ['http://127.0.0.1:3000', 'http://127.0.0.1:3000'],
    ['https://evil.example.com', null],
    ['http://localhost.example.com', null],
  ])('origin %s', async (origin, allowed) => {
    const preflight = await fetch(`${standIn.url}/cases`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'x-dev-user-id, x-app-version' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe(allowed);
    if (allowed) expect(preflight.headers.get('access-control-allow-headers')).toBe('x-dev-user-id, x-app-version');
  });

  it('requests without an identity are refused with 401', async () => {
    const answer = await fetch(`${standIn.url}/organizations/current`);
    expect(answer.status).toBe(401);
    expect(await answer.json()).toEqual({ code: 'unauthenticated', message: 'Sessão ausente ou expirada.' });
  });
});
