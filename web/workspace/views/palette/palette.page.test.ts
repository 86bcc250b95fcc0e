// @vitest-environment node
// The palette in the built workspace page in Chromium against the stand-in: the search waits for
// a pause in typing, and an older query's late answer never lands.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../../../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const PILOT = '00000000-0000-4000-8000-000000000003';
const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};
const memory = (id: string, content: string) => ({ id, content, kind: 'fact', metadata: {}, createdAt: '2026-12-01T12:00:00.000Z', caseId: PILOT });
const OLD_HIT = 'Contrato de locação do imóvel';
const NEW_HIT = 'Contratos sociais da empresa';
const SLOW_MS = 1500;

describe.skipIf(!existsSync(CHROMIUM))('command palette in Chromium', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('palette-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());
  beforeEach(async () => {
    await rig.standIn.reset();
    await rig.standIn.patchState({
      profile: COMPLETED_PROFILE,
      memories: [memory('mem-old', OLD_HIT), memory('mem-new', NEW_HIT)],
      searchDelays: { contrato: SLOW_MS },
    });
  });

  async function openPalette(): Promise<{ page: Page; input: ReturnType<Page['getByRole']>; close(): Promise<void> }> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1280, height: 800 });
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/index.html`);
    await page.getByRole('button', { name: /Nova conversa/ }).waitFor();
    await page.keyboard.press('Control+k');
    await page.getByRole('dialog', { name: 'Busca global' }).waitFor();
    const input = page.getByRole('textbox', { name: 'Comando ou busca' });
    await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
    return { page, input, close: () => context.close() };
  }

  const searches = async (): Promise<string[]> =>
    ((await rig.standIn.requests()) as Array<{ path: string; query: string }>)
      .filter((request) => request.path === '/search')
      .map((request) => new URLSearchParams(request.query).get('q') ?? '');
  const slowAnswer = (page: Page) => page.waitForResponse((response) => new URL(response.url()).searchParams.get('q') === 'contrato');

  it('a burst of keys sends one search, for the last text', async () => {
    const { page, input, close } = await openPalette();
    try {
      // Every keystroke's change in one task, so the burst is faster than the pause whatever the load.
      await input.evaluate((element: HTMLInputElement) => {
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        for (let end = 1; end <= 'contratos'.length; end += 1) {
          setValue.call(element, 'contratos'.slice(0, end));
          element.dispatchEvent(new Event('input', { bubbles: true }));
        }
      });
      await page.getByText(NEW_HIT).waitFor();
      // Well past the delay: nothing else was sent.
      await page.waitForTimeout(600);
      expect(await searches()).toEqual(['contratos']);
      expect(await page.getByText(OLD_HIT).count()).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('the late answer of an older query is dropped', async () => {
    const { page, input, close } = await openPalette();
    try {
      const late = slowAnswer(page);
      await input.fill('contrato');
      await expect.poll(searches).toEqual(['contrato']);
      await input.press('s');
      await page.getByText(NEW_HIT).waitFor();
      await late;
      await page.waitForTimeout(300);
      expect(await searches()).toEqual(['contrato', 'contratos']);
      expect(await page.getByText(OLD_HIT).count()).toBe(0);
      expect(await page.getByText(NEW_HIT).count()).toBe(1);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('an answer that arrives after the palette closed and opened again is dropped', async () => {
    const { page, input, close } = await openPalette();
    try {
      const late = slowAnswer(page);
      await input.fill('contrato');
      await expect.poll(searches).toEqual(['contrato']);
      await input.press('Escape');
      expect(await page.getByRole('dialog').count()).toBe(0);
      await page.keyboard.press('Control+k');
      await late;
      await page.waitForTimeout(300);
      expect(await page.getByRole('textbox', { name: 'Comando ou busca' }).inputValue()).toBe('');
      expect(await page.getByRole('option').count()).toBe(8);
      expect(await page.getByText(OLD_HIT).count()).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('choosing a destination navigates and closes the palette', async () => {
    const { page, input, close } = await openPalette();
    try {
      await input.fill('AGENDA');
      await input.press('Enter');
      expect(await page.getByRole('dialog').count()).toBe(0);
      await page.getByRole('heading', { level: 1, name: 'Agenda' }).waitFor();
      await page.getByRole('heading', { name: 'Nenhuma agenda conectada' }).waitFor();
    } finally {
      await close();
    }
  }, TIMEOUT);
});
