// @vitest-environment node
// The built wizard in a real engine (Debian's Chromium through playwright-core) with the
// development identity, then its stored answers carried to the service stand-in by the
// workspace's synchronisation.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';
import { ApiClient } from '../shared/api';
import { syncOnboarding } from '../shared/onboarding-sync';

const TIMEOUT = PAGE_TEST_TIMEOUT;

describe.skipIf(!existsSync(CHROMIUM))('first-run wizard in Chromium', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('onboarding-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());

  async function openWizard(storage: Record<string, string> = {}): Promise<Page> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url, ...storage });
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/onboarding.html`);
    return page;
  }

  it('an account that already finished goes straight to the workspace', async () => {
    const page = await openWizard({ 'norvalesk.onboarding.completed.dev-user': '1' });
    try {
      await page.waitForURL('**/index.html');
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);

  it('walks the six steps, stores the answers, opens the workspace; the sync then carries them', async () => {
    await rig.standIn.reset();
    const page = await openWizard();
    const status = page.locator('#wizard-status');
    const next = page.locator('#wizard-next');
    try {
      expect(await page.title()).toBe('Norvalesk — Configuração inicial');
      await expect.poll(() => page.locator('#wizard-progress-label').innerText()).toBe('Etapa 1 de 6');
      expect(await page.locator('#wizard-back').isVisible()).toBe(false);
      await next.click();
      await expect.poll(() => status.innerText()).toBe('Diga como você quer ser chamado.');
      await page.locator('#wizard-full-name').fill('Ana Prado');
      await page.locator('#wizard-email').fill('ana@prado.adv.br');
      expect(await page.locator('#wizard-avatar').innerText()).toBe('AP');
      await next.click();

      await expect.poll(() => page.locator('#wizard-progress-title').innerText()).toBe('Atuação');
      await page.locator('#wizard-oab-number').fill('123456');
      await page.locator('#wizard-oab-uf').selectOption('SP');
      expect(await page.locator('#wizard-oab-preview').innerText()).toContain('OAB: 123456 / SP');
      await page.locator('#wizard-areas [data-value="Civil"]').click();
      await page.locator('#wizard-areas [data-value="Família e Sucessões"]').click();
      await page.locator('#wizard-courts [data-value="TJSP"]').click();
      await next.click();

      await next.click();
      await expect.poll(() => status.innerText()).toBe('Escolha como você trabalha hoje.');
      await page.locator('#wizard-workspaces [data-value="firma"]').click();
      await page.locator('#wizard-org-name').fill('Prado Advogados');
      await page.locator('#wizard-org-role').selectOption('Sócio(a)');
      await next.click();

      await page.locator('#wizard-goals [data-value="analisar"]').click();
      await expect.poll(() => page.locator('#wizard-learning-text').innerText()).toBe(
        'Seu início será preparado para analisar processos, priorizando Civil e Família e Sucessões.',
      );
      await next.click();

      await page.locator('#wizard-styles [data-value="pratico"]').click();
      expect(await page.locator('#wizard-preview-text').innerText()).toBe(
        'Vou responder de forma equilibrada, com linguagem prática e fontes verificáveis sempre que disponíveis.',
      );
      await next.click();

      await expect.poll(() => page.locator('#wizard-next-label').innerText()).toBe('Entrar no Norvalesk');
      expect(await page.locator('#wizard-progress-bar').evaluate((bar) => bar.style.width)).toBe('100%');
      // Nothing reaches the service from this page.
      expect(await rig.standIn.requests()).toEqual([]);
      await next.click();
      await page.waitForURL('**/index.html');

      const stored = await page.evaluate(() => ({
        answers: localStorage.getItem('norvalesk.onboarding.answers.dev-user'),
        completed: localStorage.getItem('norvalesk.onboarding.completed.dev-user'),
      }));
      expect(stored.completed).toBe('1');
      expect(JSON.parse(stored.answers!)).toMatchObject({
        fullName: 'Ana Prado', oab: { number: '123456', uf: 'SP' }, workspace: 'firma',
        organizationName: 'Prado Advogados', organizationRole: 'Sócio(a)', responseStyle: 'pratico',
      });

      // The workspace's synchronisation, run here with the same storage against the stand-in.
      const memory = new Map(Object.entries({
        'norvalesk.onboarding.answers.dev-user': stored.answers!,
        'norvalesk.onboarding.completed.dev-user': '1',
      }));
      vi.stubGlobal('localStorage', {
        getItem: (key: string) => memory.get(key) ?? null,
        setItem: (key: string, value: string) => void memory.set(key, value),
      });
      const api = new ApiClient({ apiBaseUrl: rig.standIn.url }, { authorizationHeaders: async () => ({ 'X-Dev-User-Id': 'dev-user' }) });
      await rig.standIn.clearRequests();
      expect(await syncOnboarding(api, 'dev-user', null)).toEqual({ profileWritten: true, imported: true, organizationRenamed: true });
      const writes = (await rig.standIn.requests()) as Array<{ path: string; method: string; body: unknown }>;
      expect(writes.map((request) => `${request.method} ${request.path}`)).toEqual(
        expect.arrayContaining(['PUT /profile', 'POST /cases/import-from-oab', 'PUT /organizations/current']),
      );
      // The workspace page, still open, reads the profile too: only the write counts here.
      expect(writes.find((request) => request.method === 'PUT' && request.path === '/profile')?.body).toEqual({
        completed: true, practice_areas: ['civil', 'familia_e_sucessoes'], courts: ['TJSP'], work_mode: 'escritorio',
        job_title: 'socio', objectives: ['analisar_processos'], response_length: 'balanced', response_style: 'practical',
        full_name: 'Ana Prado', contact_email: 'ana@prado.adv.br', oab_number: '123456', oab_state: 'SP',
      });
      expect(await syncOnboarding(api, 'dev-user', null)).toEqual({ profileWritten: false, imported: false, organizationRenamed: false });
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);
});
