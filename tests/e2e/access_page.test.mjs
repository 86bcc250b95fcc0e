// The access page inside the real shell: version line, the service's browser download
// through open_external, and a Google attempt that fails back to e-mail and password.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { spawnStandIn } from '../service/harness.mjs';
import { eventually, installFakeOpener, invoke, leavePageAndWait, startApp } from './lib/app.mjs';

const GOOGLE_FAILED = 'A entrada com Google não completou no navegador. Use e-mail e senha — nada foi bloqueado.';

const text = (session, id) => session.execute('return document.getElementById(arguments[0]).textContent', id);
const visible = (session, id) => session.execute('return !document.getElementById(arguments[0]).hidden', id);
// From script, not with the pointer: the element's own click() runs its handler.
const clickFromScript = (session, id) => session.execute('document.getElementById(arguments[0]).click()', id);

describe('access page in the desktop shell', () => {
  let app;
  let standIn;
  let opener;
  before(async () => {
    standIn = await spawnStandIn();
    opener = await installFakeOpener();
    app = await startApp({ env: opener.env });
    // Point the page at the stand-in and start it again, as the connection panel would.
    await leavePageAndWait(app.session, 'localStorage.setItem("norvalesk.api_base_url_override", arguments[0]); location.reload();', standIn.url);
  });
  after(async () => {
    await app?.close();
    await standIn?.stop();
  });

  test('the version line carries the shell version, which is stored for the workspace', async () => {
    const shellVersion = await invoke(app.session, 'plugin:app|version');
    assert.equal(shellVersion.ok, true);
    await eventually(() => visible(app.session, 'build-label'), { what: 'the version line' });
    assert.match(await text(app.session, 'build-label'), new RegExp(`^Versão ${shellVersion.value.replaceAll('.', '\\.')}( · build \\w{1,7})?$`));
    // The service check stores it once the shell has answered; it may land just after the line is drawn.
    await eventually(
      async () => (await app.session.execute('return localStorage.getItem("norvalesk.app_version")')) === shellVersion.value,
      { what: 'the stored application version' },
    );
  });

  test('by default the stand-in names the running version as the latest, and no update is offered', async () => {
    const { value: running } = await invoke(app.session, 'plugin:app|version');
    const answer = await (await fetch(`${standIn.url}/version`)).json();
    assert.equal(answer.latestVersion, running);
    await eventually(async () => (await standIn.requests()).some((request) => request.path === '/version'), {
      what: 'the page\'s version check',
    });
    // The card would show within milliseconds of the answer.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await visible(app.session, 'update-card'), false);
  });

  test('an older program gets the browser download, opened through the system browser', async (t) => {
    const { value: running } = await invoke(app.session, 'plugin:app|version');
    const latest = '9.0.0';
    if (running.startsWith('9.')) return t.skip('the packed version is not older than the stand-in answer');
    await standIn.fault({ path: '/version', status: 200, body: { latestVersion: latest, minVersion: '0.0.1', downloadUrl: 'https://downloads.example.com/n.deb' } });
    await leavePageAndWait(app.session, 'location.reload()');
    await eventually(() => visible(app.session, 'update-card'), { timeoutMs: 10_000, what: 'the update card' });
    assert.equal(
      await text(app.session, 'update-detail'),
      `Versão ${latest} disponível. A atualização automática não respondeu — baixe pelo navegador se preferir.`,
    );
    assert.equal(await text(app.session, 'update-install'), 'Baixar no navegador');
    await clickFromScript(app.session, 'update-install');
    await eventually(async () => (await opener.opened()).includes('https://downloads.example.com/n.deb'), {
      what: 'the installer address handed to the system browser',
    });
  });

  test('a Google attempt that does not complete shows the failure text', async () => {
    const openedBefore = (await opener.opened()).length;
    await clickFromScript(app.session, 'google-sign-in');
    // With the relay in the build the browser gets its address: report an error to it as its page would.
    const relay = await eventually(
      async () => (await opener.opened()).slice(openedBefore).find((address) => address.startsWith('http://localhost:')) ??
        ((await text(app.session, 'access-status')) === GOOGLE_FAILED ? 'none' : null),
      { timeoutMs: 10_000, what: 'a relay address or the failure text' },
    );
    if (relay !== 'none') {
      const page = await (await fetch(relay)).text();
      const state = /const\s+STATE\s*=\s*("[0-9a-f]{32}")/.exec(page);
      assert.ok(state, 'the relay page carries the attempt state');
      const answer = await fetch(new URL('relay', relay), {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ state: JSON.parse(state[1]), error: 'auth/popup-closed-by-user' }),
      });
      assert.equal(answer.status, 204);
    }
    await eventually(async () => (await text(app.session, 'access-status')) === GOOGLE_FAILED, { what: 'the Google failure text' });
    assert.equal(await app.session.execute('return document.querySelector(\'[data-view="login"]\').hidden'), false);
  });

  test('the sign-in SDK, fetched on demand, is allowed by the page policy and answers a password sign-in', async (t) => {
    await leavePageAndWait(app.session, 'location.reload()');
    // The version line is drawn by the page's script, so its handlers are in place.
    await eventually(() => visible(app.session, 'build-label'), { what: 'the version line' });
    const identity = await eventually(
      async () => {
        if ((await text(app.session, 'resume-email')).startsWith('Sessão de desenvolvimento')) return 'dev';
        return (await text(app.session, 'access-status')) === '' ? 'firebase' : null;
      },
      { what: 'the session check to finish' },
    );
    if (identity === 'dev') return t.skip('this build signs in with the development identity');
    await app.session.execute(`
      document.getElementById('email').value = 'ana@escritorio.com.br';
      document.getElementById('password').value = 'segredo1';
      document.getElementById('sign-in').click();`);
    // Firebase's servers are out of reach: only the loaded SDK reports its network failure.
    await eventually(
      async () => (await text(app.session, 'access-status')) === 'Sem resposta do Firebase. Verifique a conexão e tente de novo.',
      { timeoutMs: 20_000, what: 'the SDK\'s network failure text' },
    );
  });
});
