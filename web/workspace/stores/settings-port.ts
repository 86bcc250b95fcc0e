// What the settings view reaches outside the page: the service client, the service address
// and its override, the system browser, the platform's download and direct storage uploads.
// Made once with the page's stores; tests make one on the stand-in.
import type { ApiClient } from '../../shared/api';
import {
  probeApiHealth,
  readApiBaseUrlOverride,
  writeApiBaseUrlOverride,
  type HealthProbeResult,
  type WebConfig,
} from '../../shared/config';
import { openExternally } from '../../shared/open-externally';
import { isLoopbackHost } from '../../shared/service-address';
import { putToStorage } from '../../shared/upload';
import type { PageStores } from './context';
import { usePageStores } from './context';
import { saveBlob } from '../../shared/save-file';

export interface SettingsPort {
  api: ApiClient;
  config: Pick<WebConfig, 'apiBaseUrl' | 'buildTimeApiBaseUrl'>;
  readOverride(): string | null;
  writeOverride(value: string | null): void;
  probe(address: string): Promise<HealthProbeResult>;
  openAuthorizationUrl(url: string): Promise<void>;
  saveFile(blob: Blob, name: string): void;
  putImage(url: string, file: Blob, request: { method: string; headers: Record<string, string> }): Promise<void>;
}

export interface SettingsStores {
  settings: SettingsPort;
}

/** An authorisation address the page may open: https, or http on this machine. */
export function isOpenableAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' || (parsed.protocol === 'http:' && isLoopbackHost(parsed.hostname));
  } catch {
    return false;
  }
}

async function openAuthorizationUrl(url: string): Promise<void> {
  if (!isOpenableAddress(url)) throw new Error(`refused to open a non-https address: ${url.slice(0, 80)}`);
  await openExternally(url);
}

export function makeSettingsPort(api: ApiClient, config: SettingsPort['config']): SettingsPort {
  return {
    api,
    config,
    readOverride: readApiBaseUrlOverride,
    writeOverride: writeApiBaseUrlOverride,
    probe: probeApiHealth,
    openAuthorizationUrl: openAuthorizationUrl,
    saveFile: saveBlob,
    putImage: (url, file, request) => putToStorage(url, file, { method: request.method, headers: request.headers }),
  };
}

export function useSettingsPort(): SettingsPort {
  const stores = usePageStores() as PageStores & Partial<SettingsStores>;
  if (stores.settings === undefined) throw new Error('no settings port among the page stores');
  return stores.settings;
}
