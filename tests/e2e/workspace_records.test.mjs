// The office's records in the real workspace, signed in with the development identity against the
// stand-in service: cases imported by the OAB registration (through the source's waiting countdown)
// and by CNJ number, archived and restored and opened; the clients they name; a process looked up;
// and the deadline groups with an analysis run moved on step by step and a correction.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe } from 'node:test';

import { closeOnStandIn, COMPLETED_PROFILE, freshPage, openOnStandIn, pageActions, testWithShot } from './lib/workspace.mjs';
import { eventually } from './lib/app.mjs';
import { find, present, texts } from './lib/page-query.mjs';

const PROFILE = { ...COMPLETED_PROFILE, oabNumber: '123456', oabState: 'SP' };
const KNOWN_CNJ = '00008323520184013202';
// Two numbers with valid check digits that the source knows only in this test.
const NEW_CNJ = '10000012220248260100';
const ADDED_CNJ = '10000020720248260100';
const formatted = (digits) => `${digits.slice(0, 7)}-${digits.slice(7, 9)}.${digits.slice(9, 13)}.${digits.slice(13, 14)}.${digits.slice(14, 16)}.${digits.slice(16)}`;

function sourceProcess(cnj, title, party) {
  return {
    cnj, title, court: 'TJSP', courtUnit: '2ª Vara Cível', state: 'SP', lastMovementDate: '2024-05-02', movementCount: 3,
    activePoleTitle: party, passivePoleTitle: 'Banco Alfa',
    parties: [{ name: party, document: null, personType: 'FISICA', roles: [{ label: 'Autor', pole: 'ATIVO' }], lawyers: ['Ana Souza'] }],
    movements: [{ date: '2024-05-02', type: 'Despacho', content: 'Cite-se.', sourceName: 'DJe' }],
  };
}

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('office records in the application', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;

  before(async () => ({ app, session, standIn } = await openOnStandIn()));
  after(() => closeOnStandIn(app, standIn));

  // Fresh service data for a lawyer with an OAB registration, and a fresh page.
  beforeEach(() => freshPage(session, standIn, { profile: PROFILE, name: 'Meus casos' }));

  const road = testWithShot(() => session);

  const { click, type, shows } = pageActions(() => session);
  const button = (pattern) =>
    session.execute(
      `const button = [...document.querySelectorAll('main button')].find((b) => new RegExp(arguments[0]).test(b.textContent.trim()));
       return button ? { text: button.textContent.trim(), disabled: button.disabled } : null;`,
      pattern,
    );
  const caseTitles = () => texts(session, 'main section[aria-label="Casos"] > ul > li span.font-semibold');

  road('cases: import by OAB through the waiting countdown, add by CNJ, archive, restore and open', async () => {
    await standIn.caseSource({ processes: [sourceProcess(NEW_CNJ, 'Silva x Banco Alfa', 'João Silva'), sourceProcess(ADDED_CNJ, 'Costa x Banco Alfa', 'Rita Costa')], oab: { cnjs: [NEW_CNJ, KNOWN_CNJ] } });
    await standIn.fault({ path: '/cases/import-from-oab', status: 429, body: {}, times: 1 });
    await click('nav button', 'Meus casos');
    await shows('A fonte é consultada pela sua inscrição na OAB: 123456/SP');
    await eventually(async () => (await caseTitles()).length === 2, { what: 'the two seeded cases' });

    await click('main button', 'Atualizar Processos');
    const waiting = await eventually(() => button('^Aguarde \\d+ s$'), { what: 'the countdown on the button' });
    assert.equal(waiting.disabled, true);
    await shows('A fonte limitou as consultas agora. Aguarde');
    await eventually(async () => Number(/Aguarde (\d+) s/.exec((await button('^Aguarde'))?.text ?? '')?.[1]) <= 28, { what: 'the countdown going down' });
    // The button comes back by itself once the 30 s have passed.
    await click('main button', 'Atualizar Processos', 40_000);
    await shows('Atualização concluída — 1 novo caso, 1 já estava no Norvalesk.');
    await eventually(async () => (await caseTitles()).includes('Silva x Banco Alfa'), { what: 'the imported case in the list' });

    await type('main input[aria-label="Número do processo (CNJ) para adicionar um caso"]', formatted(ADDED_CNJ));
    await click('main button', 'Adicionar caso');
    await shows(`Caso adicionado — o processo entrou com as partes e as movimentações que a fonte trouxe. ${formatted(ADDED_CNJ)}`);
    await eventually(async () => (await caseTitles()).length === 4, { what: 'four cases' });
    const added = (await standIn.requests()).filter((r) => r.path === '/cases/import-by-cnj').map((r) => r.body);
    assert.deepEqual(added, [{ cnj: ADDED_CNJ }]);

    await click('main button', 'Arquivar caso Costa x Banco Alfa');
    await eventually(async () => (await texts(session, 'main [role="tab"]')).includes('Arquivados1'), { what: 'one archived case' });
    await click('main [role="tab"]', 'Arquivados1');
    await eventually(async () => JSON.stringify(await caseTitles()) === '["Costa x Banco Alfa"]', { what: 'the archived case alone' });
    await click('main button', 'Restaurar caso Costa x Banco Alfa');
    await eventually(async () => (await texts(session, 'main [role="tab"]')).includes('Arquivados0'), { what: 'no archived case' });
    await click('main [role="tab"]', 'Todos4');

    await type('main input[aria-label="Buscar casos por nome ou número do processo"]', 'silva');
    await eventually(async () => JSON.stringify(await caseTitles()) === '["Silva x Banco Alfa"]', { what: 'the search narrowing the list' });
    await shows('1 de 4 casos no Norvalesk');
    await session.clickElement(await present(session, 'main section[aria-label="Casos"] > ul > li button[aria-expanded]'));
    await shows('João Silva · Pessoa física · Autor (Polo ativo) — representado por Ana Souza');
    await shows('02/05/2024 · Despacho · DJe');
  });

  road('clients and a process lookup', async () => {
    await click('nav button', 'Clientes');
    await shows('2 partes em 1 processo importado — os nomes são os títulos que o tribunal sumarizou.');
    await shows(`Polo ativo Caso piloto · ${formatted(KNOWN_CNJ)}`);

    await click('nav button', 'Processos');
    await type('main input[aria-label="Número CNJ do processo"]', '0000000-00.0000.0.00.0000');
    await click('main button', 'Consultar');
    await shows('Número CNJ inválido. Confira os 20 dígitos do processo.');
    assert.equal((await standIn.requests()).filter((r) => r.path === '/processes/lookup').length, 0);
    await session.execute('const input = document.querySelector(\'main input[aria-label="Número CNJ do processo"]\'); input.select();');
    await type('main input[aria-label="Número CNJ do processo"]', formatted(KNOWN_CNJ));
    await click('main button', 'Consultar');
    await present(session, 'main article[aria-label="Processo consultado"]');
    await shows('TRF1 — 1ª Vara Federal · AM');
    await shows('Autora (polo ativo)');
    await shows('Advogados: Ana Lima');
  });

  road('deadlines: the groups, an analysis followed to its end and a correction', async () => {
    await standIn.steppedDeadlineAnalysis();
    // The seeded deadline is dated from today: its due date and days left come from the stand-in. It
    // ends a few working days ahead, which near or in the recess is weeks ahead: no longer urgent.
    const [seeded] = (await (await fetch(`${standIn.url}/deadlines`, { headers: { 'X-Dev-User-Id': 'dev-user' } })).json()).deadlines;
    const urgent = seeded.daysRemaining <= 7;
    await click('nav button', 'Prazos');
    await shows(urgent ? 'Urgentes (1) — vencem em até 7 dias ou já venceram' : 'Não urgentes (1) — ainda têm folga depois disso');
    await shows(`faltam ${seeded.daysRemaining} dia(s) vencimento ${seeded.dueDate} · Caso piloto`);

    await click('main button', 'Analisar prazos');
    await shows('Analisando a base: 0/1 processos consultados — 0 prazos encontrados até agora.');
    assert.equal((await button('^Analisando…$'))?.disabled, true);
    await standIn.deadlineAnalysisStep({
      analyzed: 1,
      deadlines: [{ caseId: 'case-x', caseTitle: null, cnj: KNOWN_CNJ, description: 'Manifestar-se sobre o laudo.', movementDate: '2024-03-10', days: 30, businessDays: true, dueDate: '2024-05-10', daysRemaining: 40 }],
    });
    await shows('Analisando a base: 1/1 processos consultados — 1 prazos encontrados até agora.', 20_000);
    await standIn.deadlineAnalysisStep({ finish: true });
    await shows('Análise concluída: 1/1 processos lidos, 1 prazos novos.', 20_000);
    await shows(`Não urgentes (${urgent ? 1 : 2}) — ainda têm folga depois disso`);

    // The first "Editar" is the seeded deadline's, listed first in either group.
    await click('main button', 'Editar');
    const field = 'main form label input';
    await session.execute('document.querySelector(arguments[0]).select()', field);
    await type(field, '15 dias');
    assert.equal((await button('^Salvar correção$'))?.disabled, true);
    await session.execute('document.querySelector(arguments[0]).select()', field);
    await type(field, '20');
    await click('main button', 'Salvar correção');
    await eventually(async () => !(await find(session, field)), { what: 'the correction form closed' });
    const edits = (await standIn.requests()).filter((r) => r.path === '/deadlines/dl-1/edit').map((r) => r.body);
    assert.deepEqual(edits, [{ days: 20 }]);
  });
});
