// The main workspace inside the real shell, signed in with the development identity against the
// stand-in service and its chat: routes, questions with streamed answers, confirmations,
// cancellation, a dropped transport, attachments, the documents view, session expiry and shortcuts.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, beforeEach, describe } from 'node:test';

import { spawnStandIn } from '../service/harness.mjs';
import { freshWorkspace, PILOT_CASE, testWithShot, useStandIn } from './lib/workspace.mjs';
import { eventually, installFakeOpener, startApp, waitForBridge } from './lib/app.mjs';
import { click, find, NAME_OF, present, texts } from './lib/page-query.mjs';
import { recordFrames } from './lib/page-frames.mjs';
import { KEYS } from './lib/webdriver.mjs';
import { lastAnswerLineBlocks, lastAnswerLines, longParagraphTokens } from './lib/drawn-lines.mjs';

const COMPOSER = 'textarea[aria-label="Pergunta jurídica"]';
const PNG_1x1 = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const PDF_BYTES = Buffer.from(
  '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n' +
    '3 0 obj<</Type/Page/MediaBox[0 0 200 200]/Parent 2 0 R>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n',
);

const button = (session, name, scope = '') => click(session, `${scope} button`.trim(), name);

const attribute = (session, selector, name) => session.execute('return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null', selector, name);
const breadcrumb = (session) =>
  session.execute('return [...document.querySelectorAll(\'nav[aria-label="Localização"] > span\')].map((s) => s.textContent.trim()).join(" ")');

// Real key presses into the composer of the view (the home one, or the conversation's follow-up).
async function ask(session, question) {
  await session.sendKeysToElement(await present(session, `main ${COMPOSER}`), question + KEYS.Enter);
}

// The last answer card: its caption, then its body (a <p> while preparing, the answer's <div>
// once text arrives), the sources and the notes.
const LAST_ANSWER = `
  const cards = document.querySelectorAll('main article');
  const card = cards[cards.length - 1];
  if (!card) return null;
  const body = card.children[1];
  return {
    status: card.querySelector('[role="status"]')?.textContent ?? null,
    text: body?.tagName === 'DIV' ? body.textContent : '',
    streaming: !!card.querySelector('[data-cursor]'),
    cited: [...card.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
    note: card.lastElementChild.tagName === 'P' ? card.lastElementChild.textContent : null,
  };`;
const lastAnswer = (session) => session.execute(LAST_ANSWER);
const answerCount = (session) => session.execute('return document.querySelectorAll("main article").length');
const cancelShown = async (session) => (await find(session, 'main header button', 'Cancelar resposta')) !== null;

async function answered(session, what = 'the answer to end') {
  return eventually(async () => {
    const answer = await lastAnswer(session);
    return answer && !answer.streaming && answer.text !== '' && !(await cancelShown(session)) && answer;
  }, { what, timeoutMs: 15_000 });
}

const chatIn = async (standIn, event) => (await standIn.chatEvents()).filter((e) => e.direction === 'in' && e.event === event);
// For what the page shows as soon as it sends (a closed card, an interrupted answer): the
// service may not have it yet.
const chatReceived = (standIn, event) =>
  eventually(async () => {
    const seen = await chatIn(standIn, event);
    return seen.length > 0 && seen;
  }, { what: `${event} at the service` });

// A file of the case put on the stand-in the way the page uploads one.
async function seedDocument(standIn, filename, contentType, bytes) {
  const call = async (method, route, body) => {
    const response = await fetch(`${standIn.url}${route}`, {
      method,
      headers: { 'X-Dev-User-Id': 'dev-user', 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    assert.equal(response.status, 200, `${method} ${route}`);
    return response.json();
  };
  const credential = await call('POST', `/cases/${PILOT_CASE}/documents/upload-credential`, { filename, size_bytes: bytes.length, content_type: contentType });
  const put = await fetch(credential.uploadUrl, { method: 'PUT', headers: credential.headers, body: bytes });
  assert.equal(put.status, 200);
  await call('POST', `/cases/${PILOT_CASE}/documents/${credential.documentId}/confirm`, {});
  return credential.documentId;
}

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('workspace in the application', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;
  let opener;
  let runFolder;

  before(async () => {
    runFolder = process.env.NORVALESK_TEST_RUN;
    standIn = await spawnStandIn();
    opener = await installFakeOpener();
    app = await startApp({ binary: devIdentityBinary, env: opener.env });
    session = app.session;
    await useStandIn(session, standIn);
  });
  after(async () => {
    await app?.close();
    await standIn?.stop();
  });

  // Fresh service data and a fresh page: the workspace drawn, its chat connected with the pilot
  // case open and its first document listing done; then empty logs for the test.
  beforeEach(async () => {
    await freshWorkspace(session, standIn);
    await present(session, 'aside button', 'Nova conversa');
    await eventually(async () => (await standIn.requests()).some((r) => r.method === 'GET' && r.path === `/cases/${PILOT_CASE}/documents`), {
      what: 'the first document listing',
    });
    await standIn.clearRequests();
    await standIn.clearChatEvents();
  });

  const road = testWithShot(() => session);

  road('the workspace opens with its sidebar and top bar, and the sidebar routes to its views', async () => {
    assert.deepEqual(await texts(session, 'aside nav h2'), ['Espaços', 'Inteligência']);
    assert.equal(await breadcrumb(session), 'Escritório Modelo / Início');
    assert.deepEqual(await texts(session, '[data-testid="user-label"]'), ['Ana Souza']);
    assert.ok(await find(session, `main ${COMPOSER}`), 'the home view with its composer');
    const routes = [
      { item: 'Meus casos', shows: ['main h1', 'Meus casos'], notice: ['main input', 'Número do processo (CNJ) para adicionar um caso'] },
      { item: 'Documentos', shows: ['main h1', 'Documentos'], notice: ['main section[aria-label="Documentos do caso"] input', 'Buscar em documentos'] },
      { item: 'Call Intelligence', shows: ['main h2', 'Call Intelligence chega com o próximo marco do piloto'], notice: null },
    ];
    for (const { item, shows, notice } of routes) {
      await button(session, item, 'aside nav');
      await present(session, ...shows, `${item}: ${shows[1]}`);
      if (notice) await present(session, ...notice, `${item}: ${notice[1]}`);
      assert.equal(await breadcrumb(session), `Escritório Modelo / ${item}`);
      assert.deepEqual(await texts(session, 'aside nav button[aria-current="page"]'), [item]);
    }
  });

  road('a typed question streams its answer after the tool progress, and a follow-up continues the conversation', async () => {
    const final = 'O prazo é de 15 dias úteis, contados da intimação.';
    // The service waits at each hold until the page has shown what came before it, so a page
    // that paints once per frame still shows each stage however slow the machine is.
    await standIn.chatScript([
      { tool: 'consultar_processo', finished: false },
      { hold: 'tool' },
      { tool: 'consultar_processo' },
      { tokens: ['O prazo '] },
      { hold: 'first' },
      { tokens: ['é de **15 dias** ', 'úteis, '], intervalMs: 250 },
      { hold: 'second' },
      { tokens: ['contados ', 'da intimação.'], intervalMs: 250 },
      { citations: [{ label: 'CPC art. 219', sourceRef: 'https://www.planalto.gov.br/cpc' }] },
      { done: 'completed' },
    ]);
    await standIn.chatScript([{ tokens: ['Cabe ', 'apelação.'] }, { done: 'completed' }]);
    const frames = await recordFrames(session, LAST_ANSWER);
    await ask(session, 'Qual o prazo?');
    const shown = (what, test) => eventually(async () => test(await lastAnswer(session)), { what, timeoutMs: 15_000 });
    await shown('the tool progress', (answer) => answer?.status === 'Consultando processo…');
    await standIn.chatRelease('tool');
    await shown('the first token', (answer) => answer?.streaming && answer.text.trim() === 'O prazo');
    await standIn.chatRelease('first');
    await shown('the next tokens', (answer) => answer?.streaming && answer.text.trim() === 'O prazo é de 15 dias úteis,');
    await standIn.chatRelease('second');
    const first = await answered(session);
    assert.equal(first.text, final);
    assert.deepEqual(first.cited, [['CPC art. 219', 'https://www.planalto.gov.br/cpc']]);
    assert.deepEqual(await texts(session, 'main article strong'), ['15 dias']);
    // The card's and the composer's shadows are images the page drew, not blurs of the engine's.
    const shadows = await session.execute(`return ['main article', 'main div:has(> textarea)'].map((box) => {
      const after = getComputedStyle(document.querySelector(box), '::after');
      return [after.borderImageSource.slice(0, 26), after.boxShadow];
    })`);
    assert.deepEqual(shadows, [['url("data:image/png;base64', 'none'], ['url("data:image/png;base64', 'none']]);

    const seen = (await frames()).filter(Boolean);
    const toolAt = seen.findIndex((frame) => frame.status === 'Consultando processo…');
    const textAt = seen.findIndex((frame) => frame.text !== '');
    assert.ok(toolAt >= 0 && toolAt < textAt, `the tool progress before the first token: ${JSON.stringify(seen)}`);
    const partials = [...new Set(seen.filter((frame) => frame.streaming && frame.text !== final).map((frame) => frame.text))].filter(Boolean);
    assert.ok(partials.length >= 2, `at least two partial texts: ${JSON.stringify(partials)}`);
    for (const partial of partials) assert.ok(final.startsWith(partial), `${JSON.stringify(partial)} begins the answer`);
    assert.ok(seen.filter((frame) => frame.cited.length > 0).every((frame) => frame.text === final), 'the citation comes after the text');

    await ask(session, 'E depois?');
    await eventually(async () => (await answerCount(session)) === 2, { what: 'the follow-up answer in the same view' });
    assert.equal((await answered(session)).text, 'Cabe apelação.');
    const [ack] = (await standIn.chatEvents()).filter((e) => e.direction === 'ack' && e.event === 'chat:send');
    const sends = (await chatIn(standIn, 'chat:send')).map((e) => e.payload);
    assert.equal(sends.length, 2);
    assert.equal(sends[0].conversation_id, undefined);
    assert.equal(sends[1].conversation_id, ack.payload.conversation_id);
    assert.equal(await breadcrumb(session), 'Escritório Modelo / Conversa');
  });

  road('an approved e-mail confirmation continues the answer; a rejected one, in a new conversation, ends the turn', async () => {
    await standIn.chatScript(
      [
        { confirm: { tool: 'enviar_email', summary: { to: ['cliente@example.com'], subject: 'Prazo da intimação' } } },
        { tokens: ['E-mail ', 'enviado ', 'ao cliente.'] },
        { done: 'completed' },
      ],
      { times: 2 },
    );
    const CARD = 'main section[aria-label="Confirmar envio de e-mail"]';
    const cases = [
      { press: 'Aprovar envio', approved: true, closed: 'Envio aprovado — a mensagem está saindo.', answer: 'E-mail enviado ao cliente.' },
      { press: 'Recusar envio', approved: false, closed: 'Envio recusado — nada foi enviado.', answer: null },
    ];
    for (const [index, { press, approved, closed, answer }] of cases.entries()) {
      if (index > 0) await button(session, 'Nova conversa', 'aside');
      await ask(session, 'Avise o cliente');
      await present(session, `${CARD} button`, press);
      const details = await session.execute('return [...document.querySelectorAll(arguments[0])].map((row) => [...row.children].map((cell) => cell.textContent))', `${CARD} dl > div`);
      assert.deepEqual(details, [['Para:', 'cliente@example.com'], ['Assunto:', 'Prazo da intimação']]);
      await button(session, press, CARD);
      await present(session, `${CARD} p`, closed);
      const [response] = await chatReceived(standIn, 'chat:confirm_response');
      const [request] = (await standIn.chatEvents()).filter((e) => e.event === 'chat:confirm_request');
      assert.deepEqual(response.payload, {
        conversation_id: request.payload.conversation_id,
        confirmation_id: request.payload.confirmation_id,
        approved,
      });
      if (answer) {
        assert.equal((await answered(session)).text, answer);
      } else {
        await eventually(async () => !(await cancelShown(session)), { what: 'the turn to end without an answer' });
        // A turn that ends without a word leaves no empty answer card.
        assert.equal(await answerCount(session), 0);
      }
      await standIn.clearChatEvents();
    }
    // Two conversations, each with its own question.
    assert.deepEqual(await texts(session, 'aside section li button'), ['Avise o cliente', 'Avise o cliente', 'Prazo da intimação']);
  });

  road('"Cancelar resposta" ends a streaming answer', async () => {
    const words = Array.from({ length: 30 }, (_, i) => `palavra${i + 1} `);
    // The rest waits at the service until the cancel ends the turn, however late the click lands.
    await standIn.chatScript([{ tokens: words.slice(0, 3), intervalMs: 200 }, { hold: 'rest' }, { tokens: words.slice(3), intervalMs: 200 }, { done: 'completed' }]);
    await ask(session, 'Explique');
    await eventually(async () => (await lastAnswer(session))?.text !== '', { what: 'the first tokens' });
    await button(session, 'Cancelar resposta', 'main header');
    const ended = await eventually(async () => {
      const answer = await lastAnswer(session);
      return answer?.note === 'Resposta interrompida.' && answer;
    }, { what: '"Resposta interrompida."' });
    assert.equal(ended.streaming, false);
    assert.ok(ended.text.length > 0 && words.join('').startsWith(ended.text) && ended.text !== words.join('').trim(), ended.text);
    assert.equal(await cancelShown(session), false);
    const [cancel] = await chatReceived(standIn, 'chat:cancel');
    const [ack] = (await standIn.chatEvents()).filter((e) => e.direction === 'ack' && e.event === 'chat:send');
    assert.equal(cancel.payload.conversation_id, ack.payload.conversation_id);
  });

  road('a long streamed paragraph keeps each word on the line where the finished answer has it', async () => {
    const tokens = longParagraphTokens();
    // Three parts, each held until the page shows it: however few frames a loaded machine gives
    // the page, each part ends in a commit whose finished lines move out.
    const parts = [tokens.slice(0, 140), tokens.slice(140, 280), tokens.slice(280)];
    await standIn.chatScript([
      ...parts.flatMap((part, index) => [{ tokens: part, intervalMs: 2 }, { hold: `part${index}` }]),
      { done: 'completed' },
    ]);
    await ask(session, 'Resuma em um parágrafo');
    const shown = (count) => tokens.slice(0, count).join('').replace(/\*/g, '').trim();
    for (const [index, end] of [140, 280].entries()) {
      await eventually(async () => (await lastAnswer(session))?.text === shown(end), { what: `the tokens up to ${end}` });
      await standIn.chatRelease(`part${index}`);
    }
    const whole = shown(tokens.length);
    await eventually(async () => (await lastAnswer(session))?.text === whole, { what: 'every token shown' });
    const drawn = async () => ({
      blocks: await session.execute(`return (${lastAnswerLineBlocks})()`),
      lines: await session.execute(`return (${lastAnswerLines})()`),
      text: (await lastAnswer(session)).text,
    });
    const streamed = await drawn();
    assert.ok(streamed.blocks > 2, `the finished lines moved into blocks of their own: ${streamed.blocks}`);
    await standIn.chatRelease('part2');
    await answered(session);
    const finished = await drawn();
    assert.equal(finished.blocks, 0);
    assert.ok(finished.lines.length > 10, `a long paragraph: ${finished.lines.length} lines`);
    assert.deepEqual(streamed.lines, finished.lines);
    assert.equal(streamed.text, finished.text);
  });

  road('a transport dropped mid-answer resumes and shows the whole answer exactly once', async () => {
    const tokens = ['Um ', 'dois ', 'três ', 'quatro ', 'cinco ', 'seis ', 'sete ', 'oito.'];
    await standIn.chatScript([{ tokens, intervalMs: 150 }, { done: 'completed' }]);
    await standIn.chatFault({ kind: 'drop-transport', afterTokens: 3 });
    await ask(session, 'Conte');
    const answer = await answered(session, 'the resumed answer to end');
    assert.equal(answer.text, tokens.join(''));
    assert.equal(await answerCount(session), 1);
    const events = await standIn.chatEvents();
    assert.ok(events.some((e) => e.direction === 'connect'), 'the page connected again');
    const resumes = (await chatIn(standIn, 'chat:resume')).map((e) => e.payload);
    assert.equal(resumes.length, 1, JSON.stringify(resumes));
    assert.ok(resumes[0].last_seq >= 1 && resumes[0].last_seq <= 3, `resumed after the tokens it had: ${JSON.stringify(resumes[0])}`);
  });

  road('a PDF chosen in the composer is uploaded and read before the question goes with it', async () => {
    const file = path.join(runFolder, 'peticao.pdf');
    await writeFile(file, PDF_BYTES);
    // Slow enough to see each status: the upload waits at the storage, the reading in the service.
    await standIn.fault({ method: 'PUT', pathPrefix: '/storage/', delayMs: 700, times: 1 });
    await standIn.documentIndexing({ delayMs: 1200 });
    await standIn.chatScript([{ tokens: ['Resumo ', 'pronto.'] }, { done: 'completed' }]);
    const composer = await present(session, `main ${COMPOSER}`);
    await session.sendKeysToElement(composer, 'Resuma');
    const frames = await recordFrames(session, `
      const chip = document.querySelector('ul[aria-label="Anexos da pergunta"] li');
      const send = document.querySelector('main button[aria-label="Enviar pergunta"]');
      return chip && { status: chip.dataset.status, title: chip.title, sendable: !send.disabled };`);
    await session.sendKeysToElement(await present(session, 'main input[type="file"]', 'Anexar documento'), file);
    await eventually(async () => (await frames()).at(-1)?.status === 'indexed', { what: 'the attachment to be read' });
    const seen = (await frames()).filter(Boolean);
    const statuses = [...new Set(seen.map((frame) => frame.status))];
    assert.deepEqual(statuses, ['uploading', 'registered', 'indexed'], JSON.stringify(seen));
    const byStatus = Object.fromEntries(seen.map((frame) => [frame.status, frame]));
    assert.match(byStatus.uploading.title, /^peticao\.pdf — Enviando/);
    assert.equal(byStatus.registered.title, 'peticao.pdf — Indexando…');
    assert.equal(byStatus.indexed.title, 'peticao.pdf — No caso');
    assert.ok(seen.every((frame) => frame.sendable === (frame.status === 'indexed')), 'the question waits for the reading');

    await session.sendKeysToElement(composer, KEYS.Enter);
    await answered(session);
    const confirmed = (await standIn.requests()).find((r) => r.method === 'POST' && r.path.endsWith('/confirm'));
    const documentId = confirmed.path.split('/').at(-2);
    const [send] = await chatIn(standIn, 'chat:send');
    assert.deepEqual(send.payload, { case_id: PILOT_CASE, content: 'Resuma', document_ids: [documentId] });
    assert.ok(await find(session, 'main button', 'Abrir anexo peticao.pdf'), 'the question shows its file');
  });

  road('the documents view lists, filters, previews in place and uploads', async () => {
    await seedDocument(standIn, 'peticao-inicial.pdf', 'application/pdf', PDF_BYTES);
    await seedDocument(standIn, 'procuracao.png', 'image/png', PNG_1x1);
    await standIn.clearRequests();
    await button(session, 'Documentos', 'aside nav');
    const rows = () => session.execute(`${NAME_OF} return [...document.querySelectorAll('main [role="row"] button[aria-label^="Selecionar "]')].map(nameOf).sort()`);
    await eventually(async () => (await rows()).length === 2, { what: 'the two documents listed' });
    assert.deepEqual(await rows(), ['Selecionar peticao-inicial.pdf', 'Selecionar procuracao.png']);

    const search = await present(session, 'main input', 'Buscar em documentos');
    await session.sendKeysToElement(search, 'procur');
    await eventually(async () => (await rows()).length === 1, { what: 'the search to filter' });
    assert.deepEqual(await rows(), ['Selecionar procuracao.png']);
    await button(session, 'Limpar a busca', 'main');
    await eventually(async () => (await rows()).length === 2, { what: 'the search to clear' });

    // Each preview loads the signed storage address inside the page.
    const previews = [
      { name: 'peticao-inicial.pdf', element: 'iframe', title: 'title' },
      { name: 'procuracao.png', element: 'img', title: 'alt' },
    ];
    for (const { name, element, title } of previews) {
      await button(session, `Selecionar ${name}`, 'main');
      const selector = `main ${element}[${title}="Pré-visualização de ${name}"]`;
      const src = await eventually(() => attribute(session, selector, 'src'), { what: `the preview of ${name}` });
      const signed = new RegExp(`^${standIn.url.replace(/[.]/g, '\\.')}/storage/[\\w-]+$`);
      assert.match(src, signed);
      const storagePath = new URL(src).pathname;
      await eventually(async () => (await standIn.requests()).some((r) => r.method === 'GET' && r.path === storagePath), {
        what: `the ${element} of ${name} to load ${storagePath}`,
      });
    }
    assert.equal(await session.execute(`return document.querySelector('main img[alt^="Pré-visualização"]').naturalWidth`), 1);
    assert.deepEqual(await opener.opened(), [], 'nothing handed to the system browser');

    // The header's button opens the view's file chooser; the file is then chosen into it.
    const chooser = 'main input[type="file"][aria-label="Selecionar arquivos para enviar"]';
    await session.execute('const input = document.querySelector(arguments[0]); input.click = () => { window.__chooserOpened = true; };', chooser);
    await button(session, 'Enviar documento', 'main header');
    assert.equal(await session.execute('return window.__chooserOpened === true'), true);
    const file = path.join(runFolder, 'novo-parecer.pdf');
    await writeFile(file, PDF_BYTES);
    await session.sendKeysToElement(await present(session, chooser), file);
    await eventually(async () => (await attribute(session, 'main button[aria-label="Selecionar novo-parecer.pdf"]', 'aria-current')) === 'true', {
      what: 'the uploaded document listed and selected',
    });
    await present(session, 'main iframe[title="Pré-visualização de novo-parecer.pdf"]');
    assert.equal((await rows()).length, 3);
  });

  road('Control+N, Control+K and Control+Alt+Space', async () => {
    await button(session, 'Documentos', 'aside nav');
    await present(session, 'main h1', 'Documentos');
    await session.pressKeys(KEYS.Control, 'n');
    await eventually(async () => (await breadcrumb(session)) === 'Escritório Modelo / Início', { what: 'the home view' });
    await eventually(() => session.execute('return document.activeElement?.getAttribute("aria-label") === "Pergunta jurídica" && !!document.activeElement.closest("main")'), {
      what: 'the composer focused',
    });
    const toggles = [
      { keys: [KEYS.Control, 'k'], selector: 'header button[aria-keyshortcuts="Control+K"]', attribute: 'aria-expanded' },
      { keys: [KEYS.Control, KEYS.Alt, KEYS.Space], selector: 'header button[aria-keyshortcuts="Control+Alt+Space"]', attribute: 'aria-pressed' },
    ];
    for (const { keys, selector, attribute: name } of toggles) {
      for (const expected of ['true', 'false']) {
        await session.pressKeys(...keys);
        await eventually(async () => (await attribute(session, selector, name)) === expected, { what: `${name} ${expected} after ${keys.join('+')}` });
      }
    }
  });

  road('a 401 from the service shows "Sessão expirada" and closes the chat connection', async () => {
    await standIn.fault({ method: 'GET', path: `/cases/${PILOT_CASE}/documents`, status: 401, code: 'unauthenticated', message: 'expired', times: 1 });
    await button(session, 'Documentos', 'aside nav');
    await present(session, 'h1', 'Sessão expirada');
    await eventually(async () => (await standIn.chatSockets()).count === 0, { what: 'the chat connection closed' });
    assert.ok((await standIn.requests()).some((r) => r.path === `/cases/${PILOT_CASE}/documents`), 'the refused request was the listing');
  });

  road('a service address with a path: the chat speaks on that path as its namespace', async () => {
    const proxied = await spawnStandIn({ basePath: '/api' });
    try {
      await useStandIn(session, proxied);
      await freshWorkspace(session, proxied);
      await proxied.chatScript([{ tokens: ['Cabe ', 'agravo.'] }, { done: 'completed' }]);
      await ask(session, 'Cabe recurso?');
      assert.equal((await answered(session)).text, 'Cabe agravo.');
      assert.ok((await proxied.requests()).some((r) => r.path === `/api/cases/${PILOT_CASE}/documents`), 'the HTTP side below the path');
    } finally {
      await useStandIn(session, standIn);
      await proxied.stop();
    }
  });
});
