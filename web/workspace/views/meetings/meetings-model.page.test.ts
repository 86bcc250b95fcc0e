// @vitest-environment node
// "Reuniões" in the built workspace page in Chromium, inside a scripted desktop shell (the native
// object the shell injects, speaking its meeting commands and events): whichever road brings the
// speech model to "ready", "Gravar reunião" can be used at once, without leaving the view.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CHROMIUM, COMPLETED_PROFILE, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../../../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;

interface ScriptedShell {
  /** Commands called and not yet answered. */
  pending: number;
  /** The next `meetings_status` is answered as it stood when called, but only at `releaseStatus()`. */
  holdNextStatus: boolean;
  statusHeld: boolean;
  releaseStatus(): void;
  /** The download ends: complete on disk, so the engine can be made, and the shell says so. */
  finishModel(): void;
  failModel(error: string): void;
}

declare global {
  interface Window {
    __shell: ScriptedShell;
  }
}

// Runs in the page before its first script: the meeting commands of a shell whose speech model is
// absent, its download started by `meetings_model_provision` as the real one does.
function installScriptedShell(engineError: string): void {
  const handlers = new Map<string, Array<(event: { event: string; id: number; payload: unknown }) => void>>();
  let model = { state: 'absent', bytesDone: 0, bytesTotal: 890, error: null as string | null };
  let engineAvailable = false;
  let release: (() => void) | null = null;
  const emit = (event: string, payload: unknown) => {
    for (const handler of handlers.get(event) ?? []) handler({ event, id: 0, payload });
  };
  const status = () => ({ activeId: null, engineAvailable, engineError: engineAvailable ? null : engineError, model: { ...model } });
  const shell: ScriptedShell = {
    pending: 0,
    holdNextStatus: false,
    statusHeld: false,
    releaseStatus: () => release?.(),
    finishModel() {
      model = { state: 'ready', bytesDone: 890, bytesTotal: 890, error: null };
      engineAvailable = true;
      emit('meetings://model-progress', { ...model });
    },
    failModel(error) {
      model = { ...model, state: 'error', error };
      emit('meetings://model-progress', { ...model });
    },
  };
  const answer = async (command: string): Promise<unknown> => {
    switch (command) {
      case 'meetings_list':
        return [];
      case 'meetings_status': {
        const now = status();
        if (shell.holdNextStatus) {
          shell.holdNextStatus = false;
          shell.statusHeld = true;
          await new Promise<void>((resolve) => (release = resolve));
          shell.statusHeld = false;
        }
        return now;
      }
      case 'meetings_model_provision':
        if (model.state !== 'ready') {
          model = { state: 'downloading', bytesDone: 0, bytesTotal: 890, error: null };
          emit('meetings://model-progress', { ...model });
        }
        return { ...model };
      default:
        throw `unknown command ${command}`;
    }
  };
  Object.defineProperty(window, '__shell', { value: shell });
  Object.defineProperty(window, '__NORVALESK__', {
    value: {
      windowLabel: 'main',
      async invoke(command: string) {
        shell.pending += 1;
        try {
          return await answer(command);
        } finally {
          shell.pending -= 1;
        }
      },
      async listen(event: string, handler: (event: { event: string; id: number; payload: unknown }) => void) {
        handlers.set(event, [...(handlers.get(event) ?? []), handler]);
        return async () => handlers.set(event, (handlers.get(event) ?? []).filter((other) => other !== handler));
      },
      convertFileSrc: (path: string) => `http://127.0.0.1:9/${encodeURIComponent(path)}`,
    },
  });
}

const ENGINE_ERROR = 'o modelo local (Parakeet pt-BR) não está provisionado nesta máquina.';

describe.skipIf(!existsSync(CHROMIUM))('meetings view in Chromium inside a scripted shell', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('meetings-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());
  beforeEach(async () => {
    await rig.standIn.reset();
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
  });

  async function openWorkspace(): Promise<{ page: Page; close(): Promise<void> }> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1280, height: 800 });
    await context.addInitScript(installScriptedShell, ENGINE_ERROR);
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/index.html`);
    return { page, close: () => context.close() };
  }

  const openMeetings = (page: Page) => page.locator('aside nav').getByRole('button', { name: 'Reuniões' }).click();
  const recordButton = (page: Page) => page.getByRole('button', { name: 'Gravar reunião' });
  const engineNote = (page: Page) => page.getByText(ENGINE_ERROR);

  async function shownUnavailable(page: Page): Promise<void> {
    await engineNote(page).waitFor();
    expect(await recordButton(page).isDisabled()).toBe(true);
  }

  it.each<[string, (page: Page) => Promise<void>]>([
    [
      "the onboarding's download ends while the view is open",
      async (page) => {
        await openMeetings(page);
        await shownUnavailable(page);
        await page.getByText(/Baixando o modelo local/).waitFor();
        await page.evaluate(() => window.__shell.finishModel());
      },
    ],
    [
      "the view's own retry after a failed download",
      async (page) => {
        await openMeetings(page);
        await shownUnavailable(page);
        await page.evaluate(() => window.__shell.failModel('sem rede'));
        await page.getByRole('button', { name: 'Tentar de novo' }).click();
        await page.getByText(/Baixando o modelo local/).waitFor();
        await page.evaluate(() => window.__shell.finishModel());
      },
    ],
    [
      "the download ends while the view's status read is on its way",
      async (page) => {
        await page.getByRole('button', { name: 'Nova conversa' }).waitFor();
        await page.evaluate(() => void (window.__shell.holdNextStatus = true));
        await openMeetings(page);
        await page.waitForFunction(() => window.__shell.statusHeld);
        await page.evaluate(() => window.__shell.finishModel());
        await page.evaluate(() => window.__shell.releaseStatus());
      },
    ],
    [
      'the download ended before the view opened',
      async (page) => {
        await page.getByRole('button', { name: 'Nova conversa' }).waitFor();
        await page.evaluate(() => window.__shell.finishModel());
        await openMeetings(page);
      },
    ],
  ])('%s: recording is enabled', async (_road, becomeReady) => {
    const { page, close } = await openWorkspace();
    try {
      await becomeReady(page);
      // Every command answered and drawn: before its first status the button is enabled anyway.
      await page.waitForFunction(() => window.__shell.pending === 0 && !window.__shell.statusHeld);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      expect(await recordButton(page).isEnabled()).toBe(true);
      expect(await engineNote(page).count()).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);
});
