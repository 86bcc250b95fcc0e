// @vitest-environment node
// The built gate page in a real engine (Debian's Chromium through playwright-core), served from a
// scratch folder with the service stand-in; a scripted stand-in of the shell's page interface is
// injected before any page script, and the test plays the native channel's events.
import { existsSync } from 'node:fs';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;

type ShellScript = Record<string, { value?: unknown; error?: string }>;

// Runs in the page before its scripts: records every call with its time and answers from the script.
function installScriptedShell(script: ShellScript): void {
  const calls: Array<{ command: string; args: unknown; at: number }> = [];
  const handlers = new Map<number, { event: string; handler: (e: unknown) => void }>();
  let nextId = 1;
  const emit = (event: string, payload: unknown): void => {
    for (const entry of [...handlers.values()]) if (entry.event === event) entry.handler({ event, id: nextId++, payload });
  };
  Object.assign(window, { __shellCalls: calls, __shellEmit: emit });
  Object.defineProperty(window, '__NORVALESK__', {
    value: Object.freeze({
      windowLabel: 'gate-panel',
      invoke: async (command: string, args?: unknown) => {
        calls.push({ command, args: args ?? null, at: Date.now() });
        const answer = script[command];
        if (answer === undefined) return null;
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

const CATALOG = [
  { capability: 'microphone', label: 'Captura de microfone', command: 'gate_microphone_probe' },
  { capability: 'system_audio', label: 'Captura de áudio de sistema', command: 'gate_system_audio_probe' },
  { capability: 'overlay', label: 'Overlay', command: 'gate_overlay_probe' },
  { capability: 'transcription', label: 'Transcrição', command: 'gate_transcription_probe' },
  { capability: 'shortcuts', label: 'Atalhos globais', command: 'gate_shortcut_probe' },
];

describe.skipIf(!existsSync(CHROMIUM))('gate page in Chromium', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('gate-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());

  async function open(shell?: ShellScript): Promise<{ context: BrowserContext; page: Page }> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url });
    if (shell) await context.addInitScript(installScriptedShell, shell);
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/gate.html`);
    return { context, page };
  }

  const calls = (page: Page) =>
    page.evaluate(() => (window as unknown as { __shellCalls: Array<{ command: string; args: any; at: number }> }).__shellCalls);
  const starts = async (page: Page) => (await calls(page)).filter((call) => call.command === 'computer_channel_start');
  const emit = (page: Page, status: string) =>
    page.evaluate((value) => (window as unknown as { __shellEmit: (e: string, p: unknown) => void }).__shellEmit('computer-channel', { status: value }), status);

  it('in the shell: lists the probes, connects the channel and reconnects after 1 s then 2 s; "superseded" stays down', async () => {
    const { context, page } = await open({
      gate_probe_catalog: { value: CATALOG },
      gate_audio_dir: { value: '/srv/gate-audio' },
    });
    try {
      await expect.poll(() => page.locator('.probe-label').allInnerTexts()).toEqual(CATALOG.map((entry) => entry.label));
      expect(await page.locator('#gate-folder').innerText()).toBe('/srv/gate-audio');
      await expect.poll(() => page.locator('#session-summary').innerText()).toMatch(/^Sessão de desenvolvimento \(X-Dev-User-Id: /);
      await expect.poll(async () => (await starts(page)).length).toBe(1);
      const [first] = await starts(page);
      const port = new URL(rig.standIn.url).port;
      expect(first!.args).toMatchObject({ url: `ws://127.0.0.1:${port}/desktop/channel`, token: '' });
      expect(typeof first!.args.devUserId).toBe('string');
      await expect.poll(async () => (await calls(page)).some((call) => call.command === 'computer_browser_bridge_start')).toBe(true);

      await emit(page, 'closed');
      await expect.poll(async () => (await starts(page)).length, { timeout: 5000 }).toBe(2);
      await emit(page, 'closed');
      await expect.poll(async () => (await starts(page)).length, { timeout: 5000 }).toBe(3);
      const [, second, third] = await starts(page);
      // Measured from start to start: at least the back-off, which doubled.
      expect(second!.at - first!.at).toBeGreaterThanOrEqual(950);
      expect(third!.at - second!.at).toBeGreaterThanOrEqual(1950);

      await emit(page, 'superseded');
      await page.waitForTimeout(2500);
      expect((await starts(page)).length).toBe(3);
    } finally {
      await context.close();
    }
  }, TIMEOUT);

  it('in a plain browser: no native call, no probes, the bridge buttons disabled, the domain still read', async () => {
    const { context, page } = await open();
    try {
      await expect.poll(() => page.locator('#gate-status').innerText()).toMatch(/só rodam dentro do shell de desktop/);
      expect(await page.locator('.probe-item').count()).toBe(0);
      for (const id of ['#bridge-start', '#bridge-register', '#bridge-stop']) expect(await page.locator(id).isDisabled()).toBe(true);
      await expect.poll(() => page.locator('#domain-status').innerText(), { timeout: 15_000 }).toBe(
        'Linha lida da tabela de domínio pela API.',
      );
      expect(await page.evaluate(() => '__shellCalls' in window)).toBe(false);
    } finally {
      await context.close();
    }
  }, TIMEOUT);
});
