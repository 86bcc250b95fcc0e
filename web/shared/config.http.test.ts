// @vitest-environment node
// The health probe and the version check against a real HTTP server on loopback.
import { once } from 'node:events';
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchVersionInfo, probeApiHealth } from './config';

interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
}

const seen: SeenRequest[] = [];
const routes = new Map<string, (response: ServerResponse) => void>();
let server: Server;
let base: string;

function json(status: number, body: string) {
  return (response: ServerResponse) => {
    response.writeHead(status, { 'content-type': 'application/json' });
    response.end(body);
  };
}

const never = () => undefined;

// A route that never answers, and a promise that settles once a request has reached it.
function hanging(): { route: (response: ServerResponse) => void; arrived: Promise<void> } {
  let arrive!: () => void;
  const arrived = new Promise<void>((resolve) => {
    arrive = resolve;
  });
  return { route: () => arrive(), arrived };
}

beforeAll(async () => {
  server = createServer((request, response) => {
    seen.push({ method: request.method ?? '', path: request.url ?? '', headers: request.headers });
    // No pooled sockets: each case starts from a fresh connection.
    response.setHeader('connection', 'close');
    (routes.get(request.url ?? '') ?? json(404, '{"code":"not_found"}'))(response);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  server.close();
  await once(server, 'close');
});

beforeEach(() => {
  seen.length = 0;
  routes.clear();
});

afterEach(async () => {
  // The fetch implementation schedules its own socket clean-up on the faked timers;
  // dropping those would leave a dead pooled socket for the next case.
  if (vi.isFakeTimers()) await vi.runOnlyPendingTimersAsync();
  vi.useRealTimers();
  // Requests left hanging by the time-out cases must not hold the server open.
  server.closeAllConnections();
});

async function closedPort(): Promise<number> {
  const probe = createServer();
  probe.listen(0, '127.0.0.1');
  await once(probe, 'listening');
  const { port } = probe.address() as AddressInfo;
  probe.close();
  await once(probe, 'close');
  return port;
}

describe('probeApiHealth', () => {
  it.each<[string, (response: ServerResponse) => void, boolean, string]>([
    ['200', json(200, '{"status":"ok"}'), true, 'A API respondeu.'],
    ['204 without a body', (r) => r.writeHead(204).end(), true, 'A API respondeu.'],
    ['299', json(299, '{}'), true, 'A API respondeu.'],
    ['a redirect, followed to its target', (r) => r.writeHead(301, { location: '/elsewhere' }).end(), false, 'HTTP 404'],
    ['404', json(404, '{}'), false, 'HTTP 404'],
    ['503', json(503, 'down'), false, 'HTTP 503'],
  ])('answer %s', async (_case, route, ok, detail) => {
    routes.set('/svc/health', route);
    const result = await probeApiHealth(`${base}/svc`);
    expect(result.ok).toBe(ok);
    expect(result.detail).toBe(detail);
    expect(Number.isInteger(result.latencyMs)).toBe(true);
    expect(result.latencyMs).toBeGreaterThanOrEqual(0);
  });

  it('sends one GET to /health with only Accept, after removing trailing slashes', async () => {
    routes.set('/api/health', json(200, '{}'));
    await probeApiHealth(`${base}/api///`);
    expect(seen).toHaveLength(1);
    const [request] = seen;
    expect(request?.method).toBe('GET');
    expect(request?.path).toBe('/api/health');
    expect(request?.headers.accept).toBe('application/json');
    expect(request?.headers.authorization).toBeUndefined();
    expect(request?.headers['x-app-version']).toBeUndefined();
  });

  it('reports a refused connection without a latency', async () => {
    const result = await probeApiHealth(`http://127.0.0.1:${await closedPort()}`);
    expect(result.ok).toBe(false);
    expect(result.latencyMs).toBeNull();
    expect(result.detail).toMatch(/^Sem resposta: .+/);
  });

  it('reports an address that cannot be fetched without a latency', async () => {
    const result = await probeApiHealth('localhost:8080');
    expect(result).toMatchObject({ ok: false, latencyMs: null });
    expect(result.detail).toMatch(/^Sem resposta: .+/);
  });

  it('gives up after exactly 5000 ms on a server that never answers', async () => {
    const { route, arrived } = hanging();
    routes.set('/health', route);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let settled = false;
    const probe = probeApiHealth(base).finally(() => {
      settled = true;
    });
    await arrived;
    await vi.advanceTimersByTimeAsync(4999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const result = await probe;
    expect(result.ok).toBe(false);
    expect(result.latencyMs).toBeNull();
    expect(result.detail).toMatch(/^Sem resposta: /);
    expect(seen.map((request) => request.path)).toEqual(['/health']);
  });
});

describe('fetchVersionInfo', () => {
  const complete = { latestVersion: '0.2.40', minVersion: '0.2.0', downloadUrl: 'https://downloads.example.com/n.deb' };

  it.each<[string, (response: ServerResponse) => void, typeof complete | null]>([
    ['a complete answer', json(200, JSON.stringify(complete)), complete],
    ['extra fields, which are dropped', json(200, JSON.stringify({ ...complete, channel: 'beta', notes: [1] })), complete],
    ['empty texts, which are still texts', json(200, '{"latestVersion":"","minVersion":"","downloadUrl":""}'), { latestVersion: '', minVersion: '', downloadUrl: '' }],
    ['no downloadUrl', json(200, JSON.stringify({ latestVersion: '0.2.40', minVersion: '0.2.0' })), null],
    ['a number for minVersion', json(200, JSON.stringify({ ...complete, minVersion: 2 })), null],
    ['null for latestVersion', json(200, JSON.stringify({ ...complete, latestVersion: null })), null],
    ['a JSON array', json(200, JSON.stringify([complete])), null],
    ['JSON null', json(200, 'null'), null],
    ['a body that is not JSON', json(200, '<html>proxy error</html>'), null],
    ['an empty body', (r) => r.writeHead(200).end(), null],
    ['status 404 with a valid body', json(404, JSON.stringify(complete)), null],
    ['status 500 with a valid body', json(500, JSON.stringify(complete)), null],
  ])('%s', async (_case, route, expected) => {
    routes.set('/version', route);
    expect(await fetchVersionInfo(`${base}/`)).toEqual(expected);
  });

  it('asks GET /version with only Accept', async () => {
    routes.set('/p/version', json(200, JSON.stringify(complete)));
    await fetchVersionInfo(`${base}/p`);
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ method: 'GET', path: '/p/version' });
    expect(seen[0]?.headers.accept).toBe('application/json');
    expect(seen[0]?.headers.authorization).toBeUndefined();
  });

  it.each<[string, (response: ServerResponse) => void]>([
    ['no answer at all', never],
    ['headers but a body that never ends', (r) => r.writeHead(200, { 'content-type': 'application/json' }).write('{"latestVersion":')],
  ])('gives null within its time-out for %s', async (_case, route) => {
    routes.set('/version', route);
    const started = performance.now();
    expect(await fetchVersionInfo(base, 100)).toBeNull();
    const elapsed = performance.now() - started;
    expect(elapsed).toBeGreaterThanOrEqual(90);
    expect(elapsed).toBeLessThan(4000);
  });

  it('gives null when nothing listens', async () => {
    expect(await fetchVersionInfo(`http://127.0.0.1:${await closedPort()}`)).toBeNull();
  });

  it('waits 5000 ms by default', async () => {
    const { route, arrived } = hanging();
    routes.set('/version', route);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let settled = false;
    const check = fetchVersionInfo(base).finally(() => {
      settled = true;
    });
    await arrived;
    await vi.advanceTimersByTimeAsync(4999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await check).toBeNull();
  });
});
