// @vitest-environment node
// The built workspace page in a real engine (Debian's Chromium through playwright-core), signed in
// with the development identity against the service stand-in and its chat.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../shared/page-test-kit';
import { lastAnswerLineBlocks, lastAnswerLines, longParagraphTokens } from '../../tests/e2e/lib/drawn-lines.mjs';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const HEADING = 'Vamos começar por você.';
const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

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
  beforeEach(() => rig.standIn.reset());

  async function openWorkspace(scale = 1): Promise<{ page: Page; close(): Promise<void> }> {
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1280, height: 800 }, scale);
    const page = await context.newPage();
    await page.goto(`${rig.sites.dev.url}/index.html`);
    return { page, close: () => context.close() };
  }

  const workspaceShown = (page: Page) => page.getByRole('button', { name: /Nova conversa/ }).waitFor();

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
    const { page, close } = await openWorkspace();
    try {
      await page.getByRole('heading', { name: HEADING }).waitFor();
      expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('fullName');
      await page.getByRole('button', { name: 'Continuar' }).click();
      expect(await page.getByRole('alert').innerText()).toBe('Informe o seu nome completo para continuar.');
      await finish(page);
      await workspaceShown(page);
      expect(await profileWrites()).toEqual([sent]);
      // Saved on the service: a new page load goes straight to the workspace.
      await page.reload();
      await workspaceShown(page);
      expect(await page.getByRole('heading', { name: HEADING }).count()).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('the paragraphs of an answer stand as far apart while it streams as once it is finished', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    await rig.standIn.chatScript([
      { tokens: ['Primeiro parágrafo da resposta.\n\n', 'Segundo parágrafo da resposta.\n\n', 'Terceiro, ainda'], intervalMs: 30 },
      { hold: 'end' },
      { tokens: [' em curso.'], intervalMs: 30 },
      { done: 'completed' },
    ]);
    const { page, close } = await openWorkspace();
    try {
      const question = page.getByRole('textbox', { name: 'Pergunta jurídica' });
      await question.fill('Como respondo?');
      await question.press('Enter');
      const gaps = () =>
        page.locator('article').last().evaluate((card) => {
          const tops = [...card.querySelectorAll('p')].filter((p) => /parágrafo|Terceiro/.test(p.textContent ?? '')).map((p) => p.getBoundingClientRect());
          return tops.slice(1).map((rect, index) => Math.round(rect.top - tops[index]!.bottom));
        });
      await page.getByText('Terceiro, ainda').waitFor();
      const streaming = await gaps();
      await rig.standIn.chatRelease('end');
      await page.getByText('Terceiro, ainda em curso.').waitFor();
      await expect.poll(() => page.locator('[data-cursor]').count()).toBe(0);
      const finished = await gaps();
      expect(finished).toHaveLength(2);
      expect(finished[0]).toBeGreaterThan(0);
      expect(streaming).toEqual(finished);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('a question streams its answer with tool progress and a citation link', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    await rig.standIn.chatScript([
      { tool: 'consultar_processo', finished: false },
      { hold: 'tool' },
      { tool: 'consultar_processo' },
      { tokens: ['O prazo ', 'é de **15 dias** ', 'úteis.'], intervalMs: 60 },
      { citations: [{ label: 'CPC art. 219', sourceRef: 'HTTPS://www.planalto.gov.br/cpc' }, { label: 'Petição inicial', sourceRef: 'doc:123' }] },
      { reviewFlag: true },
      { done: 'completed' },
    ]);
    const { page, close } = await openWorkspace();
    try {
      const question = page.getByRole('textbox', { name: 'Pergunta jurídica' });
      await question.fill('Qual o prazo da intimação?');
      await question.press('Enter');
      // The service holds the tool open until the page has shown it, however starved the page is.
      await page.getByText('Consultando processo…').waitFor();
      await rig.standIn.chatRelease('tool');
      await page.getByText('Revisão humana recomendada — a evidência desta resposta é limitada.').waitFor();
      const answer = page.locator('strong', { hasText: '15 dias' });
      expect(await answer.count()).toBe(1);
      expect(await page.getByRole('link', { name: 'CPC art. 219' }).getAttribute('href')).toBe('HTTPS://www.planalto.gov.br/cpc');
      expect(await page.getByRole('link', { name: 'Petição inicial' }).count()).toBe(0);
      await page.getByText('Petição inicial').waitFor();
      expect(await page.getByText('Consultando processo…').count()).toBe(0);
      // The conversation is listed in the sidebar under its title and highlighted.
      await page.getByRole('button', { name: /Qual o prazo/ }).first().waitFor();
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('an answer is shown as text: no script runs, no script link, no remote image fetched', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    const tracker = `${rig.standIn.origin}/tracker.png`;
    await rig.standIn.chatScript([
      { tokens: [`Olá <script>window.__ran = true</script> <img src="${tracker}" onerror="window.__ran = true">\n\n`] },
      { tokens: ['[clique](javascript:window.__ran=true) e [site](https://example.com/a) e [rel](../segredo)\n\n'] },
      { tokens: [`![logo](${tracker}?md)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n`] },
      { done: 'completed' },
    ]);
    const { page, close } = await openWorkspace();
    try {
      const question = page.getByRole('textbox', { name: 'Pergunta jurídica' });
      await question.fill('Teste');
      await question.press('Enter');
      await page.getByRole('cell', { name: '2' }).waitFor();
      await page.getByText('<script>window.__ran = true</script>', { exact: false }).first().waitFor();
      expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
      expect(await page.locator('main img, [role="main"] img').count()).toBe(0);
      expect(await page.getByRole('link', { name: 'site' }).getAttribute('href')).toBe('https://example.com/a');
      expect(await page.getByRole('link', { name: 'clique' }).count()).toBe(0);
      expect(await page.getByRole('link', { name: 'rel' }).count()).toBe(0);
      expect(await page.getByText('logo').count()).toBeGreaterThan(0);
      const fetched = ((await rig.standIn.requests()) as SeenRequest[]).filter((r) => r.path.startsWith('/tracker'));
      expect(fetched).toEqual([]);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('a long streamed paragraph keeps each word on the line where the finished answer has it, also after the window narrows', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    const tokens = longParagraphTokens();
    await rig.standIn.chatScript([{ tokens, intervalMs: 2 }, { hold: 'end' }, { done: 'completed' }]);
    const { page, close } = await openWorkspace();
    try {
      const question = page.getByRole('textbox', { name: 'Pergunta jurídica' });
      await question.fill('Resuma em um parágrafo');
      await question.press('Enter');
      const lastText = () => page.evaluate(() => [...document.querySelectorAll('main article p')].at(-1)?.textContent ?? '');
      await expect.poll(lastText).toBe(tokens.join('').replace(/\*/g, '').trim());
      // Streaming: the finished lines were moved into blocks of their own, found at this width.
      expect(await page.evaluate(lastAnswerLineBlocks)).toBeGreaterThan(2);
      const wide = await page.evaluate(lastAnswerLines);
      await page.setViewportSize({ width: 1000, height: 800 });
      // The lines found at the old width are dropped (and found again at the new one) within a few frames.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 200)))));
      const narrow = await page.evaluate(lastAnswerLines);
      expect(narrow.length).toBeGreaterThan(wide.length);
      const shownWhileStreaming = await lastText();
      await rig.standIn.chatRelease('end');
      await page.locator('[data-cursor]').waitFor({ state: 'detached' });
      const finished = await page.evaluate(lastAnswerLines);
      expect(narrow).toEqual(finished);
      expect(shownWhileStreaming).toBe(await lastText());
    } finally {
      await close();
    }
  }, TIMEOUT);

  // The most two screenshots differ by in any channel, and in how many pixels by more than 2.
  function pixelDifference(pngs: [string, string]): Promise<{ max: number; over2: number }> {
    const pixels = (png: string) =>
      new Promise<Uint8ClampedArray>((resolve, reject) => {
        const image = new Image();
        image.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = image.width;
          canvas.height = image.height;
          const context = canvas.getContext('2d')!;
          context.drawImage(image, 0, 0);
          resolve(context.getImageData(0, 0, image.width, image.height).data);
        };
        image.onerror = reject;
        image.src = `data:image/png;base64,${png}`;
      });
    return Promise.all(pngs.map(pixels)).then(([a, b]) => {
      let max = 0;
      let over2 = 0;
      for (let i = 0; i < a!.length; i++) {
        const d = Math.abs(a![i]! - b![i]!);
        max = Math.max(max, d);
        if (d > 2 && i % 4 !== 3) over2 += 1;
      }
      return { max, over2 };
    });
  }

  it.each([1, 2])('the painted shadows of an answer card and of the composer look as the theme\'s blurred ones, at scale %i', async (scale) => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    await rig.standIn.chatScript([{ tokens: ['O prazo é de quinze dias úteis.'] }, { done: 'completed' }]);
    const { page, close } = await openWorkspace(scale);
    try {
      const question = page.getByRole('textbox', { name: 'Pergunta jurídica' });
      await question.fill('Qual o prazo?');
      await question.press('Enter');
      await page.getByText('O prazo é de quinze dias úteis.').waitFor();
      await page.locator('[data-cursor]').waitFor({ state: 'detached' });
      // Where the page's shadow differs from the token's blur, beside how much no shadow would.
      const compare = async (selector: string, token: string, margin: number) => {
        const box = (await page.locator(selector).last().boundingBox())!;
        const clip = { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin };
        const shot = async (css: string) => {
          await page.evaluate((text) => {
            document.getElementById('probe-shadow')?.remove();
            document.head.append(Object.assign(document.createElement('style'), { id: 'probe-shadow', textContent: text }));
          }, css);
          return (await page.screenshot({ clip, animations: 'disabled' })).toString('base64');
        };
        const painted = await shot('');
        const blurred = await shot(`${selector}::after { border-image: none !important; box-shadow: var(${token}) !important; }`);
        const none = await shot(`${selector}::after { border-image: none !important; box-shadow: none !important; }`);
        await shot('');
        return {
          painting: await page.evaluate(pixelDifference, [painted, blurred] as [string, string]),
          missing: await page.evaluate(pixelDifference, [none, blurred] as [string, string]),
        };
      };
      const composer = 'main div:has(> textarea)';
      await question.fill('uma\nconsulta\nde quatro\nlinhas');
      const cases = [
        await compare('main article', '--shadow-card', 24),
        await compare(composer, '--shadow-composer', 16),
        // Painted again for its new height.
        await (async () => {
          await question.fill('uma');
          return compare(composer, '--shadow-composer', 16);
        })(),
      ];
      for (const { painting, missing } of cases) {
        // The two blurs round apart by a level or two, a box's edge may fall between two pixels,
        // and the image lies over the box's border where the blur lay under it: a row of pixels
        // at most. No shadow at all is off by far more, all around the box.
        expect(missing.max).toBeGreaterThan(12);
        expect(painting.over2).toBeLessThan(missing.over2 / 20);
      }
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('a 401 shows the expired card and closes the chat connection', async () => {
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
    const documentsPath = '/cases/00000000-0000-4000-8000-000000000003/documents';
    const documentReads = async () =>
      ((await rig.standIn.requests()) as SeenRequest[]).filter((r) => r.method === 'GET' && r.path === documentsPath).length;
    const readsBefore = await documentReads();
    const { page, close } = await openWorkspace();
    try {
      await workspaceShown(page);
      await expect.poll(async () => (await rig.standIn.chatSockets()).count).toBe(1);
      // The documents the page reads once the case is open must be read before the fault, or
      // that read meets the 401 and the expired card comes before the click.
      await expect.poll(documentReads).toBeGreaterThan(readsBefore);
      await rig.standIn.fault({ method: 'GET', path: documentsPath, status: 401, code: 'unauthenticated', message: 'expired' });
      await page.getByRole('button', { name: 'Documentos' }).click();
      await page.getByRole('heading', { name: 'Sessão expirada' }).waitFor();
      await expect.poll(async () => (await rig.standIn.chatSockets()).count).toBe(0);
    } finally {
      await close();
    }
  }, TIMEOUT);
});
