// @vitest-environment node
// The built workspace page in a real engine (Debian's Chromium through playwright-core), signed in
// with the development identity against the service stand-in: the onboarding card for a lawyer
// who has no profile yet, and the workspace once the card is done.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const HEADING = 'Vamos começar por você.';
const PLACEHOLDER = 'O espaço de trabalho ainda está sendo construído.';

interface SeenRequest {
  method: string;
  path: string;
  body: unknown;
}

describe.skipIf(!existsSync(CHROMIUM))('workspace page in Chromium', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('workspace-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());

  async function openWorkspace(): Promise<{ page: Page; close(): Promise<void> }> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1280, height: 800 });
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/index.html`);
    return { page, close: () => context.close() };
  }

  const profileWrites = async (): Promise<unknown[]> =>
    ((await rig.standIn.requests()) as SeenRequest[]).filter((r) => r.method === 'PUT' && r.path === '/profile').map((r) => r.body);

  it.each<[string, (page: Page) => Promise<void>, object]>([
    [
      'saving a name',
      async (page) => {
        await page.getByLabel('Nome completo').fill('  Ana Souza ');
        await page.getByRole('button', { name: 'Continuar' }).click();
      },
      { full_name: 'Ana Souza', completed: true },
    ],
    ['leaving without a name', (page) => page.getByRole('button', { name: 'Sair do onboarding' }).click(), { dismissed: true }],
  ])('without a profile the onboarding card opens; %s writes it and opens the workspace', async (_case, finish, sent) => {
    await rig.standIn.reset();
    const { page, close } = await openWorkspace();
    try {
      await page.getByRole('heading', { name: HEADING }).waitFor();
      expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('fullName');
      await page.getByRole('button', { name: 'Continuar' }).click();
      expect(await page.getByRole('alert').innerText()).toBe('Informe o seu nome completo para continuar.');
      await finish(page);
      await page.getByText(PLACEHOLDER).waitFor();
      expect(await profileWrites()).toEqual([sent]);
      // Saved on the service: a new page load goes straight to the workspace.
      await page.reload();
      await page.getByText(PLACEHOLDER).waitFor();
      expect(await page.getByRole('heading', { name: HEADING }).count()).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);
});
