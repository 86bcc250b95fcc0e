// @vitest-environment node
// The pages laid out at the window's default size and at its minimum, in a real engine (Debian's
// Chromium through playwright-core): no control's text reaches past its box or is cut, no fixed
// layer covers a control, nothing the lawyer must press lies outside the window; and the theme's
// continuous motions, which must not run where nobody sees them or where motion is unwanted.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { layoutFaults } from '../shared/layout-faults';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const SIZES = [
  { width: 1280, height: 800 },
  { width: 960, height: 640 },
] as const;
const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};
// A name as long as a real office's.
const OFFICE = 'Prado Martins Advogados';

describe.skipIf(!existsSync(CHROMIUM))('page layout at the window sizes', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('layout-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());
  beforeEach(() => rig.standIn.reset());

  async function open(pageName: string, size: { width: number; height: number }): Promise<Page> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, size);
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/${pageName}`);
    return page;
  }

  // Fonts loaded and two frames drawn, so the layout measured is the one shown.
  async function faults(page: Page, where: string): Promise<string[]> {
    await page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))));
    return (await page.evaluate(layoutFaults)).map((fault) => `${where}: ${fault}`);
  }

  it.each(SIZES)('the workspace and the documents view with its inspector at $width × $height', async (size) => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE, organization: { id: 'org-1', name: OFFICE, organizationId: 'org-dev', createdBy: 'dev-user' } });
    const page = await open('index.html', size);
    try {
      await page.getByRole('button', { name: /Nova conversa/ }).waitFor();
      const officeName = page.getByRole('navigation', { name: 'Localização' }).getByText(OFFICE);
      await officeName.waitFor();
      const found = await faults(page, 'home');
      // At the size the window opens with, the office's name is read whole.
      if (size.width === 1280) expect(await officeName.evaluate((name) => name.scrollWidth <= name.clientWidth)).toBe(true);

      await page.getByRole('button', { name: 'Documentos' }).click();
      await page.getByLabel('Selecionar arquivos para enviar').setInputFiles({
        name: 'Contrato de locação.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n'),
      });
      // Indexed by the stand-in a moment after the upload; the list read again shows it so.
      const row = page.getByRole('button', { name: 'Selecionar Contrato de locação.pdf' });
      await row.waitFor();
      await expect.poll(async () => {
        await page.getByRole('button', { name: 'Início' }).click();
        await page.getByRole('button', { name: 'Documentos' }).click();
        await row.click();
        return page.getByRole('button', { name: 'Perguntar ao Ilvara sobre este documento' }).count();
      }).toBe(1);
      found.push(...(await faults(page, 'documents')));
      expect(found).toEqual([]);
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);

  it('the theme\'s continuous motions run at rest, pause while the page is hidden and stop under reduced motion', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    const page = await open('index.html', SIZES[0]);
    try {
      await page.getByRole('button', { name: /Nova conversa/ }).waitFor();
      const motions = () =>
        page.evaluate(() =>
          document
            .getAnimations()
            .map((animation) => `${(animation as CSSAnimation).animationName}: ${animation.playState}`)
            .filter((line) => /^(halo-turn|ambient-drift|status-pulse):/.test(line))
            .sort(),
        );
      await expect.poll(motions).toEqual(['ambient-drift: running', 'halo-turn: running']);
      const setHidden = (hidden: boolean) =>
        page.evaluate((state) => {
          Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
          document.dispatchEvent(new Event('visibilitychange'));
        }, hidden ? 'hidden' : 'visible');
      await setHidden(true);
      expect(await motions()).toEqual(['ambient-drift: paused', 'halo-turn: paused']);
      await setHidden(false);
      expect(await motions()).toEqual(['ambient-drift: running', 'halo-turn: running']);
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await expect.poll(motions).toEqual([]);
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);

  it.each(SIZES)('every step of the first-run wizard at $width × $height', async (size) => {
    const page = await open('onboarding.html', size);
    const next = page.locator('#wizard-next');
    const found: string[] = [];
    const reached = async (step: number) => {
      await expect.poll(() => page.locator('#wizard-progress-label').innerText()).toBe(`Etapa ${step} de 6`);
      found.push(...(await faults(page, `step ${step}`)));
    };
    try {
      await reached(1);
      await page.locator('#wizard-full-name').fill('Ana Prado');
      await page.locator('#wizard-email').fill('ana@prado.adv.br');
      await next.click();
      await reached(2);
      await page.locator('#wizard-oab-number').fill('123456');
      await page.locator('#wizard-oab-uf').selectOption('SP');
      await page.locator('#wizard-areas [data-value="Civil"]').click();
      await page.locator('#wizard-courts [data-value="TJSP"]').click();
      await next.click();
      await reached(3);
      await page.locator('#wizard-workspaces [data-value="firma"]').click();
      await page.locator('#wizard-org-name').fill('Prado Advogados');
      await page.locator('#wizard-org-role').selectOption('Sócio(a)');
      await next.click();
      await reached(4);
      await page.locator('#wizard-goals [data-value="analisar"]').click();
      await next.click();
      await reached(5);
      // The switch shows its state by its knob's place, not only by a colour.
      const knob = () => page.locator('#wizard-sources').evaluate((element) => getComputedStyle(element, '::after').backgroundImage);
      const on = await knob();
      await page.locator('#wizard-sources').click();
      if ((await knob()) === on) found.push('step 5: the switch is drawn the same on and off');
      await next.click();
      await reached(6);
      expect(found).toEqual([]);
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);
});
