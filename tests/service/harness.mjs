// Starts a stand-in in a child process for one test file and drives its control endpoints.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// A string, not a URL object: page tests may replace the global URL.
const MAIN = join(dirname(fileURLToPath(import.meta.url)), 'main.mjs');

/**
 * @typedef {{ method: string, url: string, path: string, query: string, headers: Record<string, string>,
 *   bodyText: string, body: any, form: string[] | null }} SeenRequest
 * @typedef {{ method?: string, path?: string, pathPrefix?: string, status?: number, code?: string, message?: string, body?: unknown,
 *   rawBody?: string, contentType?: string, stallBody?: boolean, delayMs?: number, drop?: boolean, times?: number }} Fault
 */

/** @returns {Promise<{ url: string, requests(): Promise<SeenRequest[]>, clearRequests(): Promise<void>, fault(fault: Fault): Promise<void>, reset(): Promise<void>, patchState(fields: object): Promise<void>, stop(): Promise<void> }>} */
export async function spawnStandIn() {
  const child = spawn(process.execPath, [MAIN], { env: { ...process.env, PORT: '0' }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(Number(line)));
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  const url = `http://127.0.0.1:${port}`;
  /** @param {string} path @param {RequestInit} [init] */
  const call = async (path, init) => {
    const response = await fetch(`${url}/__stand-in${path}`, init);
    if (!response.ok) throw new Error(`stand-in control ${path} answered ${response.status}`);
    return response;
  };
  return {
    url,
    requests: async () => (await call('/requests')).json(),
    clearRequests: async () => void (await call('/requests', { method: 'DELETE' })),
    fault: async (fault) => void (await call('/faults', { method: 'POST', body: JSON.stringify(fault) })),
    reset: async () => void (await call('/reset', { method: 'POST' })),
    patchState: async (fields) => void (await call('/state', { method: 'PATCH', body: JSON.stringify(fields) })),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}
