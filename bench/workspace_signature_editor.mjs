// The signature-field editor on a generated 24-page PDF: the built workspace page in Chromium,
// signed in with the development identity against the stand-in. Measures, per opening, the time
// from the press on "Posicionar campos no documento" to every page drawn (target ≤ 5 s, with
// exactly 24 page renders), then the cost of one pointer move while a placed field is dragged:
// from the move's dispatch to the field's new position in the document (target ≤ 4 ms), and
// whether any page image was touched meanwhile (it must not be).
//
//   node bench/workspace_signature_editor.mjs [--runs 5] [--moves 200]
import { parseArgs } from 'node:util';

import { median, percentile } from './lib/measure.mjs';
import { lawyerProfile, withWorkspacePage } from './lib/workspace-page.mjs';

const { values: options } = parseArgs({ options: { runs: { type: 'string', default: '5' }, moves: { type: 'string', default: '200' } } });
const runs = Number(options.runs);
const moves = Number(options.moves);
const READY_TARGET_MS = 5000;
const MOVE_TARGET_MS = 4;
const PAGES = 24;

const PROFILE = lawyerProfile({ contactEmail: 'ana@example.com' });

// Counts the canvases the renderer draws on: one per page render.
function instrument() {
  window.__canvases = 0;
  const create = document.createElement.bind(document);
  document.createElement = (name, ...rest) => {
    if (String(name).toLowerCase() === 'canvas') window.__canvases += 1;
    return create(name, ...rest);
  };
}

// In the page: drags the field by `count` pointer moves and times each one to its commit.
async function dragCosts(count) {
  const field = document.querySelector('[aria-label^="Campo Assinatura"]');
  const box = field.getBoundingClientRect();
  const images = [...document.querySelectorAll('img[alt^="Página "]')];
  let imageChanges = 0;
  const watcher = new MutationObserver((records) => (imageChanges += records.length));
  for (const image of images) watcher.observe(image, { attributes: true });
  const start = { x: box.left + 5, y: box.top + 5 };
  field.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: start.x, clientY: start.y }));
  const costs = [];
  for (let index = 1; index <= count; index += 1) {
    const before = field.style.left + field.style.top;
    const moved = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (field.style.left + field.style.top === before) return;
        observer.disconnect();
        resolve(performance.now());
      });
      observer.observe(field, { attributes: true, attributeFilter: ['style'] });
    });
    const t0 = performance.now();
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: start.x + (index % 40) * 3, clientY: start.y + (index % 2) * 2 }));
    costs.push((await moved) - t0);
  }
  window.dispatchEvent(new PointerEvent('pointerup', { clientX: start.x, clientY: start.y }));
  watcher.disconnect();
  return { costs, imageChanges };
}

await withWorkspacePage('signature-editor', async ({ standIn, openPage }) => {
  await standIn.patchState({ profile: PROFILE });
  const document = await standIn.addOfficeDocument({ filename: 'contrato-24.pdf', fixture: 'twenty-four-pages' });
  const page = await openPage(instrument);
  await page.getByRole('button', { name: 'Assinaturas', exact: true }).click();
  await page.getByRole('button', { name: /Pedir assinatura/ }).click();
  const form = page.getByRole('region', { name: 'Novo pedido de assinatura' });
  await form.getByRole('option', { name: 'contrato-24.pdf' }).waitFor({ state: 'attached', timeout: 60_000 });
  await form.getByRole('combobox', { name: 'Documento do escritório' }).selectOption(document.id);
  await form.getByRole('textbox', { name: 'Nome do signatário 1' }).fill('Maria');

  const ready = [];
  const renders = [];
  let drag = null;
  for (let index = 0; index < runs; index += 1) {
    const before = await page.evaluate(() => window.__canvases);
    const t0 = Date.now();
    await form.getByRole('button', { name: /campos/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Posicionar campos no documento' });
    await dialog.getByText(`${PAGES} de ${PAGES} páginas desenhadas`).waitFor({ timeout: 60_000 });
    ready.push(Date.now() - t0);
    renders.push((await page.evaluate(() => window.__canvases)) - before);
    if (index === runs - 1) {
      await dialog.getByRole('button', { name: 'Arrastar Assinatura de Maria para o documento' }).press('Enter');
      drag = await page.evaluate(dragCosts, moves);
    }
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
  }
  console.log(`signature editor, ${PAGES}-page PDF, ${runs} openings (the first loads the renderer)`);
  console.log(`  press → ${PAGES} pages drawn: median ${median(ready)} ms, max ${Math.max(...ready)} ms; renders per opening ${[...new Set(renders)].join(', ')}`);
  console.log(`  target ≤ ${READY_TARGET_MS} ms with exactly ${PAGES} renders: ${Math.max(...ready) <= READY_TARGET_MS && renders.every((count) => count === PAGES) ? 'met' : 'MISSED'}`);
  const p95 = percentile(drag.costs, 0.95);
  console.log(`  pointer move while dragging (${moves} moves): median ${median(drag.costs).toFixed(2)} ms, p95 ${p95.toFixed(2)} ms, max ${Math.max(...drag.costs).toFixed(2)} ms; page images touched ${drag.imageChanges} times`);
  console.log(`  target ≤ ${MOVE_TARGET_MS} ms with no page image touched: ${p95 <= MOVE_TARGET_MS && drag.imageChanges === 0 ? 'met' : 'MISSED'}`);
});
