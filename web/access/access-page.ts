// The access page: session resume, e-mail sign-in, sign-up, password reset, Google,
// then the way into the wizard or the workspace.
import { authErrorText } from './auth-errors';
import { setUpConnectionPanel } from './connection-panel';
import { findAccessElements, VIEW_NAMES, type AccessElements, type ViewName } from './elements';
import { relayGoogleToken } from './google-sign-in';
import { hasCompletedOnboarding } from './onboarding-keys';
import type { AccessDeps, SessionState } from './ports';
import { createUpdateChecks } from './update-card';
import { fillVersionLine } from './version-line';

const MIN_PASSWORD = 6;
const RESET_RETURN_MS = 4000;
const GOOGLE_FAILED = 'A entrada com Google não completou no navegador. Use e-mail e senha — nada foi bloqueado.';
const REDIRECT_FAILED = 'A entrada com Google não retornou a esta janela. Use e-mail e senha — nada foi bloqueado.';

export interface AccessPage {
  elements: AccessElements;
  /** Settles once the session question is answered and the later checks have been started. */
  started: Promise<void>;
}

export function accountLine(state: SessionState): string {
  if (state.email !== null) return state.email;
  if (state.kind === 'dev') return `Sessão de desenvolvimento · ${state.subject}`;
  return 'sessão sem e-mail';
}

export function avatarLetter(line: string): string {
  const first = (line[0] ?? '').toUpperCase();
  return first >= 'A' && first <= 'Z' && first.length === 1 ? first : 'N';
}

export function startAccessPage(deps: AccessDeps): AccessPage {
  const elements = findAccessElements(deps.document);
  const { session } = deps;

  const showStatus = (text: string, error = false): void => {
    elements.status.textContent = text;
    elements.status.classList.toggle('is-error', error);
  };

  // Set once the user submits a form or switches views.
  let userActed = false;

  const showView = (name: ViewName): void => {
    for (const view of VIEW_NAMES) elements.views[view].hidden = view !== name;
    showStatus('');
  };

  const enter = (state: SessionState): void => {
    if (hasCompletedOnboarding(state.subject)) {
      showStatus('Abrindo o Norvalesk…');
      deps.navigate('index.html');
    } else {
      showStatus('Abrindo a configuração inicial…');
      deps.navigate('onboarding.html');
    }
  };

  const updates = createUpdateChecks({
    document: deps.document,
    desktop: deps.desktop,
    shell: deps.shell,
    versions: deps.versions,
    showStatus,
  });

  const afterSessionSettled = (): void => {
    void updates.checkShellUpdate();
    void updates.checkServiceVersion();
    setUpConnectionPanel(elements, deps.connection);
  };

  const showResume = (state: SessionState): void => {
    const line = accountLine(state);
    elements.resumeEmail.textContent = line;
    elements.resumeInitial.textContent = avatarLetter(line);
    showView('resume');
  };

  elements.resumeContinue.addEventListener('click', () => {
    const state = session.currentState();
    if (state === null) {
      showView('login');
      return;
    }
    showStatus('Validando a sessão…');
    session.authorizationHeaders().then(
      () => enter(state),
      (error: unknown) => {
        console.error('saved session could not be validated', error);
        showView('login');
        showStatus('A sessão salva expirou. Entre novamente com o seu e-mail.', true);
      },
    );
  });

  elements.resumeOther.addEventListener('click', () => {
    session
      .signOut()
      .catch((error: unknown) => console.error('sign-out failed', error))
      .finally(() => showView('login'));
  });

  // One submit shape for the three forms: validate, lock the button, run, report.
  const handleSubmit = (
    form: HTMLFormElement,
    button: HTMLButtonElement,
    submit: () => { invalid: string } | { busy: string; fallback: string; what: string; run: () => Promise<void> },
  ): void => {
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      userActed = true;
      const plan = submit();
      if ('invalid' in plan) {
        showStatus(plan.invalid, true);
        return;
      }
      button.disabled = true;
      showStatus(plan.busy);
      plan.run().then(
        () => undefined,
        (error: unknown) => {
          console.error(`${plan.what} failed`, error);
          showStatus(authErrorText(error, plan.fallback), true);
          button.disabled = false;
        },
      );
    });
  };

  handleSubmit(elements.signInForm, elements.signIn, () => {
    const email = elements.email.value.trim();
    const password = elements.password.value;
    if (email === '' || password === '') return { invalid: 'Preencha o e-mail e a senha.' };
    return {
      busy: 'Autenticando…',
      fallback: 'Não foi possível autenticar agora. Tente novamente.',
      what: 'sign-in',
      run: async () => {
        await session.applyRememberPreference(elements.rememberMe.checked);
        const state = await session.signInWithPassword(email, password);
        elements.signIn.disabled = false;
        enter(state);
      },
    };
  });

  handleSubmit(elements.signUpForm, elements.signUp, () => {
    const email = elements.signupEmail.value.trim();
    const password = elements.signupPassword.value;
    if (email === '' || password.length < MIN_PASSWORD) {
      return { invalid: 'Informe o e-mail e uma senha de pelo menos 6 caracteres.' };
    }
    return {
      busy: 'Criando sua conta…',
      fallback: 'Não foi possível criar a conta agora. Tente novamente.',
      what: 'sign-up',
      run: async () => {
        const state = await session.createUserWithPassword(email, password);
        elements.signUp.disabled = false;
        enter(state);
      },
    };
  });

  handleSubmit(elements.resetForm, elements.resetSubmit, () => {
    const email = elements.resetEmail.value.trim();
    if (email === '') return { invalid: 'Informe o e-mail da sua conta.' };
    return {
      busy: 'Enviando o link…',
      fallback: 'Não foi possível enviar o link agora. Tente novamente.',
      what: 'password reset',
      run: async () => {
        await session.sendPasswordReset(email);
        showStatus(`Enviamos o link de recuperação para ${email}. Confira a caixa de entrada.`);
        setTimeout(() => {
          elements.resetSubmit.disabled = false;
          showView('login');
        }, RESET_RETURN_MS);
      },
    };
  });

  const links: Array<[HTMLButtonElement, ViewName]> = [
    [elements.goSignup, 'signup'],
    [elements.goLogin, 'login'],
    [elements.goReset, 'reset'],
    [elements.backLogin, 'login'],
  ];
  for (const [link, view] of links)
    link.addEventListener('click', () => {
      userActed = true;
      showView(view);
    });

  const eyes: Array<[HTMLButtonElement, HTMLInputElement]> = [
    [elements.togglePassword, elements.password],
    [elements.toggleSignupPassword, elements.signupPassword],
  ];
  for (const [eye, field] of eyes) {
    eye.addEventListener('click', () => {
      const reveal = field.type === 'password';
      field.type = reveal ? 'text' : 'password';
      eye.setAttribute('aria-label', reveal ? 'Ocultar senha' : 'Mostrar senha');
    });
  }

  const signInWithGoogle = async (): Promise<void> => {
    userActed = true;
    showStatus('O Google abriu no seu navegador. Conclua por lá — esta janela espera.');
    try {
      if (!deps.desktop) {
        await session.signInWithGoogle();
        return;
      }
      const idToken = await relayGoogleToken(deps.shell, deps.firebase, deps.randomBytes);
      enter(await session.signInWithGoogleCredential(idToken));
    } catch (error) {
      console.error('google sign-in failed', error);
      showView('login');
      showStatus(GOOGLE_FAILED, true);
    }
  };
  for (const button of elements.googleButtons) button.addEventListener('click', () => void signInWithGoogle());

  const start = async (): Promise<void> => {
    showView('login');
    void fillVersionLine(elements, deps.shell, deps.desktop, deps.buildRevision);
    showStatus('Verificando a sessão…');
    if (!deps.desktop && !deps.devAuth) {
      const outcome = await session.completeGoogleRedirect();
      if (outcome === 'failed') {
        showView('login');
        showStatus(REDIRECT_FAILED, true);
        afterSessionSettled();
        return;
      }
      if (outcome !== null) {
        enter(outcome);
        return;
      }
    }
    let restored: SessionState | null = null;
    try {
      restored = await session.restore();
    } catch (error) {
      console.error('session restore failed', error);
    }
    if (restored !== null) showResume(restored);
    // The login form is on screen from the start; a look-up that finds nothing must not wipe
    // what the user began while it ran.
    else if (!userActed) showView('login');
    afterSessionSettled();
  };

  return { elements, started: start() };
}
