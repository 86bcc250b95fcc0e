// @vitest-environment node
// The built access page in a real engine (Debian's Chromium through playwright-core),
// served from a scratch folder, talking to the service stand-in; where the desktop shell
// is needed a scripted stand-in of its page interface is injected before any page script.
import { existsSync } from 'node:fs';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;

interface ScriptedAnswer {
  value?: unknown;
  error?: string;
  /** An event the shell delivers shortly after answering. */
  emit?: { event: string; payload: unknown };
}
type ShellScript = Record<string, ScriptedAnswer>;

// The built scripts that hold the Firebase SDK, found by the SDK's error class name.
async function firebaseScripts(folder: string): Promise<string[]> {
  const assets = path.join(folder, 'assets');
  const scripts = (await readdir(assets)).filter((name) => name.endsWith('.js'));
  const holding = await Promise.all(
    scripts.map(async (name) => ((await readFile(path.join(assets, name), 'utf8')).includes('FirebaseError') ? name : null)),
  );
  return holding.filter((name): name is string => name !== null);
}

// Runs in the page before its scripts: records every call and answers from the script.
function installScriptedShell(script: ShellScript): void {
  const calls: Array<{ command: string; args: unknown }> = [];
  const handlers = new Map<number, { event: string; handler: (e: unknown) => void }>();
  let nextId = 1;
  const emit = (event: string, payload: unknown): void => {
    for (const entry of [...handlers.values()]) if (entry.event === event) entry.handler({ event, id: nextId++, payload });
  };
  Object.assign(window, { __shellCalls: calls, __shellEmit: emit });
  Object.defineProperty(window, '__NORVALESK__', {
    value: Object.freeze({
      windowLabel: 'main',
      invoke: async (command: string, args?: unknown) => {
        calls.push({ command, args: args ?? null });
        const answer = script[command];
        if (answer === undefined) return null;
        if (answer.emit) setTimeout(() => emit(answer.emit!.event, answer.emit!.payload), 50);
        if (answer.error !== undefined) throw answer.error;
        return answer.value ?? null;
      },
      listen: async (event: string, handler: (e: unknown) => void) => {
        const id = nextId++;
        handlers.set(id, { event, handler });
        return async () => void handlers.delete(id);
      },
      convertFileSrc: (file: string) => file,
    }),
  });
}

describe.skipIf(!existsSync(CHROMIUM))('access page in Chromium', () => {
  let rig: PageRig<'shipped' | 'dev'>;
  const sdk: Record<'shipped' | 'dev', string[]> = { shipped: [], dev: [] };

  beforeAll(async () => {
    rig = await startPageRig('access-page', { shipped: {}, dev: { DEV_AUTH: 'true' } });
    [sdk.shipped, sdk.dev] = await Promise.all([firebaseScripts(rig.sites.shipped.folder), firebaseScripts(rig.sites.dev.folder)]);
  }, TIMEOUT);

  afterAll(() => rig?.stop());

  interface Opened {
    context: BrowserContext;
    page: Page;
    logs: string[];
    /** Path of every request the page made. */
    requested: string[];
    shellCalls(): Promise<Array<{ command: string; args: Record<string, unknown> | null }>>;
  }

  // Only the two local servers are reachable: Firebase's own requests fail at once.
  async function open(
    site: 'shipped' | 'dev',
    options: { shell?: ShellScript; storage?: Record<string, string>; width?: number } = {},
  ): Promise<Opened> {
    const context = await isolatedContext(
      rig.browser,
      { 'norvalesk.api_base_url_override': rig.standIn.url, ...options.storage },
      { width: options.width ?? 1200, height: 800 },
    );
    if (options.shell) await context.addInitScript(installScriptedShell, options.shell);
    const page = await context.newPage();
    const logs: string[] = [];
    const requested: string[] = [];
    page.on('request', (request) => requested.push(new globalThis.URL(request.url()).pathname));
    page.on('console', (message) => logs.push(message.text()));
    page.on('pageerror', (error) => logs.push(`pageerror ${error.message}`));
    await page.goto(`${rig.sites[site].url}/login.html`);
    return {
      context,
      page,
      logs,
      requested,
      shellCalls: () => page.evaluate(() => (window as unknown as { __shellCalls: never }).__shellCalls),
    };
  }

  const desktopShell = (extra: ShellScript = {}): ShellScript => ({
    'plugin:app|version': { value: '0.2.33' },
    'plugin:updater|check': { value: null },
    ...extra,
  });

  it('in a plain browser: the sign-in view, no shell features, the narrow layout drops the brand panel', async () => {
    const { page, context } = await open('shipped', { width: 800 });
    try {
      await expect.poll(() => page.locator('[data-view="login"]').isVisible()).toBe(true);
      // No pending Google redirect and no saved session: the status line ends empty.
      await expect.poll(() => page.locator('#access-status').innerText()).toBe('');
      expect(await page.title()).toBe('Norvalesk — Acesso');
      expect(await page.locator('.brand-panel').isVisible()).toBe(false);
      expect(await page.locator('#update-card').isVisible()).toBe(false);
      expect(await page.locator('#build-label').isVisible()).toBe(false);
      expect(await page.locator('#google-sign-in').innerText()).toContain('Continuar com Google');
      await page.setViewportSize({ width: 1200, height: 800 });
      // A picture of the wide layout for a person to look at: ACCESS_PAGE_SHOT=/tmp/access.png npm test.
      if (process.env.ACCESS_PAGE_SHOT) await page.screenshot({ path: process.env.ACCESS_PAGE_SHOT, fullPage: true });
      const widths = await page.evaluate(() => [
        document.querySelector('.brand-panel')!.getBoundingClientRect().width,
        document.querySelector('.form-column')!.getBoundingClientRect().width,
      ]);
      expect(widths[0]).toBeCloseTo(1200 * 0.42, 0);
      expect(widths[1]).toBeLessThanOrEqual(460);
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('the Firebase SDK is fetched after the load event, restores the session and answers a sign-in', async () => {
    expect(sdk.shipped.length).toBeGreaterThan(0);
    const { page, context } = await open('shipped');
    try {
      await expect.poll(() => page.locator('#access-status').innerText()).toBe('');
      const timing = await page.evaluate(() => {
        const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
        return {
          loadEventEnd: navigation.loadEventEnd,
          scripts: performance.getEntriesByType('resource').map((entry) => ({ path: new URL(entry.name).pathname, startTime: entry.startTime })),
        };
      });
      const fetched = timing.scripts.filter((entry) => sdk.shipped.some((name) => entry.path === `/assets/${name}`));
      expect(fetched.length).toBeGreaterThan(0);
      for (const entry of fetched) expect(entry.startTime).toBeGreaterThanOrEqual(timing.loadEventEnd);
      // Only the SDK itself knows this failure: Firebase's servers are out of reach here.
      await page.locator('#email').fill('ana@escritorio.com.br');
      await page.locator('#password').fill('segredo1');
      await page.locator('#sign-in').click();
      await expect
        .poll(() => page.locator('#access-status').innerText(), { timeout: 20_000 })
        .toBe('Sem resposta do Firebase. Verifique a conexão e tente de novo.');
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('in a plain browser the empty sign-in form is refused by the page, not the browser', async () => {
    const { page, context } = await open('shipped');
    try {
      await page.locator('#sign-in').click();
      await expect.poll(() => page.locator('#access-status').innerText()).toBe('Preencha o e-mail e a senha.');
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('inside the shell: version line, stored version and the service\'s browser download', async () => {
    await rig.standIn.patchState({ latestVersion: '0.2.40' });
    const { page, context, shellCalls } = await open('shipped', { shell: desktopShell() });
    try {
      await expect.poll(() => page.locator('#build-label').innerText()).toMatch(/^Versão 0\.2\.33( · build \w{1,7})?$/);
      await expect.poll(() => page.locator('#update-card').isVisible()).toBe(true);
      expect(await page.locator('#update-detail').innerText()).toBe(
        'Versão 0.2.40 disponível. A atualização automática não respondeu — baixe pelo navegador se preferir.',
      );
      expect(await page.evaluate(() => localStorage.getItem('norvalesk.app_version'))).toBe('0.2.33');
      await page.locator('#update-install').click();
      await expect.poll(async () => (await shellCalls()).filter((call) => call.command === 'open_external')).toEqual([
        { command: 'open_external', args: { url: 'https://downloads.example.com/norvalesk_0.2.40_amd64.deb' } },
      ]);
      expect((await rig.standIn.requests()).some((request) => request.path === '/version')).toBe(true);
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('inside the shell a signed update installs and restarts', async () => {
    const shell = desktopShell({ 'plugin:updater|check': { value: { version: '0.3.0', body: 'Correções de prazos.' } } });
    const { page, context, shellCalls } = await open('shipped', { shell });
    try {
      await expect.poll(() => page.locator('#update-detail').innerText()).toBe('Versão 0.3.0 — Correções de prazos.');
      expect(await page.locator('#update-install').innerText()).toBe('Atualizar e reiniciar');
      await page.locator('#update-install').click();
      await expect
        .poll(async () => (await shellCalls()).map((call) => call.command).filter((command) => /updater\|d|process/.test(command)))
        .toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('inside the shell a failed Google relay offers e-mail and password', async () => {
    const shell = desktopShell({
      google_login_start: { value: 41234, emit: { event: 'google-login', payload: { error: 'popup_closed_by_user' } } },
    });
    const { page, context, shellCalls } = await open('shipped', { shell });
    try {
      await expect.poll(() => page.locator('#access-status').innerText()).toBe('');
      await page.locator('#google-sign-in').click();
      await expect
        .poll(() => page.locator('#access-status').innerText())
        .toBe('A entrada com Google não completou no navegador. Use e-mail e senha — nada foi bloqueado.');
      const start = (await shellCalls()).find((call) => call.command === 'google_login_start')!;
      expect(start.args!.state).toMatch(/^[0-9a-f]{32}$/);
      expect(Object.keys(JSON.parse(start.args!.config as string))).toEqual(['apiKey', 'authDomain', 'projectId']);
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('the connection panel tests against the service and saves the override', async () => {
    const { page, context } = await open('shipped', { storage: { 'norvalesk.api_base_url_override': '' } });
    try {
      const panelStatus = page.locator('#connection-status');
      await page.locator('#connection-details summary').click();
      await page.locator('#connection-url').fill(`${rig.standIn.url}/`);
      await page.locator('#connection-test').click();
      await expect.poll(() => panelStatus.innerText()).toMatch(/^A API respondeu em \d+ ms\. Salve para usar este endereço\.$/);
      await rig.standIn.fault({ path: '/health', status: 503, code: 'down', message: 'down', times: 1 });
      await page.locator('#connection-test').click();
      await expect.poll(() => panelStatus.innerText()).toBe('Sem resposta da API: HTTP 503');
      expect(await page.evaluate(() => localStorage.getItem('norvalesk.api_base_url_override'))).toBe('');
      await page.locator('#connection-save').click();
      expect(await panelStatus.innerText()).toBe('Conexão salva. Tente entrar novamente.');
      expect(await page.evaluate(() => localStorage.getItem('norvalesk.api_base_url_override'))).toBe(rig.standIn.url);
      await page.locator('#connection-url').fill('http://localhost:8080');
      await page.locator('#connection-save').click();
      expect(await page.evaluate(() => localStorage.getItem('norvalesk.api_base_url_override'))).toBeNull();
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  describe('with the development identity', () => {
    it.each<[Record<string, string>, string]>([
      [{}, '/onboarding.html'],
      [{ 'norvalesk.onboarding.completed.dev-user': '1' }, '/index.html'],
    ])('storage %j: "Continuar" goes to %s', async (storage, target) => {
      const { page, context } = await open('dev', { storage });
      try {
        await expect.poll(() => page.locator('#resume-email').innerText()).toBe('Sessão de desenvolvimento · dev-user');
        expect(await page.locator('#resume-initial').innerText()).toBe('S');
        const entries = await page.evaluate(() => history.length);
        await page.locator('#resume-continue').click();
        await page.waitForURL(`**${target}`);
        expect(new globalThis.URL(page.url()).pathname).toBe(target);
        // Replaced, not pushed: no way back to the access page.
        expect(await page.evaluate(() => history.length)).toBe(entries);
      } finally {
        await context.close();
      }
    }, TIMEOUT);

    it('a password sign-in fails with the fallback text, and no Firebase code is ever fetched', async () => {
      expect(sdk.dev.length).toBeGreaterThan(0);
      const { page, context, requested } = await open('dev');
      try {
        await page.locator('#resume-other').click();
        await page.locator('#email').fill('ana@x.com');
        await page.locator('#password').fill('p');
        await page.locator('#sign-in').click();
        await expect.poll(() => page.locator('#access-status').innerText()).toBe('Não foi possível autenticar agora. Tente novamente.');
        expect(await page.locator('#sign-in').isEnabled()).toBe(true);
        expect(requested.filter((request) => request.startsWith('/assets/')).length).toBeGreaterThan(0);
        expect(requested.filter((request) => sdk.dev.some((name) => request === `/assets/${name}`))).toEqual([]);
      } finally {
        await context.close();
      }
    }, TIMEOUT);
  });
});
