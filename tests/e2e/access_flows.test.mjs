// The access page's own flows inside the real shell, against the stand-in service: the sign-up
// and reset views with their refusals and the connection panel in the shipped program; the
// development identity's way into the wizard or the workspace in norvalesk_dev_identity.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, test } from 'node:test';

import { spawnStandIn } from '../service/harness.mjs';
import { eventually, leavePageAndWait, startApp, waitForBridge } from './lib/app.mjs';
import { click } from './lib/page-query.mjs';

const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
const COMPLETED_PREFIX = 'norvalesk.onboarding.completed.';
const RESTORED = 'Conexão restaurada para o padrão da instalação. Tente entrar.';

const text = (session, id) => session.execute('return document.getElementById(arguments[0]).textContent', id);
const hasErrorStyle = (session, id) => session.execute('return document.getElementById(arguments[0]).classList.contains("is-error")', id);
const fieldValue = (session, id) => session.execute('return document.getElementById(arguments[0]).value', id);
const stored = (session, key) => session.execute('return localStorage.getItem(arguments[0])', key);
const shownViews = (session) =>
  session.execute('return [...document.querySelectorAll("[data-view]")].filter((v) => !v.hidden).map((v) => v.dataset.view)');
// A real pointer click on the element with this id, so the shell delivers the input as it would the user's.
const clickId = (session, id) => click(session, `#${id}`);
const fill = (session, fields) =>
  session.execute(
    'for (const [id, value] of Object.entries(arguments[0])) document.getElementById(id).value = value;',
    fields,
  );
const viewText = (session, view, selector) =>
  session.execute('return document.querySelector(`[data-view="${arguments[0]}"] ${arguments[1]}`).textContent', view, selector);

// Reloads the page and waits until the session question is settled: then the connection panel is set up.
async function reloadSettled(session) {
  await leavePageAndWait(session, 'location.reload()');
  await eventually(async () => (await text(session, 'access-status')) === '' && (await shownViews(session)).length === 1, {
    timeoutMs: 20_000,
    what: 'the session check to settle',
  });
}

// A loopback port where nothing listens (taken and given back at once).
async function deadAddress() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}

describe('access page flows in the shipped program', () => {
  let app;
  let standIn;
  before(async () => {
    standIn = await spawnStandIn();
    app = await startApp();
    await app.session.execute('localStorage.clear()');
    await reloadSettled(app.session);
  });
  after(async () => {
    await app?.close();
    await standIn?.stop();
  });

  test('the sign-in, sign-up and reset views: texts, switch links and refusals of incomplete forms', async (t) => {
    const { session } = app;
    if ((await shownViews(session))[0] === 'resume') return t.skip('this build signs in with the development identity');
    // Each step: the link clicked, the view it shows with its texts, then a form the page refuses.
    const steps = [
      {
        link: 'go-signup',
        view: 'signup',
        texts: {
          '.eyebrow': 'Comece sua experiência',
          h1: 'Crie sua conta.',
          '.subtitle': 'Configure seu espaço jurídico em poucos minutos.',
          '.terms': 'Ao criar sua conta, você concorda com os Termos de Uso e a Política de Privacidade do Norvalesk.',
          '#sign-up': 'Criar conta',
          '.switch-line': 'Já possui uma conta? Entrar',
        },
        refusals: [
          { fields: { 'signup-email': '', 'signup-password': '' }, submit: 'sign-up' },
          { fields: { 'signup-email': '   ', 'signup-password': 'segredo1' }, submit: 'sign-up' },
          // Five characters are one short.
          { fields: { 'signup-email': 'ana@escritorio.com.br', 'signup-password': 'curta' }, submit: 'sign-up' },
        ],
        refusal: 'Informe o e-mail e uma senha de pelo menos 6 caracteres.',
      },
      {
        link: 'go-login',
        view: 'login',
        texts: {
          '.eyebrow': 'Bem-vindo de volta',
          h1: 'Entre no Norvalesk.',
          '.subtitle': 'Continue de onde parou, com todo o contexto preservado.',
          '#sign-in': 'Entrar',
          '#go-reset': 'Esqueci minha senha',
          '.switch-line': 'Ainda não usa o Norvalesk? Criar conta',
        },
        refusals: [
          { fields: { email: '', password: '' }, submit: 'sign-in' },
          { fields: { email: 'ana@escritorio.com.br', password: '' }, submit: 'sign-in' },
          { fields: { email: '  ', password: 'p' }, submit: 'sign-in' },
        ],
        refusal: 'Preencha o e-mail e a senha.',
      },
      {
        link: 'go-reset',
        view: 'reset',
        texts: {
          '.eyebrow': 'Recuperar acesso',
          h1: 'Esqueceu a senha?',
          '.subtitle': 'Informe seu e-mail e enviaremos um link para você criar uma nova senha.',
          '#reset-submit': 'Enviar link de recuperação',
          '#back-login': 'Voltar ao login',
        },
        refusals: [
          { fields: { 'reset-email': '' }, submit: 'reset-submit' },
          { fields: { 'reset-email': '   ' }, submit: 'reset-submit' },
        ],
        refusal: 'Informe o e-mail da sua conta.',
      },
      { link: 'back-login', view: 'login', texts: { h1: 'Entre no Norvalesk.' }, refusals: [] },
    ];
    for (const step of steps) {
      // A refusal left on the status line is cleared by the switch.
      await clickId(session, step.link);
      assert.deepEqual(await shownViews(session), [step.view], `${step.link} shows ${step.view}`);
      assert.equal(await text(session, 'access-status'), '', `${step.link} clears the status line`);
      for (const [selector, expected] of Object.entries(step.texts)) {
        assert.equal((await viewText(session, step.view, selector)).trim(), expected, `${step.view} ${selector}`);
      }
      assert.equal((await viewText(session, step.view, '.secure-note')).trim(), '◎ Autenticação protegida pelo Firebase • Conexão criptografada');
      for (const refusal of step.refusals) {
        await session.execute('document.getElementById("access-status").textContent = ""');
        await fill(session, refusal.fields);
        await clickId(session, refusal.submit);
        const what = `${step.view} with ${JSON.stringify(refusal.fields)}`;
        await eventually(async () => (await text(session, 'access-status')) === step.refusal, { what });
        assert.equal(await hasErrorStyle(session, 'access-status'), true, `${what}: error style`);
        assert.deepEqual(await shownViews(session), [step.view], `${what}: the view stays`);
        assert.equal(
          await session.execute('return document.getElementById(arguments[0]).disabled', refusal.submit),
          false,
          `${what}: the button stays enabled`,
        );
      }
    }
  });

  test('the connection panel tests the stand-in, saves the address across a reload and restores the default', async () => {
    const { session } = app;
    const panelStatus = () => text(session, 'connection-status');
    await click(session, '#connection-details summary');
    assert.equal(await session.execute('return document.getElementById("connection-details").open'), true);
    assert.equal(await stored(session, OVERRIDE_KEY), null);

    await fill(session, { 'connection-url': '   ' });
    await clickId(session, 'connection-test');
    assert.equal(await panelStatus(), 'Informe o endereço da API.');
    assert.equal(await hasErrorStyle(session, 'connection-status'), true);

    // Trailing slashes are dropped; testing stores nothing.
    await fill(session, { 'connection-url': `${standIn.url}//` });
    const healthBefore = (await standIn.requests()).filter((request) => request.path === '/health').length;
    await clickId(session, 'connection-test');
    await eventually(async () => /^A API respondeu em \d+ ms\. Salve para usar este endereço\.$/.test(await panelStatus()), {
      what: 'the success text of the test',
    });
    assert.equal(await hasErrorStyle(session, 'connection-status'), false);
    assert.equal((await standIn.requests()).filter((request) => request.path === '/health').length, healthBefore + 1);
    assert.equal(await stored(session, OVERRIDE_KEY), null, 'a test leaves the stored override alone');
    assert.equal(await text(session, 'access-status'), '', 'the panel writes only to its own line');

    await clickId(session, 'connection-save');
    assert.equal(await panelStatus(), 'Conexão salva. Tente entrar novamente.');
    assert.equal(await stored(session, OVERRIDE_KEY), standIn.url);

    await reloadSettled(session);
    await eventually(async () => (await fieldValue(session, 'connection-url')) === standIn.url, {
      what: 'the saved address in the field after the reload',
    });
    // The page asks the saved address for the service version.
    await eventually(async () => (await standIn.requests()).some((request) => request.path === '/version'), {
      what: 'the version check against the saved address',
    });

    await session.execute('document.getElementById("connection-details").open = true');
    await clickId(session, 'connection-reset');
    assert.equal(await panelStatus(), RESTORED);
    assert.equal(await hasErrorStyle(session, 'connection-status'), false);
    assert.equal(await fieldValue(session, 'connection-url'), '');
    assert.equal(await stored(session, OVERRIDE_KEY), null);
    await reloadSettled(session);
    assert.equal(await fieldValue(session, 'connection-url'), '');
  });

  test('a test against an address where nothing listens shows the failure text', async () => {
    const { session } = app;
    await session.execute('document.getElementById("connection-details").open = true');
    await fill(session, { 'connection-url': await deadAddress() });
    await clickId(session, 'connection-test');
    await eventually(async () => /^Sem resposta da API: Sem resposta: .+/.test(await text(session, 'connection-status')), {
      what: 'the failure text of the test',
    });
    assert.equal(await hasErrorStyle(session, 'connection-status'), true);
    assert.equal(await session.execute('return document.getElementById("connection-test").disabled'), false);
    assert.equal(await stored(session, OVERRIDE_KEY), null);
  });
});

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('access page with the development identity', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let standIn;
  before(async () => {
    standIn = await spawnStandIn();
    app = await startApp({ binary: devIdentityBinary });
    await app.session.execute('localStorage.clear(); localStorage.setItem(arguments[0], arguments[1])', OVERRIDE_KEY, standIn.url);
  });
  after(async () => {
    await app?.close();
    await standIn?.stop();
  });

  // Back on the access page from wherever the last case went; answers the account id it shows.
  async function openAccessPage(session) {
    await leavePageAndWait(session, 'location.replace("login.html")');
    // waitFor takes a read that a navigation cuts off as "not yet".
    await session.waitFor('return location.pathname === arguments[0]', { timeoutMs: 15_000, what: 'the access page' }, '/login.html');
    const line = await eventually(
      async () => (await shownViews(session))[0] === 'resume' && (await text(session, 'resume-email')),
      { what: 'the resume view' },
    );
    const account = /^Sessão de desenvolvimento · (\S+)$/.exec(line);
    assert.ok(account, `the account line shows the development session: ${JSON.stringify(line)}`);
    assert.equal(await text(session, 'resume-initial'), 'S');
    assert.equal(await text(session, 'access-status'), '');
    return account[1];
  }

  // `arrived`: the target page drew itself, so the wizard took the account rather than moving on.
  const wizard = { target: '/onboarding.html', status: 'Abrindo a configuração inicial…', arrived: 'return !!document.getElementById("wizard-status")' };
  const workspace = { target: '/index.html', status: 'Abrindo o Norvalesk…', arrived: 'return document.getElementById("root")?.childElementCount > 0' };
  const cases = [
    { completed: null, ...wizard },
    { completed: 'true', ...wizard },
    { completed: '1', ...workspace },
  ];
  for (const { completed, target, status, arrived } of cases) {
    test(`"Continuar" with the completed flag ${JSON.stringify(completed)} goes to ${target}`, async () => {
      const { session } = app;
      const account = await openAccessPage(session);
      if (completed === null) await session.execute('localStorage.removeItem(arguments[0])', COMPLETED_PREFIX + account);
      else await session.execute('localStorage.setItem(arguments[0], arguments[1])', COMPLETED_PREFIX + account, completed);
      const entries = await session.execute('return history.length');
      // The status line is set just ahead of the navigation: kept in the tab's session storage,
      // which outlives the page.
      await session.execute(`
        sessionStorage.removeItem('status-before-leaving');
        const status = document.getElementById('access-status');
        new MutationObserver(() => sessionStorage.setItem('status-before-leaving', status.textContent))
          .observe(status, { childList: true, characterData: true, subtree: true });`);
      await clickId(session, 'resume-continue');
      await session.waitFor('return location.pathname === arguments[0]', { timeoutMs: 15_000, what: target }, target);
      await waitForBridge(session);
      assert.equal(await session.execute('return sessionStorage.getItem("status-before-leaving")'), status);
      // Replaced, not pushed: the access page leaves no history entry.
      assert.equal(await session.execute('return history.length'), entries);
      await session.waitFor(arrived, { what: `${target} drawn` });
      assert.equal(await session.execute('return location.pathname'), target);
    });
  }

  test('password sign-in, sign-up and reset fail with their fallback texts', async () => {
    const { session } = app;
    await openAccessPage(session);
    await clickId(session, 'resume-other');
    await eventually(async () => (await shownViews(session))[0] === 'login', { what: 'the sign-in view' });
    const attempts = [
      { link: null, fields: { email: 'ana@escritorio.com.br', password: 'p' }, submit: 'sign-in', fallback: 'Não foi possível autenticar agora. Tente novamente.' },
      { link: 'go-signup', fields: { 'signup-email': 'ana@escritorio.com.br', 'signup-password': 'segredo1' }, submit: 'sign-up', fallback: 'Não foi possível criar a conta agora. Tente novamente.' },
      { link: 'go-login', then: 'go-reset', fields: { 'reset-email': 'ana@escritorio.com.br' }, submit: 'reset-submit', fallback: 'Não foi possível enviar o link agora. Tente novamente.' },
    ];
    for (const attempt of attempts) {
      for (const link of [attempt.link, attempt.then].filter(Boolean)) await clickId(session, link);
      await fill(session, attempt.fields);
      await clickId(session, attempt.submit);
      await eventually(async () => (await text(session, 'access-status')) === attempt.fallback, { what: `${attempt.submit}: ${attempt.fallback}` });
      assert.equal(await hasErrorStyle(session, 'access-status'), true);
      assert.equal(await session.execute('return document.getElementById(arguments[0]).disabled', attempt.submit), false);
    }
  });
});
