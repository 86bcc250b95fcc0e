// @vitest-environment node
// The field editor in the built workspace page in Chromium against the stand-in: the PDF renderer
// and its worker load only when the editor opens, pages are drawn from generated documents, and
// fields placed by dragging and by keyboard travel with the request.
import { existsSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CHROMIUM, isolatedContext, PAGE_TEST_TIMEOUT, type PageRig, startPageRig } from '../../../shared/page-test-kit';

const TIMEOUT = PAGE_TEST_TIMEOUT;
const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: 'ana.souza@example.com', avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

describe.skipIf(!existsSync(CHROMIUM))('signature field editor in Chromium', () => {
  let rig: PageRig<'dev'>;

  beforeAll(async () => {
    rig = await startPageRig('signature-editor-page', { dev: { DEV_AUTH: 'true' } });
  }, TIMEOUT);
  afterAll(() => rig?.stop());
  beforeEach(async () => {
    await rig.standIn.reset();
    await rig.standIn.patchState({ profile: COMPLETED_PROFILE });
  });

  // The signatures view with the form open on the office document of the fixture given.
  async function openForm(fixture: 'one-page' | 'thirty-pages' | 'rotated' | 'corrupt', filename = `${fixture}.pdf`) {
    const document = await rig.standIn.addOfficeDocument({ filename, fixture });
    const context = await isolatedContext(rig.browser, { 'norvalesk.api_base_url_override': rig.standIn.url }, { width: 1400, height: 1000 });
    const page = await context.newPage();
    const scripts: string[] = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'script' || request.url().endsWith('.mjs')) scripts.push(new URL(request.url()).pathname);
    });
    await page.goto(`${rig.sites.dev.url}/index.html`);
    await page.getByRole('button', { name: 'Assinaturas' }).click();
    await page.getByRole('button', { name: /Pedir assinatura/ }).click();
    const form = page.getByRole('region', { name: 'Novo pedido de assinatura' });
    await form.getByRole('option', { name: filename }).waitFor({ state: 'attached' });
    await form.getByRole('combobox', { name: 'Documento do escritório' }).selectOption(document.id);
    return { page, form, scripts, close: () => context.close() };
  }

  async function openEditor(page: Page, form: ReturnType<Page['getByRole']>) {
    await form.getByRole('button', { name: 'Posicionar campos no documento' }).click();
    const dialog = page.getByRole('dialog', { name: 'Posicionar campos no documento' });
    await dialog.waitFor();
    return dialog;
  }

  const renderer = (scripts: string[]) => scripts.filter((path) => /pdf/i.test(path));

  it('loads the renderer on first use, draws the pages, and sends fields placed by drag and keyboard', async () => {
    const { page, form, scripts, close } = await openForm('one-page', 'contrato.pdf');
    try {
      expect(renderer(scripts)).toEqual([]);
      await form.getByRole('textbox', { name: 'Nome do signatário 1' }).fill('Maria Souza');
      await form.getByRole('textbox', { name: 'E-mail do signatário 1' }).fill('maria@example.com');
      const dialog = await openEditor(page, form);
      const image = dialog.getByRole('img', { name: 'Página 1 do documento' });
      await image.waitFor();
      expect(await dialog.getByText('1 de 1 página desenhada').count()).toBe(1);
      // Its own chunk and the worker, both from the page's own assets.
      expect(renderer(scripts).length).toBeGreaterThanOrEqual(2);
      expect(renderer(scripts).some((path) => /worker/.test(path))).toBe(true);
      // A real worker, not the renderer's fallback on the page's own thread.
      expect(page.workers().some((worker) => /pdf\.worker/.test(worker.url()))).toBe(true);
      const size = await image.evaluate((element: HTMLImageElement) => [element.naturalWidth, element.naturalHeight]);
      expect(size).toEqual([720, Math.round((842 * 720) / 595)]);

      // Drag Maria's signature to the page's centre.
      const box = (await image.boundingBox())!;
      const entry = dialog.getByRole('button', { name: 'Arrastar Assinatura de Maria Souza para o documento' });
      const from = (await entry.boundingBox())!;
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
      await page.mouse.up();
      const field = dialog.getByRole('group', { name: 'Campo Assinatura de Maria Souza na página 1' });
      expect(await field.evaluate((element: HTMLElement) => [element.style.left, element.style.top])).toEqual(['35%', '47.5%']);

      // Grow it past the right edge: it stops there.
      const handle = dialog.getByRole('button', { name: 'Redimensionar campo Assinatura de Maria Souza da página 1' });
      const corner = (await handle.boundingBox())!;
      await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width + 200, corner.y + corner.height / 2, { steps: 4 });
      await page.mouse.up();
      expect(await field.evaluate((element: HTMLElement) => element.style.width)).toBe('65%');
      // The height follows the pointer's row, rounded to two decimals, and stays at least 1.
      const height = Number.parseFloat(await field.evaluate((element: HTMLElement) => element.style.height));
      expect(height).toBeGreaterThanOrEqual(1);
      expect(Number(height.toFixed(2))).toBe(height);

      // The sender's date with the keyboard.
      await dialog.getByRole('button', { name: 'Arrastar Data de Ana Souza para o documento' }).press('Enter');
      await dialog.getByRole('button', { name: 'Guardar posicionamento' }).click();
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      // One under Maria's row, one under the sender's.
      expect(await form.getByText('1 campo posicionado no editor').count()).toBe(2);
      expect(await form.getByRole('checkbox', { name: 'O remetente também assina' }).isChecked()).toBe(true);

      await form.getByRole('button', { name: 'Enviar para assinatura' }).click();
      await page.getByText('Pedido enviado — 2 destinatários receberam o e-mail com o link.').waitFor();
      const sent = ((await rig.standIn.requests()) as Array<{ path: string; body: any }>).filter((request) => request.path.endsWith('/signature-request'));
      expect(sent.map((request) => request.body)).toEqual([
        {
          signing_order: 'parallel',
          recipients: [
            { name: 'Maria Souza', email: 'maria@example.com', fields: [{ type: 'SIGNATURE', page: 1, positionX: 35, positionY: 47.5, width: 65, height }] },
            { name: 'Ana Souza', email: 'ana.souza@example.com', fields: [{ type: 'DATE', page: 1, positionX: 40, positionY: 40, width: 20, height: 3 }] },
          ],
        },
      ]);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('draws 24 of 30 pages, turned and tall pages at their shape, and downloads each document once', async () => {
    const { page, form, close } = await openForm('thirty-pages');
    try {
      let dialog = await openEditor(page, form);
      await dialog.getByText('24 de 30 páginas desenhadas').waitFor();
      expect(await dialog.getByRole('img').count()).toBe(24);
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
      dialog = await openEditor(page, form);
      await dialog.getByText('24 de 30 páginas desenhadas').waitFor();
      await dialog.getByRole('button', { name: 'Cancelar' }).click();
      const reads = ((await rig.standIn.requests()) as Array<{ path: string }>).filter((request) => request.path.endsWith('/content'));
      expect(reads).toHaveLength(1);

      for (const [fixture, pageNumber, height] of [['rotated', 2, Math.round((595 * 720) / 842)], ['tall', 1, 7200]] as const) {
        const document = await rig.standIn.addOfficeDocument({ filename: `${fixture}.pdf`, fixture });
        await page.getByRole('button', { name: 'Cancelar' }).click();
        await page.getByRole('button', { name: /Pedir assinatura/ }).click();
        await form.getByRole('option', { name: `${fixture}.pdf` }).waitFor({ state: 'attached' });
        await form.getByRole('combobox', { name: 'Documento do escritório' }).selectOption(document.id);
        dialog = await openEditor(page, form);
        const image = dialog.getByRole('img', { name: `Página ${pageNumber} do documento` });
        await image.waitFor();
        await expect.poll(() => image.evaluate((element: HTMLImageElement) => [element.naturalWidth, element.naturalHeight])).toEqual([720, height]);
        await dialog.getByRole('button', { name: 'Cancelar' }).click();
      }
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('a field moved onto the next page goes with it, and a move outside every page keeps it at the edge', async () => {
    const { page, form, close } = await openForm('rotated');
    try {
      await form.getByRole('textbox', { name: 'Nome do signatário 1' }).fill('Maria');
      const dialog = await openEditor(page, form);
      const second = dialog.getByRole('img', { name: 'Página 2 do documento' });
      await second.waitFor();
      await dialog.getByRole('button', { name: 'Arrastar Assinatura de Maria para o documento' }).press('Enter');
      const onFirst = dialog.getByRole('group', { name: 'Campo Assinatura de Maria na página 1' });
      const grab = (await onFirst.boundingBox())!;
      await page.mouse.move(grab.x + 4, grab.y + 4);
      await page.mouse.down();
      // Scrolled down with the button held, as a lawyer carries a field to a later page.
      await page.mouse.wheel(0, 1200);
      await expect.poll(async () => ((await second.boundingBox())?.y ?? 9999) < 600).toBe(true);
      const target = (await second.boundingBox())!;
      await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 6 });
      const onSecond = dialog.getByRole('group', { name: 'Campo Assinatura de Maria na página 2' });
      await onSecond.waitFor();
      // Out past the page's left edge and the dialog: still on page 2, against its left edge.
      await page.mouse.move(2, target.y + target.height / 2, { steps: 4 });
      await page.mouse.up();
      expect(await onSecond.evaluate((element: HTMLElement) => element.style.left)).toBe('0%');
      expect(await dialog.getByRole('group', { name: /^Campo Assinatura de Maria/ }).count()).toBe(1);
    } finally {
      await close();
    }
  }, TIMEOUT);

  it('a corrupt document leaves the default placement and the request can still be sent', async () => {
    const { page, form, close } = await openForm('corrupt');
    try {
      await form.getByRole('textbox', { name: 'Nome do signatário 1' }).fill('Maria');
      await form.getByRole('textbox', { name: 'E-mail do signatário 1' }).fill('maria@example.com');
      const dialog = await openEditor(page, form);
      await dialog.getByRole('alert').waitFor();
      expect(await dialog.getByText('os campos seguem o padrão do envio').count()).toBe(1);
      await dialog.getByRole('button', { name: 'Guardar posicionamento' }).click();
      await form.getByRole('button', { name: 'Enviar para assinatura' }).click();
      await page.getByText('Pedido enviado — o destinatário recebeu o e-mail com o link.').waitFor();
    } finally {
      await close();
    }
  }, TIMEOUT);
});
