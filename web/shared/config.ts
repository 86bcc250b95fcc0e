// Web configuration shared by every page: the service address (build-time default
// or the user's override), the development identity, the service's health and
// version answers, and the application version the shell reported. Never throws.
import { parseServiceAddress, stripTrailingSlashes } from './service-address';

export { isDesktopHost } from './host';
export { parseServiceAddress } from './service-address';

export interface DevAuthConfig {
  enabled: boolean;
  userId: string;
  organizationId: string | null;
}

export interface WebConfig {
  /** The override when it is a valid address, else the build-time address; recomputed on every read. */
  readonly apiBaseUrl: string;
  readonly buildTimeApiBaseUrl: string;
  readonly devAuth: Readonly<DevAuthConfig>;
}

export interface HealthProbeResult {
  ok: boolean;
  latencyMs: number | null;
  detail: string;
}

export interface VersionInfo {
  latestVersion: string;
  minVersion: string;
  downloadUrl: string;
}

export const DEFAULT_API_BASE_URL = 'http://localhost:8080';
const DEFAULT_DEV_USER_ID = 'dev-user';
const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
const APP_VERSION_KEY = 'norvalesk.app_version';
const HEALTH_TIMEOUT_MS = 5000;
const DEFAULT_VERSION_TIMEOUT_MS = 5000;

// Storage that is disabled can throw on access as well as on each call.
function readKey(key: string): string | null {
  try {
    return globalThis.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string | null): void {
  try {
    if (value === null) globalThis.localStorage.removeItem(key);
    else globalThis.localStorage.setItem(key, value);
  } catch {
    // A failed write leaves the previous value; nothing to tell the user.
  }
}

function trimmedOrNull(value: string | undefined | null): string | null {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

export function loadWebConfig(): WebConfig {
  const buildTimeApiBaseUrl = stripTrailingSlashes((import.meta.env.API_BASE_URL ?? '').trim()) || DEFAULT_API_BASE_URL;
  const devAuth: DevAuthConfig = {
    enabled: import.meta.env.DEV_AUTH === 'true',
    userId: trimmedOrNull(import.meta.env.DEV_USER_ID) ?? DEFAULT_DEV_USER_ID,
    organizationId: trimmedOrNull(import.meta.env.DEV_ORGANIZATION_ID),
  };
  return Object.freeze({
    get apiBaseUrl(): string {
      return readApiBaseUrlOverride() ?? buildTimeApiBaseUrl;
    },
    buildTimeApiBaseUrl,
    devAuth: Object.freeze(devAuth),
  });
}

export function readApiBaseUrlOverride(): string | null {
  return parseServiceAddress(readKey(OVERRIDE_KEY) ?? '');
}

/** Stores the user's address as typed (trimmed, no trailing "/"); reads decide whether it is usable. */
export function writeApiBaseUrlOverride(value: string | null): void {
  const cleaned = stripTrailingSlashes((value ?? '').trim());
  writeKey(OVERRIDE_KEY, cleaned === '' ? null : cleaned);
}

export function resolveApiBaseUrl(fallback: string): string {
  return readApiBaseUrlOverride() ?? fallback;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A GET with only the Accept header, aborted after timeoutMs (the body included).
async function getJsonEndpoint<T>(url: string, timeoutMs: number, read: (response: Response) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => {
    controller.abort(new DOMException(`tempo esgotado após ${timeoutMs} ms`, 'TimeoutError'));
  }, timeoutMs);
  try {
    const response = await fetch(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      signal: controller.signal,
    });
    return await read(response);
  } finally {
    clearTimeout(timer);
  }
}

export async function probeApiHealth(address: string): Promise<HealthProbeResult> {
  const started = performance.now();
  try {
    return await getJsonEndpoint(`${stripTrailingSlashes(address)}/health`, HEALTH_TIMEOUT_MS, async (response) => {
      const latencyMs = Math.round(performance.now() - started);
      // The body is not needed; releasing it frees the connection.
      response.body?.cancel().catch(() => undefined);
      return response.ok
        ? { ok: true, latencyMs, detail: 'A API respondeu.' }
        : { ok: false, latencyMs, detail: `HTTP ${response.status}` };
    });
  } catch (error) {
    return { ok: false, latencyMs: null, detail: `Sem resposta: ${errorText(error)}` };
  }
}

export async function fetchVersionInfo(
  address: string,
  timeoutMs: number = DEFAULT_VERSION_TIMEOUT_MS,
): Promise<VersionInfo | null> {
  try {
    return await getJsonEndpoint(`${stripTrailingSlashes(address)}/version`, timeoutMs, async (response) => {
      if (!response.ok) {
        response.body?.cancel().catch(() => undefined);
        return null;
      }
      const body: unknown = await response.json();
      if (typeof body !== 'object' || body === null) return null;
      const { latestVersion, minVersion, downloadUrl } = body as Record<string, unknown>;
      if (typeof latestVersion !== 'string' || typeof minVersion !== 'string' || typeof downloadUrl !== 'string') {
        return null;
      }
      return { latestVersion, minVersion, downloadUrl };
    });
  } catch {
    return null;
  }
}

const VERSION_PREFIX = /^(\d+)\.(\d+)\.(\d+)/;

function versionParts(text: string): [bigint, bigint, bigint] {
  const match = VERSION_PREFIX.exec(text.trim());
  if (match === null) return [0n, 0n, 0n];
  return [BigInt(match[1]!), BigInt(match[2]!), BigInt(match[3]!)];
}

/** Below zero when a is older than b, zero when equal, above zero when newer (major.minor.patch as integers). */
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < 3; i += 1) {
    const difference = left[i]! - right[i]!;
    // Number() of a huge difference is ±Infinity, never NaN, so the sign survives.
    if (difference !== 0n) return Number(difference);
  }
  return 0;
}

function readStoredAppVersion(): string | null {
  return trimmedOrNull(readKey(APP_VERSION_KEY));
}

let cachedAppVersion: string | null = readStoredAppVersion();

export function storeAppVersion(version: string | null): void {
  cachedAppVersion = trimmedOrNull(version);
  writeKey(APP_VERSION_KEY, cachedAppVersion);
}

export function readAppVersion(): string | null {
  return cachedAppVersion ?? readStoredAppVersion();
}
