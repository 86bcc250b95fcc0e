// The request core of the service client: address, common headers, sign-in proof,
// time-out and error mapping. The operations of each family are built on `send`.
import { readAppVersion } from '../config';
import { Answer } from './answer';
import { ApiError, apiErrorFromBody } from './error';

/** What the client needs of the session: the headers that prove the sign-in. */
export interface HeaderSource {
  authorizationHeaders(): Promise<Record<string, string>>;
}

export interface AddressSource {
  readonly apiBaseUrl: string;
}

export interface RequestOptions {
  method?: string;
  /** JSON text, or form data (the platform then sets the multipart type). */
  body?: string | FormData;
}

export const DEFAULT_TIMEOUT_MS = 15000;
/** How long a direct request may take to bring its error body, and how much of it is read. */
export const ERROR_BODY_MS = 60000;
const ERROR_BODY_MAX_BYTES = 64 * 1024;

function parseBody(text: string): unknown {
  if (text === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

export class ApiTransport {
  constructor(
    readonly config: AddressSource,
    readonly session: HeaderSource,
  ) {}

  /** One request; answers the parsed JSON body (an empty object for an empty or non-JSON body). */
  async request<T = unknown>(path: string, options: RequestOptions = {}, timeoutMs = DEFAULT_TIMEOUT_MS): Promise<T> {
    return (await this.send(path, options, timeoutMs)).body as T;
  }

  async send(path: string, options: RequestOptions = {}, timeoutMs = DEFAULT_TIMEOUT_MS): Promise<Answer> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    try {
      const headers: Record<string, string> = { Accept: 'application/json' };
      const version = readAppVersion();
      if (version !== null) headers['X-App-Version'] = version;
      if (!(options.body instanceof FormData)) headers['Content-Type'] = 'application/json';
      Object.assign(headers, await this.session.authorizationHeaders());
      const response = await fetch(this.config.apiBaseUrl + path, {
        method: options.method ?? 'GET',
        headers,
        body: options.body,
        signal: controller.signal,
      });
      const body = parseBody(await response.text());
      if (!response.ok) throw apiErrorFromBody(response.status, body);
      return new Answer(response.status, body);
    } finally {
      clearTimeout(timer);
    }
  }

  /**
   * A GET that skips the JSON handling: only the sign-in headers, a time-out on the
   * answer's head only. No answer → ApiError(0, "network_error", networkText).
   */
  async fetchDirect(
    path: string,
    headTimeoutMs: number,
    networkText: string,
    controller: AbortController = new AbortController(),
    errorBodyMs: number = ERROR_BODY_MS,
  ): Promise<Response> {
    const headers = await this.session.authorizationHeaders();
    const timer = setTimeout(() => controller.abort(), headTimeoutMs);
    let response: Response;
    try {
      response = await fetch(this.config.apiBaseUrl + path, { method: 'GET', headers, signal: controller.signal });
    } catch {
      throw new ApiError(0, 'network_error', networkText);
    } finally {
      clearTimeout(timer);
    }
    if (!response.ok) throw apiErrorFromBody(response.status, parseBody(await readErrorText(response, errorBodyMs, controller)));
    return response;
  }
}

/**
 * The error body of a direct request, read within `limitMs` and up to a bounded size. A body that
 * stalls or runs too long counts as absent, so the error still carries its status.
 */
async function readErrorText(response: Response, limitMs: number, controller: AbortController): Promise<string> {
  const reader = response.body?.getReader();
  if (reader === undefined) return '';
  const timer = setTimeout(() => controller.abort(), limitMs);
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.byteLength;
      if (size > ERROR_BODY_MAX_BYTES) {
        void reader.cancel().catch(() => undefined);
        return '';
      }
    }
  } catch {
    return '';
  } finally {
    clearTimeout(timer);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

export function json(body: unknown): string {
  return JSON.stringify(body);
}
