// The office's knowledge, its memory and a signature request in the real workspace, signed in
// with the development identity against the stand-in service: a question to the graph, a finding
// refused and one approved, then published; the office memory with a failed document reindexed
// and followed until indexed; a generated PDF from the office documents with the signer's field
// dragged onto the drawn page and the sender's put with the keyboard, the request sent and
// followed until the signing provider completes it.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe } from 'node:test';

import { closeOnStandIn, COMPLETED_PROFILE, freshPage, openOnStandIn, pageActions, testWithShot } from './lib/workspace.mjs';
import { eventually } from './lib/app.mjs';
import { present } from './lib/page-query.mjs';
import { KEYS } from './lib/webdriver.mjs';

const PROFILE = { ...COMPLETED_PROFILE, contactEmail: 'ana.souza@example.com' };
const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('office knowledge, memory and signatures in the application', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;

  before(async () => ({ app, session, standIn } = await openOnStandIn()));
  after(() => closeOnStandIn(app, standIn));

  beforeEach(() => freshPage(session, standIn, { profile: PROFILE, name: 'Assinaturas' }));

  const road = testWithShot(() => session);
  const { click, type, pageText: mainText, shows } = pageActions(() => session, { textOf: 'body' });
  const centre = (selector) =>
    session.execute(
      `const box = document.querySelector(arguments[0])?.getBoundingClientRect();
       return box ? { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) } : null;`,
      selector,
    );

  road('knowledge: a question, a refusal and an approval from the review queue, and publication', async () => {
    const finding = (id, statement) => ({
      id, statement, status: 'pending_validation', verificationStatus: 'source_derived', confidence: 0.875, ontologyVersion: 'v1', graphId: `g-${id}`, caseId: null,
    });
    await standIn.patchState({ findings: [finding('f-a', 'O contrato foi assinado em 2020.'), finding('f-b', 'A ré foi citada por edital.')] });
    await click('nav button', 'Conhecimento');
    await type('input[aria-label="Pergunta"]', 'qual o prazo do recurso?' + KEYS.Enter);
    await shows('Resposta para: qual o prazo do recurso?');

    await click('main nav button', 'Revisar (2)');
    await click('main section[aria-label="Fila de revisão"] button', 'O contrato foi assinado em 2020.derivado da fonte · confiança 88% · ontologia v1');
    await shows('“Trecho.”');
    await type('textarea[aria-label="Motivo da recusa"]', 'a data está errada');
    await click('main button', 'Recusar');
    await present(session, 'main nav button', 'Revisar (1)');
    await click('main section[aria-label="Fila de revisão"] button', 'A ré foi citada por edital.derivado da fonte · confiança 88% · ontologia v1');
    await click('main button', 'Aprovar');
    await present(session, 'main nav button', 'Revisar (0)');
    await shows('Nada aguardando revisão');

    await click('main nav button', 'Biblioteca');
    await click('main button', 'Publicar aprovados');
    await eventually(async () => /Publicação pub-\w+ \(1 itens\) — acompanhe o estado na fila do worker\./.test(await mainText()), { what: 'the publication message' });
    await shows('A ré foi citada por edital.publicado · derivado da fonte');
    const decisions = (await standIn.requests()).filter((request) => /^\/knowledge\/findings\/[^/]+\/(approve|reject)$/.test(request.path));
    assert.deepEqual(decisions.map((request) => [request.path, request.body]), [
      ['/knowledge/findings/f-a/reject', { reason: 'a data está errada' }],
      ['/knowledge/findings/f-b/approve', {}],
    ]);
  });

  road('office memory: saved memories, and a failed document reindexed and followed until indexed', async () => {
    await standIn.patchState({ memories: [{ id: 'm1', content: 'O juiz aceita acordos.', kind: 'decision', metadata: { origin: 'datajud' }, createdAt: '2024-03-02T12:00:00.000Z' }] });
    const failed = await standIn.addOfficeDocument({ filename: 'digitalizacao.png', contentBase64: 'aGVsbG8=', indexStatus: 'index_failed', failureCode: 'no_text_found' });
    await click('nav button', 'Memória do escritório');
    await shows('Memórias salvas (1)');
    await shows('Decisão origem DataJud · salvo em 02/03/2024');
    await shows('Falhou: nenhum texto foi encontrado no arquivo');
    await click('main button', 'Reindexar');
    await shows('Indexando…');
    await standIn.finishOfficeIndexing(failed.id, { outcome: 'indexed' });
    // The view reads again by itself while a document is being indexed.
    await eventually(async () => /Indexado em \d\d\/\d\d\/\d{4}/.test(await mainText()), { what: 'the document indexed', timeoutMs: 10_000 });
  });

  road('a request with fields placed by drag and by keyboard on a generated PDF, followed to completion', async () => {
    const document = await standIn.addOfficeDocument({ filename: 'contrato.pdf', fixture: 'one-page' });
    await click('nav button', 'Assinaturas');
    await shows('Nenhum pedido de assinatura ainda');
    await click('main button', 'Pedir assinatura');
    await present(session, 'select[aria-label="Documento do escritório"] option', 'contrato.pdf');
    await session.execute(
      `const select = document.querySelector('select[aria-label="Documento do escritório"]');
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      document.id,
    );
    await type('input[aria-label="Nome do signatário 1"]', 'Maria Souza');
    await type('input[aria-label="E-mail do signatário 1"]', 'maria@example.com');
    await click('main button', 'Posicionar campos no documento');

    // The page drawn by the renderer in its own worker (a fallback on the page's thread would
    // leave its handler on the page's global).
    const image = 'img[alt="Página 1 do documento"]';
    await present(session, image, null, { timeoutMs: 30_000, what: 'the drawn page' });
    await shows('1 de 1 página desenhada');
    assert.equal(await session.execute('return typeof globalThis.pdfjsWorker'), 'undefined');
    assert.equal(await session.execute('return document.querySelector(arguments[0]).naturalWidth', image), 720);

    const from = await centre('button[aria-label="Arrastar Assinatura de Maria Souza para o documento"]');
    const to = await centre(image);
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, x: from.x, y: from.y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', duration: 100, x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), origin: 'viewport' },
          { type: 'pointerMove', duration: 100, x: to.x, y: to.y, origin: 'viewport' },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    const field = '[aria-label="Campo Assinatura de Maria Souza na página 1"]';
    await present(session, field, null, { what: 'the dropped signature field' });
    const [left, top] = await session.execute('const s = document.querySelector(arguments[0]).style; return [parseFloat(s.left), parseFloat(s.top)]', field);
    // Centred on the pointer, give or take the rounding of the pointer to whole pixels.
    assert.ok(Math.abs(left - 35) < 0.5 && Math.abs(top - 47.5) < 0.5, `field at ${left}, ${top}`);

    await session.sendKeysToElement(await present(session, 'button[aria-label="Arrastar Data de Ana Souza para o documento"]'), KEYS.Enter);
    await present(session, '[aria-label="Campo Data de Ana Souza na página 1"]');
    await click('button', 'Guardar posicionamento');
    await shows('Ajustar campos posicionados');

    await click('main button', 'Enviar para assinatura');
    await shows('Pedido enviado — 2 destinatários receberam o e-mail com o link.');
    const sent = (await standIn.requests()).filter((request) => request.path === `/documents/${document.id}/signature-request`);
    assert.equal(sent.length, 1);
    const { recipients } = sent[0].body;
    assert.deepEqual(recipients.map((recipient) => [recipient.name, recipient.email, recipient.fields.map((item) => item.type)]), [
      ['Maria Souza', 'maria@example.com', ['SIGNATURE']],
      ['Ana Souza', 'ana.souza@example.com', ['DATE']],
    ]);
    assert.deepEqual(recipients[1].fields[0], { type: 'DATE', page: 1, positionX: 40, positionY: 40, width: 20, height: 3 });

    await shows('Aguardando assinatura — 0 de 2 já assinaram');
    const [request] = (await (await fetch(`${standIn.url}/signature-requests`, { headers: { 'X-Dev-User-Id': 'e2e' } })).json()).requests;
    await standIn.signatureHook(request.id, 'sign', { email: 'maria@example.com' });
    await shows('Aguardando assinatura — 1 de 2 já assinaram', 10_000);
    await standIn.signatureHook(request.id, 'sign', { email: 'ana.souza@example.com' });
    await eventually(async () => /Assinado em \d\d\/\d\d\/\d{4}/.test(await mainText()), { what: 'the request signed', timeoutMs: 10_000 });
  });
});
