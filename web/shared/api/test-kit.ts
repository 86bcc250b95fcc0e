// Shared set-up of the client tests against the service stand-in (not part of any page).
import { expect } from 'vitest';
import { ApiClient } from './client';
import type { HeaderSource } from './transport';

export const DEV_HEADERS: HeaderSource = {
  authorizationHeaders: async () => ({ 'X-Dev-User-Id': 'dev-user', 'X-Dev-Organization-Id': 'org-7' }),
};

export function clientFor(url: string, session: HeaderSource = DEV_HEADERS): ApiClient {
  return new ApiClient({ apiBaseUrl: url }, session);
}

/** An id that breaks a path unless it is percent-encoded. */
export const AWKWARD_ID = 'a/b c?d#e';
export const AWKWARD_ENCODED = 'a%2Fb%20c%3Fd%23e';

export type Call = (client: ApiClient) => Promise<unknown>;

/** Runs a call whose answer does not matter here (an unknown id may well fail). */
export async function settle(call: Call, client: ApiClient): Promise<void> {
  await call(client).catch(() => undefined);
}

/** What the tests read of the stand-in's request log. */
export interface SeenRequestLog {
  url: string;
  requests(): Promise<Array<{ method: string; url: string; headers: Record<string, string | undefined>; bodyText: string | null }>>;
}

// One wire case per operation: what the client must send for a call.
export interface WireCase {
  name: string;
  call: Call;
  method: string;
  /** The request target exactly as sent: path and query. */
  url: string;
  /** The JSON body, or null for a request without one. */
  body: unknown;
}

export async function expectWire(standIn: SeenRequestLog, wire: WireCase): Promise<void> {
  await settle(wire.call, clientFor(standIn.url));
  const seen = await standIn.requests();
  expect(seen).toHaveLength(1);
  const [request] = seen;
  expect({ method: request!.method, url: request!.url }).toEqual({ method: wire.method, url: wire.url });
  if (wire.body === null) expect(request!.bodyText).toBe('');
  else expect(JSON.parse(request!.bodyText ?? '')).toStrictEqual(wire.body);
  // Every request of the JSON families says so, with or without a body.
  expect(request!.headers['content-type']).toBe('application/json');
  expect(request!.headers.accept).toBe('application/json');
  expect(request!.headers['x-dev-user-id']).toBe('dev-user');
  expect(request!.headers['x-dev-organization-id']).toBe('org-7');
}
