// The parts of the access page that need the desktop shell: Google through the relay,
// the update card and the version line; and the connection panel.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VersionInfo } from '../shared/config';
import { startAccessPage } from './access-page';
import { byId, FIREBASE_USER, fakeSession, makeDeps, settle, visibleView } from './test-kit';

const GOOGLE_FAILED = 'A entrada com Google não completou no navegador. Use e-mail e senha — nada foi bloqueado.';
const status = () => byId('access-status');
const click = (id: string) => byId(id).click();

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
});

async function started(overrides: Parameters<typeof makeDeps>[0] = {}) {
  const deps = makeDeps(overrides);
  await startAccessPage(deps).started;
  await settle();
  return deps;
}

describe('Google sign-in inside the shell', () => {
  it('subscribes before starting the relay, sends the settings and a fresh state, then signs in with the token', async () => {
    const deps = await started();
    click('google-sign-in');
    expect(status().textContent).toBe('O Google abriu no seu navegador. Conclua por lá — esta janela espera.');
    await settle();
    const relayCalls = deps.shell.calls.filter((call) => call.command.includes('google'));
    expect(relayCalls.map((call) => call.command)).toEqual(['listen google-login', 'google_login_start']);
    const args = relayCalls[1]!.args as { config: string; state: string };
    expect(args.config).toBe('{"apiKey":"key-1","authDomain":"example.firebaseapp.com","projectId":"proj"}');
    expect(args.state).toMatch(/^[0-9a-f]{32}$/);
    expect(args.state.slice(0, 6)).toBe('001122');
    deps.shell.emit({ idToken: 'google-id-token' });
    await settle();
    expect(deps.session.signInWithGoogleCredential).toHaveBeenCalledWith('google-id-token');
    expect(deps.navigate).toHaveBeenCalledWith('onboarding.html');
    expect(deps.shell.listenerCount).toBe(0);
  });

  it.each<[string, unknown]>([
    ['the relay reports an error', { error: 'popup_closed' }],
    ['the payload has an empty token', { idToken: '' }],
    ['the payload is not an object', 'nonsense'],
  ])('%s: the sign-in view shows the Google failure text', async (_name, payload) => {
    const deps = await started();
    click('go-signup');
    click('google-sign-up');
    await settle();
    deps.shell.emit(payload);
    await settle();
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe(GOOGLE_FAILED);
    expect(deps.session.signInWithGoogleCredential).not.toHaveBeenCalled();
  });

  it.each<[string, Parameters<typeof makeDeps>[0]]>([
    ['the command fails', {}],
    ['the credential is refused', { session: fakeSession({ signInWithGoogleCredential: vi.fn(async () => Promise.reject(new Error('auth/invalid-credential'))) }) }],
  ])('%s: the Google failure text, nothing more', async (name, overrides) => {
    const deps = await started(overrides);
    if (name.includes('command')) deps.shell.answers.set('google_login_start', async () => Promise.reject('could not open the system browser: x'));
    click('google-sign-in');
    await settle();
    if (!name.includes('command')) deps.shell.emit({ idToken: 'tok' });
    await settle();
    expect(status().textContent).toBe(GOOGLE_FAILED);
    expect(deps.navigate).not.toHaveBeenCalled();
    expect(deps.shell.listenerCount).toBe(0);
  });

  it('a look-up that finds no session late keeps the Google texts', async () => {
    let finish: (state: null) => void = () => undefined;
    const deps = makeDeps({ session: fakeSession({ restore: vi.fn(() => new Promise<null>((resolve) => (finish = resolve))) }) });
    const page = startAccessPage(deps);
    click('google-sign-in');
    await settle();
    finish(null);
    await page.started;
    expect(status().textContent).toBe('O Google abriu no seu navegador. Conclua por lá — esta janela espera.');
    deps.shell.emit({ error: 'popup_closed' });
    await settle();
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe(GOOGLE_FAILED);
  });

  it('no event within 300 s ends the wait with the failure text; a late event is taken by no one', async () => {
    const deps = await started();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    click('google-sign-in');
    await settle();
    vi.advanceTimersByTime(299_999);
    await settle();
    expect(status().textContent).not.toBe(GOOGLE_FAILED);
    vi.advanceTimersByTime(1);
    await settle();
    expect(status().textContent).toBe(GOOGLE_FAILED);
    deps.shell.emit({ idToken: 'late' });
    await settle();
    expect(deps.session.signInWithGoogleCredential).not.toHaveBeenCalled();
  });

  it('one event ends the waits of two attempts', async () => {
    const deps = await started();
    click('google-sign-in');
    click('google-sign-in');
    await settle();
    expect(deps.shell.calls.filter((call) => call.command === 'google_login_start')).toHaveLength(2);
    deps.shell.emit({ idToken: 'first' });
    await settle();
    expect(deps.session.signInWithGoogleCredential).toHaveBeenCalledTimes(2);
    expect(deps.shell.listenerCount).toBe(0);
  });

  it('outside the shell the page itself goes to Google; under the development identity that fails with the same text', async () => {
    const browser = await started({ desktop: false });
    click('google-sign-in');
    await settle();
    expect(browser.session.signInWithGoogle).toHaveBeenCalledOnce();
    expect(browser.shell.invoke).not.toHaveBeenCalled();

    const dev = await started({
      desktop: false,
      devAuth: true,
      session: fakeSession({ signInWithGoogle: vi.fn(async () => Promise.reject(new Error('firebase_auth_unavailable_in_dev_mode'))) }),
    });
    click('google-sign-in');
    await settle();
    expect(dev.session.signInWithGoogle).toHaveBeenCalledOnce();
    expect(status().textContent).toBe(GOOGLE_FAILED);
  });
});

describe('connection panel', () => {
  const connectionStatus = () => byId('connection-status');
  const typeAddress = (value: string) => {
    byId<HTMLInputElement>('connection-url').value = value;
  };

  it.each(['connection-test', 'connection-save'])('%s with an empty field asks for the address', async (button) => {
    const deps = await started();
    typeAddress('  // ');
    typeAddress(' ');
    click(button);
    expect(connectionStatus().textContent).toBe('Informe o endereço da API.');
    expect(connectionStatus().classList.contains('is-error')).toBe(true);
    expect(deps.connection.probe).not.toHaveBeenCalled();
    expect(deps.connection.writeOverride).not.toHaveBeenCalled();
  });

  it.each<[boolean, number | null, string, string]>([
    [true, 42, 'A API respondeu.', 'A API respondeu em 42 ms. Salve para usar este endereço.'],
    [false, 7, 'HTTP 503', 'Sem resposta da API: HTTP 503'],
    [false, null, 'Sem resposta: Failed to fetch', 'Sem resposta da API: Sem resposta: Failed to fetch'],
  ])('testing (ok %s) reports the probe and stores nothing', async (ok, latencyMs, detail, text) => {
    const deps = await started();
    (deps.connection.probe as ReturnType<typeof vi.fn>).mockResolvedValue({ ok, latencyMs, detail });
    typeAddress(' http://127.0.0.1:9000/// ');
    click('connection-test');
    expect(byId<HTMLButtonElement>('connection-test').disabled).toBe(true);
    expect(connectionStatus().textContent).toBe('Testando…');
    await settle();
    expect(deps.connection.probe).toHaveBeenCalledWith('http://127.0.0.1:9000');
    expect(connectionStatus().textContent).toBe(text);
    expect(connectionStatus().classList.contains('is-error')).toBe(!ok);
    expect(byId<HTMLButtonElement>('connection-test').disabled).toBe(false);
    expect(deps.connection.writeOverride).not.toHaveBeenCalled();
    expect(status().textContent).toBe('');
  });

  it.each<[string, string | null, string]>([
    ['http://localhost:8080/', null, 'Conexão restaurada para o padrão da instalação. Tente entrar.'],
    ['localhost:8080', 'localhost:8080', 'Conexão salva. Tente entrar novamente.'],
    ['https://api.example.com.br/v1/', 'https://api.example.com.br/v1', 'Conexão salva. Tente entrar novamente.'],
  ])('saving %j writes %j', async (typed, stored, text) => {
    const deps = await started();
    typeAddress(typed);
    click('connection-save');
    expect(deps.connection.writeOverride).toHaveBeenCalledExactlyOnceWith(stored);
    expect(connectionStatus().textContent).toBe(text);
  });

  it('"Restaurar padrão" removes the override and empties the field', async () => {
    const deps = await started();
    typeAddress('https://api.example.com.br');
    click('connection-reset');
    expect(deps.connection.writeOverride).toHaveBeenCalledExactlyOnceWith(null);
    expect(byId<HTMLInputElement>('connection-url').value).toBe('');
    expect(connectionStatus().textContent).toBe('Conexão restaurada para o padrão da instalação. Tente entrar.');
  });
});

describe('version line', () => {
  it.each<[string, string]>([
    ['  1a2b3c4d5e6f  ', 'Versão 0.2.33 · build 1a2b3c4'],
    ['abc', 'Versão 0.2.33 · build abc'],
    ['   ', 'Versão 0.2.33'],
  ])('revision %j shows %j', async (buildRevision, text) => {
    await started({ buildRevision });
    expect(byId('build-label').hidden).toBe(false);
    expect(byId('build-label').textContent).toBe(text);
  });

  it('without the shell version the line stays hidden and the failure is logged', async () => {
    const deps = makeDeps();
    deps.shell.version = async () => Promise.reject('no version');
    await startAccessPage(deps).started;
    await settle();
    expect(byId('build-label').hidden).toBe(true);
    expect(console.error).toHaveBeenCalledWith('app version unavailable', 'no version');
  });
});

describe('update card', () => {
  const card = () => byId('update-card');
  const detail = () => byId('update-detail').textContent;
  const button = () => byId<HTMLButtonElement>('update-install');
  const service = (info: VersionInfo | null) => vi.fn(async () => info);
  const release = (latestVersion: string, minVersion: string): VersionInfo => ({
    latestVersion,
    minVersion,
    downloadUrl: 'https://downloads.example.com/n.deb',
  });

  it.each<[string, VersionInfo | null, string | null]>([
    ['current', release('0.2.33', '0.2.0'), null],
    ['older service', release('0.2.4', '0.2.0'), null],
    ['no answer', null, null],
    [
      'newer',
      release('0.2.40', '0.2.0'),
      'Versão 0.2.40 disponível. A atualização automática não respondeu — baixe pelo navegador se preferir.',
    ],
    [
      'unsupported',
      release('0.3.1', '0.3.0'),
      'A sua versão (0.2.33) não é mais compatível. Baixe a 0.3.1 para continuar usando o Norvalesk.',
    ],
  ])('running 0.2.33, service %s', async (_name, info, text) => {
    const deps = await started({ versions: { storeAppVersion: vi.fn(), fetchServiceVersion: service(info) } });
    expect(deps.versions.storeAppVersion).toHaveBeenCalledWith('0.2.33');
    expect(card().hidden).toBe(text === null);
    if (text !== null) {
      expect(detail()).toBe(text);
      expect(button().textContent).toBe('Baixar no navegador');
    }
  });

  it('the browser download opens the installer address; a refusal shows its text and the button stays usable', async () => {
    const deps = await started({ versions: { storeAppVersion: vi.fn(), fetchServiceVersion: service(release('0.2.40', '0.2.0')) } });
    deps.shell.answers.set('open_external', async () => Promise.reject('refused'));
    click('update-install');
    await settle();
    expect(deps.shell.calls.at(-1)).toEqual({ command: 'open_external', args: { url: 'https://downloads.example.com/n.deb' } });
    expect(status().textContent).toBe('Não foi possível abrir o navegador. O endereço está no painel de conexão abaixo.');
    expect(button().disabled).toBe(false);
    click('update-install');
    await settle();
    expect(deps.shell.calls.filter((call) => call.command === 'open_external')).toHaveLength(2);
  });

  it.each<[string | null | undefined, string]>([
    ['Correções.', 'Versão 0.3.0 — Correções.'],
    ['x'.repeat(250), `Versão 0.3.0 — ${'x'.repeat(200)}`],
    ['', 'Versão 0.3.0.'],
    [null, 'Versão 0.3.0.'],
    [undefined, 'Versão 0.3.0.'],
  ])('a signed update with notes %j reads %j', async (body, text) => {
    const shell = makeDeps().shell;
    shell.update = async () => ({ version: '0.3.0', body });
    await started({ shell });
    expect(card().hidden).toBe(false);
    expect(detail()).toBe(text);
    expect(button().textContent).toBe('Atualizar e reiniciar');
  });

  it('installing downloads, installs and restarts', async () => {
    const shell = makeDeps().shell;
    shell.update = async () => ({ version: '0.3.0' });
    const deps = await started({ shell });
    click('update-install');
    expect(button().disabled).toBe(true);
    expect(status().textContent).toBe('Baixando a atualização…');
    await settle();
    expect(deps.shell.calls.map((call) => call.command).slice(-2)).toEqual([
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
  });

  it.each(['plugin:updater|download_and_install', 'plugin:process|restart'])(
    'a failing %s enables the button again with the failure text',
    async (failing) => {
      const shell = makeDeps().shell;
      shell.update = async () => ({ version: '0.3.0' });
      shell.answers.set(failing, async () => Promise.reject('signature mismatch'));
      await started({ shell });
      click('update-install');
      await settle();
      expect(button().disabled).toBe(false);
      expect(status().textContent).toBe('A atualização falhou. Baixe o instalador do release.');
      expect(status().classList.contains('is-error')).toBe(true);
    },
  );

  it('a failed install falls back to the service\'s browser download when the service named one', async () => {
    const shell = makeDeps().shell;
    shell.update = async () => ({ version: '0.3.0' });
    shell.answers.set('plugin:updater|download_and_install', async () => Promise.reject('cannot install over /usr/bin/norvalesk'));
    await started({ shell, versions: { storeAppVersion: vi.fn(), fetchServiceVersion: service(release('0.3.0', '0.2.0')) } });
    expect(button().textContent).toBe('Atualizar e reiniciar');
    click('update-install');
    await settle();
    expect(status().textContent).toBe('A atualização falhou. Baixe o instalador do release.');
    expect(detail()).toBe('Versão 0.3.0 disponível. A atualização automática não respondeu — baixe pelo navegador se preferir.');
    expect(button().textContent).toBe('Baixar no navegador');
    click('update-install');
    await settle();
    expect(shell.calls.at(-1)).toEqual({ command: 'open_external', args: { url: 'https://downloads.example.com/n.deb' } });
    expect(shell.calls.filter((call) => call.command === 'plugin:updater|download_and_install')).toHaveLength(1);
  });

  it('a failing updater check is only logged', async () => {
    const shell = makeDeps().shell;
    shell.update = async () => Promise.reject('manifest unreachable');
    await started({ shell });
    expect(card().hidden).toBe(true);
    expect(console.error).toHaveBeenCalledWith('update check failed', 'manifest unreachable');
  });

  it('when both checks find a newer build the card makes one offer: the signed install', async () => {
    const shell = makeDeps().shell;
    let releaseUpdate: (value: unknown) => void = () => undefined;
    shell.update = () => new Promise((resolve) => (releaseUpdate = resolve));
    await started({ shell, versions: { storeAppVersion: vi.fn(), fetchServiceVersion: service(release('0.2.40', '0.2.0')) } });
    expect(button().textContent).toBe('Baixar no navegador');
    releaseUpdate({ version: '0.3.0' });
    await settle();
    expect(detail()).toBe('Versão 0.3.0.');
    expect(button().textContent).toBe('Atualizar e reiniciar');
    click('update-install');
    await settle();
    const commands = shell.calls.map((call) => call.command);
    expect(commands).toContain('plugin:updater|download_and_install');
    expect(commands).not.toContain('open_external');
  });

  it('the service check leaves a card the shell check already showed', async () => {
    const shell = makeDeps().shell;
    shell.update = async () => ({ version: '0.3.0' });
    let answer: (info: VersionInfo) => void = () => undefined;
    const fetchServiceVersion = vi.fn(() => new Promise<VersionInfo>((resolve) => (answer = resolve)));
    await started({ shell, versions: { storeAppVersion: vi.fn(), fetchServiceVersion } });
    answer(release('0.2.40', '0.2.0'));
    await settle();
    expect(detail()).toBe('Versão 0.3.0.');
    expect(button().textContent).toBe('Atualizar e reiniciar');
  });
});

it('a restored session entering does not wait for the update checks', async () => {
  const deps = makeDeps({
    session: fakeSession({ restore: vi.fn(async () => FIREBASE_USER), currentState: vi.fn(() => FIREBASE_USER) }),
  });
  deps.shell.update = () => new Promise(() => undefined);
  await startAccessPage(deps).started;
  click('resume-continue');
  await settle();
  expect(deps.navigate).toHaveBeenCalledWith('onboarding.html');
});
