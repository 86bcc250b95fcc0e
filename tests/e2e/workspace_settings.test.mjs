// The settings view in the real workspace, signed in with the development identity against the
// stand-in service: the connection override moving requests to a second service and back, the
// profile and office with their images, the agent and scheduled actions, a certificate with its
// court authentication and court records, and the e-mail, calendar and personal accounts
// connected through the (recording) system browser and disconnected.
import assert from 'node:assert/strict';
import { access, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, beforeEach, describe } from 'node:test';

import { spawnStandIn } from '../service/harness.mjs';
import { closeOnStandIn, COMPLETED_PROFILE, openOnStandIn, OVERRIDE_KEY, reloadWorkspacePage, testWithShot, useStandIn } from './lib/workspace.mjs';
import { eventually, installFakeOpener } from './lib/app.mjs';
import { click, ELEMENT, elementId, find, present } from './lib/page-query.mjs';

const KNOWN_CNJ = '00008323520184013202';
// 1×1 PNG.
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');
const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;
const runFolder = process.env.NORVALESK_TEST_RUN;

describe('settings in the application', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;
  let second;
  let opener;

  before(async () => {
    [second, opener] = await Promise.all([spawnStandIn(), installFakeOpener()]);
    ({ app, session, standIn } = await openOnStandIn({ env: opener.env }));
  });
  after(async () => {
    await closeOnStandIn(app, standIn);
    await second?.stop();
  });

  // Fresh service data, a fresh page on the first stand-in, and the settings view open.
  beforeEach(async () => {
    await Promise.all([standIn.reset(), second.reset()]);
    await standIn.patchState({ profile: COMPLETED_PROFILE });
    await useStandIn(session, standIn);
    await reloadWorkspacePage(session);
    await centredClick('nav button', 'Configurações');
    await present(session, 'main section[aria-label="Diagnóstico"]', null, { timeoutMs: 20_000 });
  });

  const road = testWithShot(() => session);

  // Centred first: the view scrolls under its own header, where an element at the edge is clipped.
  const centredClick = (selector, name) => click(session, selector, name, { centred: true });
  const panelText = (title) =>
    session.execute('return document.querySelector(`main section[aria-label="${arguments[0]}"]`)?.textContent.replace(/\\s+/g, " ") ?? ""', title);
  const shows = (title, text, timeoutMs = 15_000) =>
    eventually(async () => (await panelText(title)).includes(text), { what: `«${text}» in ${title}`, timeoutMs });
  const inPanel = (title, selector) => `main section[aria-label="${title}"] ${selector}`;
  // A field by its visible label (the span inside its label) or its accessible name.
  const field = async (title, label) =>
    elementId(await eventually(() => session.execute(
      `const [title, label] = arguments;
       const panel = document.querySelector('main section[aria-label="' + title + '"]');
       if (!panel) return null;
       const byName = panel.querySelector('[aria-label="' + label + '"]');
       if (byName && byName.matches('input, select, textarea')) return byName;
       const holder = [...panel.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent.trim() === label);
       return holder?.querySelector('input, select, textarea') ?? null;`,
      title, label,
    ), { what: `the field «${label}» of ${title}` }));
  const typeInto = async (title, label, text) => {
    const element = await field(title, label);
    await session.execute('arguments[0].select?.()', { [ELEMENT]: element });
    await session.sendKeysToElement(element, text);
  };
  const pick = async (title, label, value) => {
    const element = await field(title, label);
    await session.execute(
      'arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event("change", { bubbles: true }));',
      { [ELEMENT]: element }, value,
    );
  };
  const requests = async (method, pathOrPrefix, service = standIn) =>
    (await service.requests()).filter((r) => r.method === method && r.path.startsWith(pathOrPrefix));

  road('the override is tested, saved, moves the requests to the second service and is set back', async () => {
    await second.health({ delayMs: 100 });
    await typeInto('Conexão da API', 'Endereço da API', `${second.url}/`);
    await centredClick(inPanel('Conexão da API', 'button'), 'Testar');
    await eventually(async () => /A API respondeu em \d+ ms\./.test(await panelText('Conexão da API')), { what: 'the health answer' });
    assert.equal((await requests('GET', '/health', second)).length, 1);

    await typeInto('Conexão da API', 'Endereço da API', 'http://api.escritorio.example');
    await centredClick(inPanel('Conexão da API', 'button'), 'Salvar conexão');
    await shows('Conexão da API', 'Endereço inválido: use https:// (http só em localhost).');
    assert.equal(await session.execute('return localStorage.getItem(arguments[0])', OVERRIDE_KEY), standIn.url);

    await typeInto('Conexão da API', 'Endereço da API', second.url);
    await centredClick(inPanel('Conexão da API', 'button'), 'Salvar conexão');
    await shows('Conexão da API', 'Conexão atualizada. As próximas requisições usam este endereço.');
    await second.clearRequests();
    await centredClick(inPanel('Diagnóstico', 'button'), 'Atualizar');
    await eventually(async () => (await requests('GET', '/settings/agent', second)).length === 1, { what: 'the diagnostics asked of the second service' });

    await typeInto('Conexão da API', 'Endereço da API', standIn.url);
    await centredClick(inPanel('Conexão da API', 'button'), 'Salvar conexão');
    await shows('Conexão da API', 'Conexão atualizada.');
    await standIn.clearRequests();
    await centredClick(inPanel('Diagnóstico', 'button'), 'Atualizar');
    await eventually(async () => (await requests('GET', '/settings/agent')).length === 1, { what: 'the diagnostics back on the first service' });
  });

  road('profile and office are saved with a photo and a logo', async () => {
    await shows('Seu perfil', 'AS');
    await typeInto('Seu perfil', 'Nome profissional (como o app trata você)', 'Dra. Ana');
    await centredClick(inPanel('Seu perfil', 'button'), 'Salvar perfil');
    await shows('Seu perfil', 'Perfil salvo.');
    const [profileWrite] = await requests('PUT', '/profile');
    assert.deepEqual(profileWrite.body, { full_name: 'Ana Souza', professional_name: 'Dra. Ana', contact_email: '' });

    const photo = path.join(runFolder, 'foto.png');
    await writeFile(photo, PNG);
    await session.sendKeysToElement(await field('Seu perfil', 'Enviar foto'), photo);
    await shows('Seu perfil', 'Foto atualizada.');
    await present(session, inPanel('Seu perfil', 'img[alt="Sua foto"]'));

    await typeInto('Escritório', 'Nome do escritório', 'Lima & Souza');
    await typeInto('Escritório', 'CNPJ', '12.345.678/0001-95');
    await centredClick(inPanel('Escritório', 'button'), 'Salvar escritório');
    await shows('Escritório', 'Dados do escritório salvos.');
    assert.deepEqual((await requests('PUT', '/organizations/current')).map((r) => r.body), [{ name: 'Lima & Souza' }]);
    assert.equal((await requests('PUT', '/office-profile'))[0].body.cnpj, '12345678000195');
    await session.sendKeysToElement(await field('Escritório', 'Enviar logo'), photo);
    await shows('Escritório', 'Logo atualizado.');
    await present(session, inPanel('Escritório', 'img[alt="Logo do escritório"]'));
  });

  road('agent settings are saved and a scheduled action is created, paused and cancelled', async () => {
    await present(session, inPanel('Agente jurídico', 'select'));
    await pick('Agente jurídico', 'Modelo da resposta', 'modelo-rapido');
    await centredClick(inPanel('Agente jurídico', 'button'), 'Salvar');
    await shows('Agente jurídico', 'Salvo por dev-user e aplicado a partir da próxima pergunta.');
    assert.equal((await requests('PUT', '/settings'))[0].body.qa_model, 'modelo-rapido');

    await typeInto('Ações agendadas', 'Pergunta agendada', 'Há prazos hoje?');
    await typeInto('Ações agendadas', 'Horário (cron)', '0 9 * * 1-5');
    await centredClick(inPanel('Ações agendadas', 'button'), 'Agendar ação');
    await shows('Ações agendadas', '0 9 * * 1-5 (UTC) · próxima execução');
    await centredClick(inPanel('Ações agendadas', 'button'), 'Pausar');
    await shows('Ações agendadas', 'Pausada.');
    await centredClick(inPanel('Ações agendadas', 'button'), 'Cancelar ação agendada');
    await shows('Ações agendadas', 'Nenhuma ação agendada.');
  });

  road('a certificate is registered, authenticated, used for court records and removed', async () => {
    const panel = 'Certificado digital';
    const file = path.join(runFolder, 'ana.pfx');
    await writeFile(file, Buffer.alloc(256, 7));
    await shows(panel, 'Nenhum certificado registrado ainda.');
    await session.sendKeysToElement(await field(panel, 'Arquivo do certificado'), file);
    await typeInto(panel, 'Senha do certificado', 'segredo');
    await centredClick(inPanel(panel, 'button'), 'Registrar certificado');
    await shows(panel, 'Certificado "ANA LIMA" registrado com sucesso.');
    assert.deepEqual((await requests('POST', '/certificates'))[0].form, ['certificado', 'senha']);

    await centredClick(inPanel(panel, 'button[aria-expanded]'));
    await shows(panel, 'Nenhuma autenticação de tribunal configurada ainda.');
    await eventually(() => session.execute(`return !document.querySelector('${inPanel(panel, 'select[aria-label="Tribunal da autenticação"]')}').disabled`), { what: 'the courts' });
    await pick(panel, 'Tribunal da autenticação', 'TRF1');
    await centredClick(inPanel(panel, 'input[type="checkbox"]'), 'Sistema PJe');
    await typeInto(panel, 'Chave 2FA do tribunal', 'JBSW Y3DP EHPK 3PXP');
    await centredClick(inPanel(panel, 'button'), 'Configurar autenticação');
    await shows(panel, 'Autenticação configurada para TRF1.');
    await shows(panel, 'TRF1 · PJe — desde');
    assert.equal((await requests('POST', '/certificates/'))[0].body.secret_2fa, 'JBSW Y3DP EHPK 3PXP');

    await standIn.patchState({ autosScript: [{ status: 'PENDENTE' }, { status: 'SUCESSO' }], autosDocumentsByCnj: { [KNOWN_CNJ]: [{ id: 'd-1', nome: '../Petição inicial' }] } });
    await typeInto(panel, 'CNJ do processo para autos', KNOWN_CNJ);
    await centredClick(inPanel(panel, 'button'), 'Solicitar autos');
    await shows(panel, 'Pendente');
    await centredClick(inPanel(panel, 'button'), 'Verificar status');
    await shows(panel, '../Petição inicial');
    await centredClick(inPanel(panel, 'button'), 'Baixar');
    await eventually(async () => (await requests('GET', `/certificates/autos/${KNOWN_CNJ}/documentos/d-1`)).length === 1, { what: 'the document bytes fetched' });
    await eventually(async () => !(await panelText(panel)).includes('Baixando…'), { what: 'the download to end' });
    assert.ok(!(await panelText(panel)).includes('Não foi possível baixar o documento.'));
    assert.equal(await session.execute('return !!document.querySelector("a[download]")'), false, 'the download link is gone');
    // The service's name loses its folder part before it reaches the download folder.
    const saved = path.join(process.env.XDG_DOWNLOAD_DIR ?? path.join(process.env.HOME, 'Downloads'), 'Petição inicial.pdf');
    await eventually(() => access(saved).then(() => true, () => false), { what: `the document saved as ${saved}` });
    assert.equal(await readFile(saved, 'utf8'), '%PDF-1.4 ../Petição inicial');

    await centredClick(inPanel(panel, 'button'), 'Remover');
    await centredClick(inPanel(panel, 'button'), 'Confirmar remoção');
    await shows(panel, 'Nenhum certificado registrado ainda.');
  });

  road('e-mail, calendar and personal accounts connect through the system browser and disconnect', async () => {
    await typeInto('E-mail do escritório', 'Endereço da conta de e-mail', 'contato@limasouza.adv.br');
    await typeInto('E-mail do escritório', 'Servidor IMAP', 'imap.limasouza.adv.br');
    await typeInto('E-mail do escritório', 'Servidor SMTP', 'smtp.limasouza.adv.br');
    await typeInto('E-mail do escritório', 'Porta SMTP', '99999');
    await typeInto('E-mail do escritório', 'Senha da conta de e-mail', 's3nha');
    await centredClick(inPanel('E-mail do escritório', 'button'), 'Conectar conta');
    await shows('E-mail do escritório', 'As portas devem ser números entre 1 e 65535.');
    await typeInto('E-mail do escritório', 'Porta SMTP', '465');
    await centredClick(inPanel('E-mail do escritório', 'button'), 'Conectar conta');
    await shows('E-mail do escritório', 'Conta contato@limasouza.adv.br conectada.');
    await centredClick(inPanel('E-mail do escritório', 'button'), 'Desconectar');
    await centredClick(inPanel('E-mail do escritório', 'button'), 'Confirmar desconexão');
    await shows('E-mail do escritório', 'Conta desconectada.');

    await centredClick(inPanel('Calendário do escritório', 'button'), 'Conectar com Google');
    await eventually(async () => (await opener.opened()).includes('https://accounts.example.com/google/authorize?scope=calendar'), { what: 'the calendar authorisation in the browser' });
    await standIn.completeAuthorization({ kind: 'calendar', email: 'agenda@limasouza.adv.br' });

    await centredClick(inPanel('Contas Conectadas', 'input[type="checkbox"]'), 'Aceito a custódia dos e-mails da conta pessoal');
    await centredClick(inPanel('Contas Conectadas', 'button'), 'Conectar Google');
    await eventually(async () => (await opener.opened()).includes('https://accounts.example.com/google/authorize?scope=mail&personal=1'), { what: 'the personal authorisation in the browser' });
    assert.deepEqual((await standIn.authorizations()).map((a) => a.consent), [null, null]);
    await standIn.completeAuthorization({ kind: 'email', personal: true, email: 'ana@pessoal.example' });
    await centredClick(inPanel('Contas Conectadas', 'button'), 'Recarregar');
    await shows('Contas Conectadas', 'ana@pessoal.example');
    await shows('Contas Conectadas', 'Conta do escritório — agenda: agenda@limasouza.adv.br');
    await centredClick(inPanel('Contas Conectadas', 'button'), 'Desconectar');
    await centredClick(inPanel('Contas Conectadas', 'button'), 'Confirmar desconexão');
    await shows('Contas Conectadas', 'Sua conta pessoal de e-mail foi desconectada.');

    // The calendar panel shows the new connection when the view opens again.
    await centredClick('nav button', 'Agenda');
    await centredClick('nav button', 'Configurações');
    await shows('Calendário do escritório', 'agenda@limasouza.adv.br');
    await centredClick(inPanel('Calendário do escritório', 'button'), 'Desconectar');
    await centredClick(inPanel('Calendário do escritório', 'button'), 'Confirmar desconexão');
    await shows('Calendário do escritório', 'Agenda desconectada.');
  });
});
