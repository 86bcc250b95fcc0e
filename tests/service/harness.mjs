// Starts a stand-in in a child process for one test file and drives its control endpoints.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { normalizeBasePath } from './base-path.mjs';

// A string, not a URL object: page tests may replace the global URL.
const MAIN = join(dirname(fileURLToPath(import.meta.url)), 'main.mjs');

/**
 * @typedef {{ method: string, url: string, path: string, query: string, headers: Record<string, string>,
 *   bodyText: string | null, bodySize: number, body: any, form: string[] | null }} SeenRequest
 *   (bodyText is null for a body over 64 KiB that is not text)
 * @typedef {{ method?: string, path?: string, pathPrefix?: string, status?: number, code?: string, message?: string, body?: unknown,
 *   rawBody?: string, contentType?: string, stallBody?: boolean, delayMs?: number, hold?: string, drop?: boolean, times?: number }} Fault
 *
 * One step of a scripted answer; exactly one of the step keys, `intervalMs` paces tokens and tools.
 * @typedef {{ tool: string, args?: unknown, finished?: boolean, intervalMs?: number }
 *   | { tokens: string[], intervalMs?: number }
 *   | { text: string, intervalMs?: number }
 *   | { citations: Array<{ label: string, sourceRef: string }> }
 *   | { reviewFlag: true }
 *   | { confirm: { tool: string, summary?: Record<string, unknown>, confirmationId?: string, expireAfterMs?: number } }
 *   | { pauseMs: number }
 *   | { hold: string }
 *   | { done: string }
 *   | { error: { code: string, message: string } }} ChatStep
 * @typedef {{ kind: 'drop-transport' | 'disconnect', afterTokens?: number }
 *   | { kind: 'withhold-ack', event: 'case:open' | 'chat:send' | 'chat:confirm_response', times?: number }
 *   | { kind: 'ack-error', event: 'case:open' | 'chat:send' | 'chat:confirm_response', code?: string, message?: string, times?: number }
 *   | { kind: 'skip-seq', seq?: number }
 *   | { kind: 'unscoped-error', code?: string, message?: string }} ChatFault
 * @typedef {{ at: string, direction: 'connect' | 'in' | 'ack' | 'out' | 'disconnect', socket: string, event?: string,
 *   payload?: any, auth?: any, refused?: string | null, reason?: string }} ChatEvent
 * @typedef {{ id: string, identity: string, auth: any, cases: string[], conversations: string[] }} ChatSocketInfo
 * @typedef {{ filename?: string, id?: string, fixture?: 'one-page' | 'twenty-four-pages' | 'thirty-pages' | 'rotated' | 'tall' | 'corrupt',
 *   contentBase64?: string, contentType?: string, indexStatus?: string, failureCode?: string, acquiredAt?: string }} OfficeDocumentSeed
 * @typedef {{ delayMs?: number, outcome?: 'indexed' | 'index_failed', failureCode?: string, message?: string,
 *   chunks?: number, treeNodes?: number, treeAvailable?: boolean }} IndexingSettings
 *
 * @typedef {{
 *   url: string, origin: string, basePath: string,
 *   requests(): Promise<SeenRequest[]>, clearRequests(): Promise<void>, fault(fault: Fault): Promise<void>, release(name: string): Promise<void>,
 *   reset(): Promise<void>, patchState(fields: object): Promise<void>,
 *   chatScript(steps: ChatStep[], options?: { times?: number }): Promise<void>,
 *   chatDefaultScript(steps: ChatStep[]): Promise<void>,
 *   clearChatScripts(): Promise<void>,
 *   chatSettings(settings: { tokenIntervalMs?: number, resumeWindowMs?: number }): Promise<void>,
 *   chatFault(fault: ChatFault): Promise<{ affected: number } | null>,
 *   chatRelease(name: string): Promise<void>,
 *   documentIndexing(settings: IndexingSettings): Promise<void>,
 *   chatEvents(): Promise<ChatEvent[]>, clearChatEvents(): Promise<void>,
 *   chatSockets(): Promise<{ count: number, sockets: ChatSocketInfo[] }>,
 *   desktopRequest(request: object): Promise<{ request_id: string, delivered: number }>,
 *   expireDesktopRequest(requestId: string): Promise<void>,
 *   desktopAction(action: object): Promise<any>, closeDesktopSession(reason?: string): Promise<void>,
 *   desktopSettings(settings: { delivery?: string }): Promise<void>,
 *   desktopNotice(event: string, payload: object, identity?: string): Promise<{ delivered: number }>,
 *   health(settings: { status?: number, delayMs?: number }): Promise<void>,
 *   completeAuthorization(grant: { kind: 'email' | 'calendar', personal?: boolean, email?: string, provider?: string }): Promise<void>,
 *   authorizations(): Promise<Array<{ kind: string, provider: string, personal: boolean, consent: string | null }>>,
 *   caseSource(source: { processes?: object[], oab?: { cnjs: string[], truncated?: boolean } }): Promise<void>,
 *   generateCases(count: number, prefix?: string): Promise<void>,
 *   steppedDeadlineAnalysis(): Promise<void>,
 *   deadlineAnalysisStep(step: { analyzed?: number, failed?: number, detected?: number, deadlines?: object[], finish?: boolean }): Promise<any>,
 *   addOfficeDocument(document: OfficeDocumentSeed): Promise<any>,
 *   finishOfficeIndexing(documentId: string, outcome: { outcome: string, failureCode?: string }): Promise<any>,
 *   signatureHook(requestId: string, action: 'sign' | 'complete' | 'fail', body?: { email?: string, detail?: string }): Promise<any>,
 *   stop(): Promise<void> }} StandIn
 */

/**
 * `url` is the service address the pages are given (with the base path); control requests go to `origin`.
 * @param {{ basePath?: string }} [options]
 * @returns {Promise<StandIn>}
 */
export async function spawnStandIn({ basePath = '' } = {}) {
  const child = spawn(process.execPath, [MAIN], { env: { ...process.env, PORT: '0', BASE_PATH: basePath }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(Number(line)));
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  const origin = `http://127.0.0.1:${port}`;
  const normalized = normalizeBasePath(basePath);
  /** @param {string} path @param {RequestInit} [init] */
  const call = async (path, init) => {
    const response = await fetch(`${origin}/__stand-in${path}`, init);
    if (!response.ok) throw new Error(`stand-in control ${path} answered ${response.status}: ${await response.text()}`);
    return response;
  };
  /** @param {string} method @param {string} path @param {unknown} body */
  const send = (method, path, body) => call(path, { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return {
    url: `${origin}${normalized}`,
    origin,
    basePath: normalized,
    requests: async () => (await call('/requests')).json(),
    clearRequests: async () => void (await call('/requests', { method: 'DELETE' })),
    fault: async (fault) => void (await call('/faults', { method: 'POST', body: JSON.stringify(fault) })),
    release: async (name) => void (await send('POST', '/release', { name })),
    reset: async () => void (await call('/reset', { method: 'POST' })),
    patchState: async (fields) => void (await call('/state', { method: 'PATCH', body: JSON.stringify(fields) })),
    chatScript: async (steps, { times } = {}) => void (await send('POST', '/chat/script', { steps, times })),
    chatDefaultScript: async (steps) => void (await send('PUT', '/chat/default-script', { steps })),
    clearChatScripts: async () => void (await call('/chat/script', { method: 'DELETE' })),
    chatSettings: async (settings) => void (await send('POST', '/chat/settings', settings)),
    chatFault: async (fault) => {
      const response = await send('POST', '/chat/faults', fault);
      return response.status === 200 ? response.json() : null;
    },
    chatRelease: async (name) => void (await send('POST', '/chat/release', { name })),
    documentIndexing: async (settings) => void (await send('POST', '/chat/indexing', settings)),
    chatEvents: async () => (await call('/chat/events')).json(),
    clearChatEvents: async () => void (await call('/chat/events', { method: 'DELETE' })),
    chatSockets: async () => (await call('/chat/sockets')).json(),
    desktopRequest: async (request) => (await send('POST', '/desktop/requests', request)).json(),
    expireDesktopRequest: async (requestId) => void (await send('POST', `/desktop/requests/${encodeURIComponent(requestId)}/expire`, {})),
    desktopAction: async (action) => (await send('POST', '/desktop/action', action)).json(),
    closeDesktopSession: async (reason) => void (await send('POST', '/desktop/close', { reason })),
    desktopSettings: async (settings) => void (await send('POST', '/desktop/settings', settings)),
    desktopNotice: async (event, payload, identity) => (await send('POST', '/desktop/notice', { event, payload, identity })).json(),
    health: async (settings) => void (await send('PATCH', '/state', { health: settings })),
    completeAuthorization: async (grant) => void (await send('POST', '/oauth/complete', grant)),
    authorizations: async () => (await call('/oauth/authorizations')).json(),
    caseSource: async (source) => void (await send('POST', '/cases/source', source)),
    generateCases: async (count, prefix) => void (await send('POST', '/cases/generate', { count, prefix })),
    steppedDeadlineAnalysis: async () => void (await send('POST', '/deadlines/stepped', {})),
    deadlineAnalysisStep: async (step) => (await send('POST', '/deadlines/step', step)).json(),
    addOfficeDocument: async (document) => (await send('POST', '/office-documents', document)).json(),
    finishOfficeIndexing: async (documentId, outcome) =>
      (await send('POST', `/office-documents/${encodeURIComponent(documentId)}/index`, outcome)).json(),
    signatureHook: async (requestId, action, body = {}) =>
      (await send('POST', `/signatures/requests/${encodeURIComponent(requestId)}/${action}`, body)).json(),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}
