// Desktop sessions in the open conversation of the real program, against the stand-in service:
// the approval card and the scope it sends, the live monitor and its controls (optimistic, rolled
// back on a failed control), refusals, and the session's record once it closes.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe } from 'node:test';

import { closeOnStandIn, freshWorkspace, openOnStandIn, testWithShot } from './lib/workspace.mjs';
import { eventually } from './lib/app.mjs';
import { click, elementId, find, NAME_OF, present, texts } from './lib/page-query.mjs';
import { recordFrames } from './lib/page-frames.mjs';
import { KEYS } from './lib/webdriver.mjs';

const COMPOSER = 'textarea[aria-label="Pergunta jurídica"]';
const QUESTION = 'Protocole a petição no PJe';
const CARD = 'main section[aria-label="Autorização de acesso ao computador"]';
const MONITOR = 'main section[aria-label="Sessão ao vivo no seu computador"]';
const BACKSPACE = '\uE003';
const DELETE = '\uE017';
const WINDOWS = [
  { window_id: 11, app: 'Firefox', title: 'PJe — TRF1', available: true },
  { window_id: 12, app: 'LibreOffice Writer', title: 'peticao.odt', available: false },
];
const CONTROL_FAILED = 'Não foi possível aplicar o controle agora.';

// A monitor's control once it can be pressed (each waits for the answer to the one before). Scrolled
// to the middle first: the driver leaves a half-visible row under the composer, where the click misses.
async function press(session, name) {
  const button = await eventually(async () => {
    const found = await session.execute(
      `${NAME_OF} const button = [...document.querySelectorAll('${MONITOR} button:enabled')].find((element) => nameOf(element) === arguments[0]);
       button?.scrollIntoView({ block: 'center' });
       return button ?? null;`,
      name,
    );
    return elementId(found);
  }, { what: `the control «${name}»` });
  await session.clickElement(button);
}

// Every monitor as the lawyer sees it: badge, budget line, live frame, error and usable controls.
const MONITORS = `
  const clean = (node) => node ? node.textContent.replace(/\\s+/g, ' ').trim() : null;
  return [...document.querySelectorAll('${MONITOR}')].map((section) => ({
    badge: clean(section.children[1].firstElementChild),
    calls: clean(section.children[2]),
    alert: clean(section.querySelector('[role="alert"]')),
    enabled: [...section.querySelectorAll('button')].filter((b) => !b.disabled).map((b) => b.getAttribute('aria-label')),
  }));`;
const monitors = (session) => session.execute(MONITORS);
// The rows of the monitor's history list titled `title`, cell by cell.
const rows = (session, title) =>
  session.execute(`return [...document.querySelectorAll('${MONITOR} ul[aria-label="' + arguments[0] + '"] li')].map((li) => [...li.children].map((c) => c.textContent))`, title);

const clock = (iso) => new Date(iso).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });

const devUser = async (standIn, route) => {
  const response = await fetch(`${standIn.url}${route}`, { headers: { 'X-Dev-User-Id': 'dev-user' } });
  assert.equal(response.status, 200, route);
  return response.json();
};

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('desktop sessions in the application', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;

  before(async () => ({ app, session, standIn } = await openOnStandIn()));
  after(() => closeOnStandIn(app, standIn));

  // Fresh service data and page, connected with the pilot case open, and one answered question so a
  // conversation is open; then empty logs.
  beforeEach(async () => {
    await freshWorkspace(session, standIn);
    // The page reads the (empty) session view when it connects; it must not land after the test's notices.
    await eventually(async () => (await standIn.requests()).some((r) => r.method === 'GET' && r.path === '/desktop/sessions/view'), {
      what: 'the first session view read',
    });
    await standIn.chatScript([{ tokens: ['Vou ', 'abrir ', 'o PJe.'] }, { done: 'completed' }]);
    await session.sendKeysToElement(await present(session, `main ${COMPOSER}`), QUESTION + KEYS.Enter);
    await eventually(async () => (await texts(session, 'main article')).some((text) => text.includes('Vou abrir o PJe.')), { what: 'the answer' });
    await standIn.clearRequests();
    await standIn.clearChatEvents();
  });

  const road = testWithShot(() => session);

  const respondBodies = async (requestId) =>
    (await standIn.requests()).filter((r) => r.method === 'POST' && r.path === `/desktop/sessions/requests/${requestId}/respond`).map((r) => r.body);
  const controlBodies = async () => (await standIn.requests()).filter((r) => r.method === 'POST' && r.path === '/desktop/sessions/controls').map((r) => r.body);
  const statusLine = (session) => session.execute(`return document.querySelector('${CARD} > p:last-child')?.textContent.trim() ?? null`);

  // A request for the first window, approved on the card with its proposed limits.
  async function approvedSession() {
    await standIn.desktopRequest({ windows: WINDOWS });
    // The new card: one answered before stays until this request reaches the page.
    const box = await eventually(() => session.execute(`return [...document.querySelectorAll('${CARD} fieldset:enabled li label')].find((l) => l.textContent.startsWith('Firefox'))?.querySelector('input') ?? null`), {
      what: 'the card with its windows',
    });
    await session.clickElement(elementId(box));
    await click(session, `${CARD} button`, 'Aprovar sessão');
    await present(session, `${MONITOR} button`, 'Parar tudo');
    await eventually(async () => (await devUser(standIn, '/desktop/sessions/view')).session?.lifecycle === 'active', { what: 'the live session' });
  }

  road('a request shows the card; approving with changed limits sends that scope and the monitor follows the agent', async () => {
    const { request_id: requestId, delivered } = await standIn.desktopRequest({
      windows: WINDOWS,
      defaults: { max_rounds: 8, duration_ms: 300_000, vision_frames: 4 },
    });
    assert.equal(delivered, 1);
    await present(session, `${CARD} h3`, 'Autorização de acesso ao computador');
    assert.deepEqual(await texts(session, `${CARD} > p`), [
      'O agente pediu acesso ao seu computador. Escolha as janelas que ele pode ler, e ajuste os limites da sessão antes de aprovar. Nada é executado sem a sua autorização.',
      'O agente só enxerga o que você conceder.',
    ]);
    assert.deepEqual(await texts(session, `${CARD} li label`), ['Firefox — PJe — TRF1', 'LibreOffice Writer — peticao.odt fora da tela']);
    assert.deepEqual(await texts(session, `${CARD} legend`), ['Janelas concedidas (0 de 2)']);
    const fields = () =>
      session.execute(`const card = document.querySelector('${CARD}');
        return { duration: card.querySelector('select').value, rounds: card.querySelector('input[type="number"][max="100"]').value,
          frames: card.querySelector('input[type="number"][max="50"]').value, domains: card.querySelector('textarea').value };`);
    assert.deepEqual(await fields(), { duration: '300000', rounds: '8', frames: '4', domains: '' });
    const approve = await present(session, `${CARD} button`, 'Aprovar sessão');
    assert.equal(await session.execute(`return [...document.querySelectorAll('${CARD} button')].find((b) => b.textContent.trim() === 'Aprovar sessão').disabled`), true, 'no approval without a window');

    // The lawyer's own scope: the second window, two domains, 15 minutes, 3 calls, the whole screen, 2 frames.
    const secondBox = await session.execute(`return [...document.querySelectorAll('${CARD} li label')][1].querySelector('input')`);
    await session.clickElement(elementId(secondBox));
    await eventually(async () => (await texts(session, `${CARD} legend`))[0] === 'Janelas concedidas (1 de 2)', { what: 'one window chosen' });
    await session.sendKeysToElement(await present(session, `${CARD} textarea`), 'pje.trf1.jus.br, esaj.tjsp.jus.br');
    await click(session, `${CARD} select option`, '15 minutos');
    const retype = async (selector, text) => session.sendKeysToElement(await present(session, selector), BACKSPACE.repeat(3) + DELETE.repeat(3) + text);
    await retype(`${CARD} input[type="number"][max="100"]`, '3');
    await retype(`${CARD} input[type="number"][max="50"]`, '2');
    await click(session, `${CARD} label`, 'Ver a tela inteira');
    await eventually(async () => {
      const now = await fields();
      return now.duration === '900000' && now.rounds === '3' && now.frames === '2' && now.domains === 'pje.trf1.jus.br, esaj.tjsp.jus.br';
    }, { what: 'the changed fields' });
    await session.clickElement(approve);

    await present(session, `${MONITOR} h3`, 'Sessão ao vivo no seu computador');
    assert.deepEqual(await respondBodies(requestId), [
      { approved: true, window_ids: [12], domains: ['pje.trf1.jus.br', 'esaj.tjsp.jus.br'], duration_ms: 900_000, max_rounds: 3, fullscreen: true, vision_frames: 2 },
    ]);
    await eventually(async () => (await statusLine(session)) === 'Sessão autorizada — o agente opera o computador apenas dentro do escopo concedido.', {
      what: 'the approved card',
    });
    assert.equal(await session.execute(`return document.querySelector('${CARD} fieldset').disabled`), true, 'the answered card is locked');
    assert.equal(await find(session, `${CARD} button`, 'Aprovar sessão'), null);

    const live = (await devUser(standIn, '/desktop/sessions/view')).session;
    assert.deepEqual([live.window_ids, live.domains, live.max_rounds, live.fullscreen, live.vision_frames], [[12], ['pje.trf1.jus.br', 'esaj.tjsp.jus.br'], 3, true, 2]);
    const monitorTexts = () => texts(session, `${MONITOR} > p, ${MONITOR} > div > span, ${MONITOR} > div p`);
    await eventually(async () => (await monitorTexts()).includes(`0 de 3 chamadas · término previsto ${clock(live.deadline_at)}`), { what: 'the budget line' });
    assert.deepEqual(await monitorTexts(), [
      'Sessão ativa', 'Agente: Assistente do Ilvara', `Tarefa: ${QUESTION}`,
      `0 de 3 chamadas · término previsto ${clock(live.deadline_at)}`,
      'Visão: 0 de 2 quadros de pixels · tela inteira: concedida',
      'Quadro ao vivo', 'Nenhuma ação executada até agora — o agente está planejando.',
      'O stop interrompe na hora: nenhuma ação nova roda depois dele.',
    ]);
    assert.deepEqual((await monitors(session))[0].enabled, ['Pausar sessão', 'Assumir o controle', 'Parar tudo']);

    await standIn.desktopAction({ tool: 'window.list', kind: 'read', digest: '2 janelas abertas', frame: true });
    await eventually(async () => (await monitorTexts()).includes('1 de 3 chamadas · término previsto ' + clock(live.deadline_at)), { what: 'the counted call' });
    assert.deepEqual((await monitorTexts()).slice(5, 8), ['Quadro ao vivo', 'Listou as janelas (leitura · concluída)', '2 janelas abertas']);
    assert.deepEqual(await rows(session, 'Histórico de ações'), [['Listou as janelas', 'leitura · concluída']]);
    assert.ok((await monitorTexts()).includes('Visão: 1 de 2 quadros de pixels · tela inteira: concedida'));
  });

  road('pause, take-over, resume and stop change every monitor at once, and a failed control rolls back with its error', async () => {
    await approvedSession();
    // A second session view (another user's notice on this connection): the controls act on every view.
    await standIn.desktopNotice('desktop:session_status', {
      uid: 'colega', session_id: 'ds-colega', lifecycle: 'active', reason: null, rounds_used: 1, max_rounds: 5,
      deadline_at: new Date(Date.now() + 600_000).toISOString(), last_action: null,
    });
    await eventually(async () => (await monitors(session)).length === 2, { what: 'two monitors' });
    assert.deepEqual((await monitors(session)).map((m) => m.calls.split(' ·')[0]), ['0 de 8 chamadas', '1 de 5 chamadas']);
    const frames = await recordFrames(session, MONITORS);

    // A failed control: every view shows its effect at once, then goes back and shows the error.
    const failing = async (action, button, optimistic, fault, error) => {
      const start = await monitors(session);
      await standIn.fault({ method: 'POST', path: '/desktop/sessions/controls', status: 500, delayMs: 700, times: 1, ...fault });
      await session.execute('window.__frames.length = 0');
      await press(session, button);
      await eventually(async () => (await monitors(session)).every((m) => m.alert === error), { what: `the error of the failed ${action}` });
      const seen = (await frames()).map((frame) => frame.map((m) => m.badge));
      assert.ok(seen.every((badges) => badges.length === 2 && badges[0] === badges[1]), `the views change together: ${JSON.stringify(seen)}`);
      const distinct = seen.map(([badge]) => badge).filter((badge, i, all) => badge !== all[i - 1]);
      assert.deepEqual(distinct, [optimistic, start[0].badge], `${action}: optimistic, then rolled back`);
      const end = await monitors(session);
      assert.deepEqual(end.map((m) => [m.badge, m.calls, m.enabled]), start.map((m) => [m.badge, m.calls, m.enabled]), `${action}: the views of before`);
    };
    const succeeding = async (button, badge, enabled) => {
      await press(session, button);
      await eventually(async () => {
        const all = await monitors(session);
        return all.every((m) => m.badge === badge && m.alert === null && JSON.stringify(m.enabled) === JSON.stringify(enabled));
      }, { what: `every monitor «${badge}»` });
    };

    await failing('pause', 'Pausar sessão', 'Pausada pelo advogado', { code: 'control_failed', message: 'O serviço não aplicou o controle.' }, 'O serviço não aplicou o controle.');
    // Without the service's own words the page says it in its own.
    await failing('takeover', 'Assumir o controle', 'Controle assumido', { body: {} }, CONTROL_FAILED);
    await succeeding('Pausar sessão', 'Pausada pelo advogado', ['Retomar sessão', 'Assumir o controle', 'Parar tudo']);
    assert.equal((await devUser(standIn, '/desktop/sessions/view')).session.lifecycle, 'paused');
    await succeeding('Assumir o controle', 'Controle assumido', ['Retomar sessão', 'Parar tudo']);
    await succeeding('Retomar sessão', 'Sessão ativa', ['Pausar sessão', 'Assumir o controle', 'Parar tudo']);
    await failing('stop', 'Parar tudo', 'Sessão encerrada', { code: 'control_failed', message: 'Parada não confirmada.' }, 'Parada não confirmada.');
    assert.equal((await devUser(standIn, '/desktop/sessions/view')).session.lifecycle, 'active');
    await succeeding('Parar tudo', 'Sessão encerrada', ['Parar tudo']);
    assert.equal((await devUser(standIn, '/desktop/sessions/view')).session, null);
    // The record after the stop holds the controls the service applied, none of the failed ones.
    const described = async () => (await rows(session, 'Histórico de ações — registro da sessão')).map((row) => row[1]);
    await eventually(async () => (await described()).length > 0, { what: 'the record after the stop' });
    assert.deepEqual(await described(), ['Aprovou a sessão', 'Pausou', 'Assumiu o controle', 'Retomou', 'Parou tudo']);
    assert.deepEqual(await controlBodies(), ['pause', 'takeover', 'pause', 'takeover', 'resume', 'stop', 'stop'].map((action) => ({ action })));
  });

  road('a refused, an expired and a request the service turns down each show their text', async () => {
    const { request_id: refused } = await standIn.desktopRequest({ windows: WINDOWS });
    await click(session, `${CARD} button`, 'Recusar');
    await eventually(async () => (await statusLine(session)) === 'Sessão recusada — nenhuma janela do seu computador será lida.', { what: 'the refused card' });
    assert.deepEqual(await respondBodies(refused), [{ approved: false }]);
    assert.equal(await find(session, MONITOR), null, 'no session');

    const { request_id: expiring } = await standIn.desktopRequest({ windows: WINDOWS });
    await present(session, `${CARD} button`, 'Aprovar sessão');
    await standIn.expireDesktopRequest(expiring);
    await eventually(async () => (await statusLine(session)) === 'O pedido expirou sem resposta.', { what: 'the expired card' });
    assert.equal(await find(session, `${CARD} button`, 'Recusar'), null);
    assert.deepEqual(await respondBodies(expiring), []);

    // With a session live, approving another request is refused by the service in its words.
    await approvedSession();
    const { request_id: second } = await standIn.desktopRequest({ windows: WINDOWS });
    // A new request replaces the answered card.
    await eventually(async () => (await texts(session, `${CARD} legend`)).join() === 'Janelas concedidas (0 de 2)', { what: 'the second card alone' });
    await session.clickElement(elementId(await session.execute(`return document.querySelector('${CARD} li input')`)));
    await click(session, `${CARD} button`, 'Aprovar sessão');
    await eventually(async () => (await statusLine(session)) === 'Já existe uma sessão ativa neste computador.', { what: 'the turned-down card' });
    assert.deepEqual(await respondBodies(second), [{ approved: true, window_ids: [11], duration_ms: 60_000, max_rounds: 8, fullscreen: false }]);
    assert.equal((await monitors(session))[0].badge, 'Sessão ativa', 'the live session stays');
  });

  road('once the session closes, the monitor lists the steps of its record', async () => {
    const record = () => rows(session, 'Histórico de ações — registro da sessão');
    // Ended by the service before the agent acted: its record is the approval alone.
    await approvedSession();
    await standIn.closeDesktopSession('deadline_reached');
    await eventually(async () => (await record()).length > 0, { what: 'the record of the unused session' });
    assert.deepEqual((await record()).map((row) => row.slice(1)), [['Aprovou a sessão', 'advogado · leitura · concluída · aprovada']]);

    await approvedSession();
    await standIn.desktopAction({ tool: 'window.list', kind: 'read' });
    await press(session, 'Pausar sessão');
    await eventually(async () => (await monitors(session))[0]?.badge === 'Pausada pelo advogado' && (await devUser(standIn, '/desktop/sessions/view')).session.lifecycle === 'paused', {
      what: 'the paused session',
    });
    await standIn.desktopAction({ tool: 'mouse.click', kind: 'action' });
    await press(session, 'Retomar sessão');
    // The badge turns as soon as the button is pressed; the resume reaches the service later.
    await eventually(async () => (await monitors(session))[0]?.badge === 'Sessão ativa' && (await devUser(standIn, '/desktop/sessions/view')).session.lifecycle === 'active', {
      what: 'the resumed session',
    });
    await standIn.desktopAction({ tool: 'keyboard.type', kind: 'action', tool_class: 'external_effect' });
    const { session: live } = await devUser(standIn, '/desktop/sessions/view');
    await standIn.closeDesktopSession('deadline_reached');

    await eventually(async () => (await record()).length > 1, { what: 'the session record' });
    assert.equal((await monitors(session))[0].badge, 'Sessão encerrada');
    assert.deepEqual((await monitors(session))[0].enabled, ['Parar tudo']);
    const { steps } = await devUser(standIn, `/desktop/sessions/${live.session_id}/report`);
    assert.deepEqual(steps.map((step) => step.tool), ['session.decision', 'window.list', 'session.control', 'mouse.click', 'session.control', 'keyboard.type']);
    assert.deepEqual(await record(), [
      [clock(steps[0].created_at), 'Aprovou a sessão', 'advogado · leitura · concluída · aprovada'],
      [clock(steps[1].created_at), 'Listou as janelas', 'agente · leitura · concluída'],
      [clock(steps[2].created_at), 'Pausou', 'advogado · leitura · concluída'],
      [clock(steps[3].created_at), 'Clicou', 'agente · ação · falhou'],
      [clock(steps[4].created_at), 'Retomou', 'advogado · leitura · concluída'],
      [clock(steps[5].created_at), 'Digitou texto', 'agente · ação · concluída'],
    ]);
    assert.ok((await standIn.requests()).some((r) => r.method === 'GET' && r.path === `/desktop/sessions/${live.session_id}/report`), 'the page read the record');
  });
});
