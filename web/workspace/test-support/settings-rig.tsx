// The settings panels' tests: a real service client on the stand-in, the real override and
// health probe, and a recorder for downloads. Files that open addresses mock open-externally,
// so the page's own address check still runs before the (absent) system browser.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { expect, vi } from 'vitest';
import { ApiClient } from '../../shared/api/client';
import { DEV_HEADERS } from '../../shared/api/test-kit';
import { readApiBaseUrlOverride } from '../../shared/config';
import type { PageStores } from '../stores/context';
import { makeSettingsPort, type SettingsPort } from '../stores/settings-port';
import { makeTestStores, renderWithStores, type TestStoreOptions, type TestStores } from './store-spies';

// Node's fetch cannot read the test page's (jsdom's) FormData, which a browser sends as
// multipart: this writes the same multipart body so the stand-in still parses a real form.
async function multipart(form: FormData): Promise<{ body: Uint8Array<ArrayBuffer>; type: string }> {
  const boundary = `settings-test-${Math.random().toString(16).slice(2)}`;
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      parts.push(encoder.encode(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`));
    } else {
      const head = `--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${value.name || 'blob'}"\r\n` +
        `Content-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`;
      parts.push(encoder.encode(head), new Uint8Array(await value.arrayBuffer()), encoder.encode('\r\n'));
    }
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  const body: Uint8Array<ArrayBuffer> = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    body.set(part, offset);
    offset += part.length;
  }
  return { body, type: `multipart/form-data; boundary=${boundary}` };
}

function sendFormsAsMultipart(): void {
  const nodeFetch = globalThis.fetch;
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    if (!(init?.body instanceof FormData)) return nodeFetch(input, init);
    const { body, type } = await multipart(init.body);
    const headers = new Headers(init.headers);
    headers.set('Content-Type', type);
    return nodeFetch(input, { ...init, body, headers });
  });
}

/** What the helpers read of the stand-in (its harness is plain JavaScript). */
interface StandIn {
  url: string;
  requests(): Promise<Array<{ method: string; path: string; query: string; body: unknown; form: string[] | null; headers: Record<string, string> }>>;
}

export interface SettingsRig {
  port: SettingsPort;
  stores: TestStores & { settings: SettingsPort };
  saved: Array<{ name: string; blob: Blob }>;
}

/** The service address follows the override like the page's own configuration does. */
export function settingsRig(standIn: StandIn, options: TestStoreOptions = {}): SettingsRig {
  sendFormsAsMultipart();
  const config = {
    get apiBaseUrl() {
      return readApiBaseUrlOverride() ?? standIn.url;
    },
    buildTimeApiBaseUrl: standIn.url,
  };
  const port = makeSettingsPort(new ApiClient(config, DEV_HEADERS), config);
  const saved: Array<{ name: string; blob: Blob }> = [];
  port.saveFile = (blob, name) => saved.push({ name, blob });
  const stores = { ...makeTestStores(options), settings: port };
  return { port, stores, saved };
}

export function show(ui: ReactElement, rig: SettingsRig) {
  return renderWithStores(ui, rig.stores as PageStores);
}

/** Waits, with a deadline, for what the text names; the message says what was awaited. */
export async function waitForText(text: string | RegExp, timeout = 10_000): Promise<HTMLElement> {
  let found: HTMLElement | null = null;
  await waitFor(
    () => {
      found = screen.getByText(text);
    },
    { timeout, onTimeout: (error) => new Error(`waited ${timeout} ms for the text ${String(text)}: ${error.message}`) },
  );
  return found!;
}

export async function waitUntil(what: string, check: () => void, timeout = 10_000): Promise<void> {
  await waitFor(check, { timeout, onTimeout: (error) => new Error(`waited ${timeout} ms for ${what}: ${error.message}`) });
}

export const button = (name: string | RegExp) => screen.getByRole('button', { name });

export async function press(name: string | RegExp): Promise<void> {
  const target = button(name);
  expect(target, `button ${String(name)}`).toHaveProperty('disabled', false);
  await act(async () => {
    fireEvent.click(target);
  });
}

export async function type(label: string, value: string): Promise<void> {
  await act(async () => {
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  });
}

export async function choose(label: string, file: File): Promise<void> {
  await act(async () => {
    fireEvent.change(screen.getByLabelText(label), { target: { files: [file] } });
  });
}

/** The requests the panels made, without the control traffic. */
export async function seen(standIn: StandIn, method?: string, path?: string) {
  const requests = await standIn.requests();
  return requests.filter((request) => (!method || request.method === method) && (!path || request.path === path));
}
