import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountLine, avatarLetter, startAccessPage } from './access-page';
import { authErrorText } from './auth-errors';
import { hasCompletedOnboarding } from './onboarding-keys';
import type { SessionState } from './ports';
import { byId, FIREBASE_USER, fakeSession, loadLoginDocument, makeDeps, settle, visibleView } from './test-kit';

const status = () => byId('access-status');
const submit = (formId: string) =>
  byId<HTMLFormElement>(formId).dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
const type = (id: string, value: string) => {
  byId<HTMLInputElement>(id).value = value;
};
const click = (id: string) => byId(id).click();

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('authErrorText', () => {
  const fallback = 'fallback';
  it.each<[unknown, string]>([
    [{ code: 'auth/invalid-credential' }, 'Não foi possível autenticar. Confira o e-mail e a senha.'],
    [{ code: 'auth/invalid-credential-extra' }, 'Não foi possível autenticar. Confira o e-mail e a senha.'],
    [{ code: 'auth/wrong-password' }, 'Não foi possível autenticar. Confira o e-mail e a senha.'],
    [{ code: 'auth/user-not-found' }, 'Não foi possível autenticar. Confira o e-mail e a senha.'],
    [{ code: 'auth/invalid-email' }, 'Confira o e-mail informado.'],
    [{ code: 'auth/email-already-in-use' }, 'Já existe uma conta com este e-mail — volte e entre com ela.'],
    [{ code: 'auth/weak-password' }, 'A senha precisa de pelo menos 6 caracteres.'],
    [{ code: 'auth/too-many-requests' }, 'Muitas tentativas seguidas. Aguarde um pouco e tente de novo.'],
    [{ code: 'auth/network-request-failed' }, 'Sem resposta do Firebase. Verifique a conexão e tente de novo.'],
    [{ code: 'auth/operation-not-allowed' }, fallback],
    [{ code: 'xauth/invalid-email' }, fallback],
    [new Error('firebase_auth_unavailable_in_dev_mode'), fallback],
    ['auth/invalid-email', fallback],
    [null, fallback],
  ])('%j', (error, text) => {
    expect(authErrorText(error, fallback)).toBe(text);
  });
});

describe('hasCompletedOnboarding', () => {
  it.each<[string | null, boolean]>([
    ['1', true],
    ['true', false],
    ['', false],
    [null, false],
  ])('stored %j → %s', (value, expected) => {
    if (value !== null) localStorage.setItem('norvalesk.onboarding.completed.acc', value);
    expect(hasCompletedOnboarding('acc')).toBe(expected);
  });

  it('storage that throws counts as not completed', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(hasCompletedOnboarding('acc')).toBe(false);
  });
});

describe('resume account line and avatar', () => {
  it.each<[SessionState, string, string]>([
    [{ kind: 'firebase', subject: 'u', email: 'ana@x.com' }, 'ana@x.com', 'A'],
    [{ kind: 'dev', subject: 'dev-user', email: null }, 'Sessão de desenvolvimento · dev-user', 'S'],
    [{ kind: 'firebase', subject: 'u', email: null }, 'sessão sem e-mail', 'S'],
    [{ kind: 'firebase', subject: 'u', email: '9ana@x.com' }, '9ana@x.com', 'N'],
    [{ kind: 'firebase', subject: 'u', email: 'élida@x.com' }, 'élida@x.com', 'N'],
    [{ kind: 'firebase', subject: 'u', email: 'Ébano@x.com' }, 'Ébano@x.com', 'N'],
  ])('%j', (state, line, letter) => {
    expect(accountLine(state)).toBe(line);
    expect(avatarLetter(line)).toBe(letter);
  });
});

describe('page start', () => {
  it('a missing element stops the page with its id', () => {
    const deps = makeDeps();
    document.getElementById('password')!.remove();
    expect(() => startAccessPage(deps)).toThrow('missing element #password');
  });

  it('a missing view is named by its selector', () => {
    const deps = makeDeps();
    document.querySelector('[data-view="reset"]')!.remove();
    expect(() => startAccessPage(deps)).toThrow('missing element [data-view="reset"]');
  });

  it('without a saved session shows the sign-in view and starts the later checks', async () => {
    const deps = makeDeps();
    (deps.connection.readOverride as ReturnType<typeof vi.fn>).mockReturnValue('http://127.0.0.1:9000');
    const page = startAccessPage(deps);
    expect(status().textContent).toBe('Verificando a sessão…');
    await page.started;
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe('');
    expect(byId<HTMLInputElement>('remember-me').checked).toBe(true);
    expect(byId<HTMLInputElement>('connection-url').value).toBe('http://127.0.0.1:9000');
    expect(deps.shell.checkUpdate).toHaveBeenCalledOnce();
  });

  it('a look-up that finds no session late keeps what the user began meanwhile', async () => {
    let finish: (state: null) => void = () => undefined;
    const deps = makeDeps({ session: fakeSession({ restore: vi.fn(() => new Promise<null>((resolve) => (finish = resolve))) }) });
    const page = startAccessPage(deps);
    submit('sign-in-form');
    expect(status().textContent).toBe('Preencha o e-mail e a senha.');
    finish(null);
    await page.started;
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe('Preencha o e-mail e a senha.');
  });

  it.each<[string | null, string, string]>([
    ['1', 'index.html', 'Abrindo o Norvalesk…'],
    ['yes', 'onboarding.html', 'Abrindo a configuração inicial…'],
    [null, 'onboarding.html', 'Abrindo a configuração inicial…'],
  ])('a restored session with completed flag %j continues to %s', async (flag, target, text) => {
    if (flag !== null) localStorage.setItem(`norvalesk.onboarding.completed.${FIREBASE_USER.subject}`, flag);
    const deps = makeDeps({
      session: fakeSession({ restore: vi.fn(async () => FIREBASE_USER), currentState: vi.fn(() => FIREBASE_USER) }),
    });
    await startAccessPage(deps).started;
    expect(visibleView()).toBe('resume');
    expect(byId('resume-email').textContent).toBe('ana@escritorio.com.br');
    expect(byId('resume-initial').textContent).toBe('A');
    click('resume-continue');
    expect(status().textContent).toBe('Validando a sessão…');
    await settle();
    expect(deps.navigate).toHaveBeenCalledExactlyOnceWith(target);
    expect(status().textContent).toBe(text);
  });

  it('a saved session whose token cannot be obtained falls back to the sign-in form', async () => {
    const deps = makeDeps({
      session: fakeSession({
        restore: vi.fn(async () => FIREBASE_USER),
        currentState: vi.fn(() => FIREBASE_USER),
        authorizationHeaders: vi.fn(async () => Promise.reject(new Error('auth/user-token-expired'))),
      }),
    });
    await startAccessPage(deps).started;
    click('resume-continue');
    await settle();
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe('A sessão salva expirou. Entre novamente com o seu e-mail.');
    expect(status().classList.contains('is-error')).toBe(true);
    expect(deps.navigate).not.toHaveBeenCalled();
  });

  it('"Entrar com outra conta" signs out and shows the sign-in view even when the sign-out fails', async () => {
    const session = fakeSession({
      restore: vi.fn(async () => FIREBASE_USER),
      signOut: vi.fn(async () => Promise.reject(new Error('offline'))),
    });
    await startAccessPage(makeDeps({ session })).started;
    click('resume-other');
    await settle();
    expect(session.signOut).toHaveBeenCalledOnce();
    expect(visibleView()).toBe('login');
  });

  it('the development identity resumes with its user id and enters under it', async () => {
    const dev: SessionState = { kind: 'dev', subject: 'dev-user', email: null };
    localStorage.setItem('norvalesk.onboarding.completed.dev-user', '1');
    const session = fakeSession({ restore: vi.fn(async () => dev), currentState: vi.fn(() => dev) });
    const deps = makeDeps({ desktop: false, devAuth: true, session });
    await startAccessPage(deps).started;
    expect(session.completeGoogleRedirect).not.toHaveBeenCalled();
    expect(byId('resume-email').textContent).toBe('Sessão de desenvolvimento · dev-user');
    click('resume-continue');
    await settle();
    expect(deps.navigate).toHaveBeenCalledWith('index.html');
  });

  describe('outside the desktop shell', () => {
    it('a finished Google redirect enters at once and starts nothing else', async () => {
      const session = fakeSession({ completeGoogleRedirect: vi.fn(async () => FIREBASE_USER) });
      const deps = makeDeps({ desktop: false, session });
      (deps.connection.readOverride as ReturnType<typeof vi.fn>).mockReturnValue('http://127.0.0.1:9000');
      await startAccessPage(deps).started;
      expect(deps.navigate).toHaveBeenCalledWith('onboarding.html');
      expect(session.restore).not.toHaveBeenCalled();
      expect(byId<HTMLInputElement>('connection-url').value).toBe('');
    });

    it('a failed Google redirect offers e-mail and password and still sets up the panel', async () => {
      const session = fakeSession({ completeGoogleRedirect: vi.fn(async () => 'failed' as const) });
      const deps = makeDeps({ desktop: false, session });
      (deps.connection.readOverride as ReturnType<typeof vi.fn>).mockReturnValue('http://127.0.0.1:9000');
      await startAccessPage(deps).started;
      expect(visibleView()).toBe('login');
      expect(status().textContent).toBe(
        'A entrada com Google não retornou a esta janela. Use e-mail e senha — nada foi bloqueado.',
      );
      expect(session.restore).not.toHaveBeenCalled();
      expect(byId<HTMLInputElement>('connection-url').value).toBe('http://127.0.0.1:9000');
    });

    it('neither update check runs, the version is not stored and the version line stays hidden', async () => {
      const deps = makeDeps({ desktop: false });
      await startAccessPage(deps).started;
      await settle();
      expect(deps.shell.checkUpdate).not.toHaveBeenCalled();
      expect(deps.versions.storeAppVersion).not.toHaveBeenCalled();
      expect(byId('build-label').hidden).toBe(true);
      expect(byId('update-card').hidden).toBe(true);
    });
  });
});

describe('forms', () => {
  async function started(overrides: Parameters<typeof makeDeps>[0] = {}) {
    const deps = makeDeps(overrides);
    await startAccessPage(deps).started;
    return deps;
  }

  it.each<[string, string, string]>([
    ['', 'x', 'Preencha o e-mail e a senha.'],
    ['   ', 'x', 'Preencha o e-mail e a senha.'],
    ['ana@x.com', '', 'Preencha o e-mail e a senha.'],
  ])('sign-in refuses e-mail %j with password %j before any request', async (email, password, text) => {
    const deps = await started();
    type('email', email);
    type('password', password);
    submit('sign-in-form');
    expect(status().textContent).toBe(text);
    expect(deps.session.signInWithPassword).not.toHaveBeenCalled();
  });

  it('sign-in applies the remember choice, sends the trimmed e-mail and a 1-character password, then enters', async () => {
    const deps = await started();
    type('email', '  ana@x.com ');
    type('password', 'p');
    byId<HTMLInputElement>('remember-me').checked = false;
    submit('sign-in-form');
    expect(byId<HTMLButtonElement>('sign-in').disabled).toBe(true);
    expect(status().textContent).toBe('Autenticando…');
    await settle();
    expect(deps.session.applyRememberPreference).toHaveBeenCalledWith(false);
    expect(deps.session.signInWithPassword).toHaveBeenCalledWith('ana@x.com', 'p');
    expect(deps.navigate).toHaveBeenCalledWith('onboarding.html');
    expect(byId<HTMLButtonElement>('sign-in').disabled).toBe(false);
  });

  it.each<[string, string, unknown, string]>([
    ['sign-in-form', 'sign-in', { code: 'auth/wrong-password' }, 'Não foi possível autenticar. Confira o e-mail e a senha.'],
    ['sign-in-form', 'sign-in', new Error('firebase_auth_unavailable_in_dev_mode'), 'Não foi possível autenticar agora. Tente novamente.'],
    ['sign-up-form', 'sign-up', { code: 'auth/email-already-in-use' }, 'Já existe uma conta com este e-mail — volte e entre com ela.'],
    ['sign-up-form', 'sign-up', new Error('x'), 'Não foi possível criar a conta agora. Tente novamente.'],
    ['reset-form', 'reset-submit', { code: 'auth/invalid-email' }, 'Confira o e-mail informado.'],
    ['reset-form', 'reset-submit', new Error('x'), 'Não foi possível enviar o link agora. Tente novamente.'],
  ])('%s failing with %j shows its text and enables %s again', async (form, button, error, text) => {
    const fail = vi.fn(async () => Promise.reject(error));
    const deps = await started({
      session: fakeSession({ signInWithPassword: fail, createUserWithPassword: fail, sendPasswordReset: fail }),
    });
    for (const id of ['email', 'signup-email', 'reset-email']) type(id, 'ana@x.com');
    type('password', 'secret1');
    type('signup-password', 'secret1');
    submit(form);
    await settle();
    expect(status().textContent).toBe(text);
    expect(status().classList.contains('is-error')).toBe(true);
    expect(byId<HTMLButtonElement>(button).disabled).toBe(false);
    expect(console.error).toHaveBeenCalled();
    expect(deps.navigate).not.toHaveBeenCalled();
  });

  it.each<[string, string, boolean]>([
    ['ana@x.com', '12345', false],
    ['', '123456', false],
    ['ana@x.com', '123456', true],
  ])('sign-up with e-mail %j and password %j sends: %s', async (email, password, sent) => {
    const deps = await started();
    type('signup-email', email);
    type('signup-password', password);
    submit('sign-up-form');
    await settle();
    if (sent) {
      expect(deps.session.createUserWithPassword).toHaveBeenCalledWith(email, password);
      expect(deps.session.applyRememberPreference).not.toHaveBeenCalled();
      expect(deps.navigate).toHaveBeenCalledWith('onboarding.html');
    } else {
      expect(deps.session.createUserWithPassword).not.toHaveBeenCalled();
      expect(status().textContent).toBe('Informe o e-mail e uma senha de pelo menos 6 caracteres.');
    }
  });

  it('reset refuses an empty e-mail', async () => {
    const deps = await started();
    click('go-reset');
    type('reset-email', '  ');
    submit('reset-form');
    expect(status().textContent).toBe('Informe o e-mail da sua conta.');
    expect(deps.session.sendPasswordReset).not.toHaveBeenCalled();
  });

  it('a sent reset link is confirmed and the sign-in view returns after 4 s', async () => {
    const deps = await started();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    click('go-reset');
    expect(visibleView()).toBe('reset');
    type('reset-email', ' ana@x.com ');
    submit('reset-form');
    expect(status().textContent).toBe('Enviando o link…');
    await settle();
    expect(deps.session.sendPasswordReset).toHaveBeenCalledWith('ana@x.com');
    expect(status().textContent).toBe('Enviamos o link de recuperação para ana@x.com. Confira a caixa de entrada.');
    vi.advanceTimersByTime(3999);
    expect(visibleView()).toBe('reset');
    expect(byId<HTMLButtonElement>('reset-submit').disabled).toBe(true);
    vi.advanceTimersByTime(1);
    expect(visibleView()).toBe('login');
    expect(status().textContent).toBe('');
    expect(byId<HTMLButtonElement>('reset-submit').disabled).toBe(false);
  });

  it('the view links switch views and clear the status line', async () => {
    await started();
    const steps: Array<[string, string]> = [
      ['go-signup', 'signup'],
      ['go-login', 'login'],
      ['go-reset', 'reset'],
      ['back-login', 'login'],
    ];
    for (const [link, view] of steps) {
      status().textContent = 'old';
      status().classList.add('is-error');
      click(link);
      expect(visibleView()).toBe(view);
      expect(status().textContent).toBe('');
      expect(status().classList.contains('is-error')).toBe(false);
    }
  });

  it.each([
    ['toggle-password', 'password'],
    ['toggle-signup-password', 'signup-password'],
  ])('%s shows and hides %s', async (eye, field) => {
    await started();
    const input = byId<HTMLInputElement>(field);
    click(eye);
    expect([input.type, byId(eye).getAttribute('aria-label')]).toEqual(['text', 'Ocultar senha']);
    click(eye);
    expect([input.type, byId(eye).getAttribute('aria-label')]).toEqual(['password', 'Mostrar senha']);
  });
});

describe('the page markup', () => {
  it('keeps the fixed texts and field settings', () => {
    loadLoginDocument();
    const email = byId<HTMLInputElement>('email');
    expect([email.type, email.autocomplete]).toEqual(['email', 'username']);
    expect(byId<HTMLInputElement>('signup-password').minLength).toBe(6);
    for (const form of ['sign-in-form', 'sign-up-form', 'reset-form']) expect(byId<HTMLFormElement>(form).noValidate).toBe(true);
    expect(byId('update-card').hidden).toBe(true);
    expect(byId('update-install').textContent).toBe('Atualizar e reiniciar');
    expect(byId('build-label').hidden).toBe(true);
    expect(document.querySelector('#connection-details summary')!.textContent).toBe(
      'Problemas para entrar? Configurar a conexão da API',
    );
    expect(document.querySelector('.sample-card')!.getAttribute('aria-hidden')).toBe('true');
    expect(document.querySelectorAll('.secure-note')).toHaveLength(4);
  });
});
