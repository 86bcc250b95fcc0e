// @vitest-environment node
// The theme's two forms in a real engine (Debian's Chromium through playwright-core), chosen by the
// root's data-renderer that the shell sets: smooth motions, the ambient field's blur and glass floating
// panels where the engine keeps its default; stepped motions, the blur drawn into the gradient and
// opaque floating panels in shared memory.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

interface Drawn {
  halo: string;
  field: { timing: string; filter: string };
  pulse: string;
  palette: { backdrop: string; background: string };
  notifications: { backdrop: string; background: string };
}

const GLASS = { backdrop: 'blur(22px) saturate(1.25)', background: 'rgba(255, 255, 255, 0.86)' };
const OPAQUE = { backdrop: 'none', background: 'rgb(255, 255, 255)' };
const SMOOTH: Drawn = {
  halo: 'linear',
  field: { timing: 'ease-in-out', filter: 'blur(80px)' },
  pulse: 'ease-in-out',
  palette: GLASS,
  notifications: GLASS,
};
const STEPPED: Drawn = {
  halo: 'steps(11)',
  field: { timing: 'steps(13)', filter: 'none' },
  pulse: 'steps(10, jump-none)',
  palette: OPAQUE,
  notifications: OPAQUE,
};

const FORMS: Array<{ renderer: string | null; drawn: Drawn }> = [
  { renderer: null, drawn: SMOOTH }, // a page outside the shell draws as the engine's default does
  { renderer: 'engine-default', drawn: SMOOTH },
  { renderer: 'shared-memory', drawn: STEPPED },
];

describe.skipIf(!existsSync(CHROMIUM))('the theme by the renderer', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('theme-forms-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);

  afterAll(() => rig?.stop());
  beforeEach(() => rig.standIn.reset());

  async function open(renderer: string | null): Promise<Page> {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1280, height: 800 });
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/index.html`);
    await page.getByRole('button', { name: /Nova conversa/ }).waitFor();
    if (renderer !== null) await page.evaluate((value) => document.documentElement.setAttribute('data-renderer', value), renderer);
    return page;
  }

  const surface = (page: Page, selector: string) =>
    page.locator(selector).evaluate((element) => {
      const style = getComputedStyle(element);
      return { backdrop: style.backdropFilter, background: style.backgroundColor };
    });

  it.each(FORMS)('data-renderer $renderer', async ({ renderer, drawn }) => {
    const page = await open(renderer);
    try {
      const motions = await page.evaluate(() => {
        // A live indicator as the views draw one.
        const dot = document.createElement('span');
        dot.className = 'status-pulse';
        document.body.append(dot);
        const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
        return {
          halo: style('.composer-halo').animationTimingFunction,
          field: { timing: style('.ambient-field').animationTimingFunction, filter: style('.ambient-field').filter },
          pulse: style('.status-pulse').animationTimingFunction,
        };
      });

      await page.keyboard.press('Control+k');
      const palette = await surface(page, '[role="dialog"][aria-label="Busca global"] > div');
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Busca global' }).waitFor({ state: 'detached' });

      await page.getByRole('button', { name: 'Notificações' }).click();
      const notifications = await surface(page, '[role="dialog"][aria-label="Notificações"]');

      expect({ ...motions, palette, notifications }).toEqual(drawn);
    } finally {
      await page.context().close();
    }
  }, TIMEOUT);
});
