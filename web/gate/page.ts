// The gate page: session card, one row of domain data, the process lookup, the gate card and
// the command channel that lives as long as the page's session.
import { ApiError } from '../shared/api';
import type { SessionState } from '../shared/session';
import { startBrowserBlock } from './bridge-block';
import { ChannelController } from './channel';
import { required, setStatus, setText } from './elements';
import type { GatePageDeps } from './ports';
import { GateCard } from './probes';
import { lookupErrorText, showProcess } from './process-view';

const SESSION_LOST = 'Sessão expirada ou inválida. Entre novamente.';
const SERVICE_DOWN = 'Não foi possível falar com o serviço. Verifique a API e a rede.';

export interface GatePage {
  /** Settles once the restored session has been applied. */
  readonly started: Promise<void>;
}

function gateElement(id: string): HTMLElement {
  const element = document.getElementById(id);
  if (element === null) throw new Error('gate panel markup is missing');
  return element;
}

export function startGatePage(deps: GatePageDeps): GatePage {
  const { config, session: store, api, shell, timers } = deps;

  const summary = required('session-summary');
  const signInForm = required<HTMLFormElement>('sign-in-form');
  const email = required<HTMLInputElement>('sign-in-email');
  const password = required<HTMLInputElement>('sign-in-password');
  const anonymous = required<HTMLButtonElement>('sign-in-anonymous');
  const signOut = required<HTMLButtonElement>('sign-out');
  const domainStatus = required('domain-status');
  const domainList = required('domain-list');
  const domainReload = required<HTMLButtonElement>('domain-reload');
  const lookupForm = required<HTMLFormElement>('lookup-form');
  const lookupField = required<HTMLInputElement>('lookup-cnj');
  const lookupSubmit = required<HTMLButtonElement>('lookup-submit');
  const lookupStatus = required('lookup-status');
  const lookupResult = required('lookup-result');
  const signInButtons = [...signInForm.querySelectorAll<HTMLButtonElement>('button[type="submit"]'), anonymous];

  let session: SessionState | null = null;
  // Rises with every session applied or forgotten: answers for an older one are dropped.
  let sessionEra = 0;
  // Rises with every organisation read: only the newest one's answer is shown.
  let readSeq = 0;
  let lookupInFlight = false;
  let listenerRegistered = false;

  const channel =
    shell === null
      ? null
      : new ChannelController({
          invoke: (command, args) => shell.invoke(command, args),
          apiBaseUrl: () => config.apiBaseUrl,
          channelToken: () => store.channelToken(),
          devIdentity: () => store.channelDevIdentity(),
          hasSession: () => session !== null,
          setTimer: timers.setTimer,
          clearTimer: timers.clearTimer,
          warn: (message, error) => console.warn(message, error),
        });

  function renderSession(): void {
    if (session === null) {
      setStatus(summary, 'Sem sessão.');
      signInForm.hidden = config.devAuth.enabled;
      signOut.hidden = true;
    } else if (session.kind === 'dev') {
      setStatus(summary, `Sessão de desenvolvimento (X-Dev-User-Id: ${session.subject}).`);
      signInForm.hidden = true;
      signOut.hidden = true;
    } else {
      setStatus(summary, `Sessão: ${session.email ?? session.subject}`);
      signInForm.hidden = true;
      signOut.hidden = false;
    }
  }

  // The session is gone (a 401): the channel goes down with it, so nothing keeps acting for it.
  function forgetSession(): void {
    session = null;
    sessionEra += 1;
    renderSession();
    channel?.stop();
  }

  function installChannelListener(): void {
    if (listenerRegistered || shell === null || channel === null) return;
    listenerRegistered = true;
    void shell
      .listen('computer-channel', (payload) => channel.onChannelEvent((payload as { status?: unknown } | null)?.status))
      .catch((error: unknown) => console.error('channel events unavailable', error));
    store.onTokenChanged(() => channel.onTokenChanged());
  }

  function applySession(next: SessionState | null): void {
    session = next;
    sessionEra += 1;
    renderSession();
    if (channel !== null) {
      if (next === null) channel.stop();
      else {
        installChannelListener();
        void channel.start();
      }
    }
    lookupResult.hidden = true;
    setStatus(
      lookupStatus,
      next === null
        ? 'Entre para consultar um processo pelo número CNJ.'
        : 'Informe o número CNJ do processo e consulte a fonte de dados.',
    );
    void readOrganization();
  }

  async function readOrganization(): Promise<void> {
    const seq = ++readSeq;
    if (session === null) {
      setStatus(domainStatus, 'Entre para ler o dado.');
      domainList.hidden = true;
      return;
    }
    const era = sessionEra;
    setStatus(domainStatus, 'Lendo o dado pelo serviço…');
    try {
      const organization = await api.readCurrentOrganization();
      if (era !== sessionEra || seq !== readSeq) return;
      setText('domain-name', organization.name);
      setText('domain-id', organization.id);
      setText('domain-tenant', organization.organizationId);
      setText('domain-created-by', organization.createdBy);
      domainList.hidden = false;
      setStatus(domainStatus, 'Linha lida da tabela de domínio pela API.');
    } catch (error) {
      if (era !== sessionEra || seq !== readSeq) return;
      domainList.hidden = true;
      if (error instanceof ApiError && error.status === 401) {
        forgetSession();
        setStatus(domainStatus, SESSION_LOST, true);
      } else if (error instanceof ApiError && error.status === 404) {
        setStatus(domainStatus, 'Nenhum dado visível nesta organização.', true);
      } else if (error instanceof ApiError && error.status === 403) {
        setStatus(domainStatus, 'A sessão não está vinculada a nenhuma organização.', true);
      } else {
        console.error('organization read failed', error);
        setStatus(domainStatus, SERVICE_DOWN, true);
      }
    }
  }

  async function lookup(): Promise<void> {
    if (lookupInFlight) return;
    if (session === null) {
      lookupResult.hidden = true;
      setStatus(lookupStatus, 'Entre para consultar um processo.', true);
      return;
    }
    const era = sessionEra;
    lookupInFlight = true;
    lookupSubmit.disabled = true;
    setStatus(lookupStatus, 'Consultando o processo na fonte de dados…');
    try {
      const record = await api.lookupProcess(lookupField.value);
      if (era === sessionEra) {
        showProcess(record);
        setStatus(lookupStatus, 'Processo lido pela API, da fonte de dados até aqui.');
      }
    } catch (error) {
      if (era === sessionEra) {
        lookupResult.hidden = true;
        if (error instanceof ApiError && error.status === 401) {
          forgetSession();
          setStatus(lookupStatus, SESSION_LOST, true);
        } else if (error instanceof ApiError) {
          setStatus(lookupStatus, lookupErrorText(error), true);
        } else {
          console.error('process lookup failed', error);
          setStatus(lookupStatus, SERVICE_DOWN, true);
        }
      }
    } finally {
      lookupInFlight = false;
      lookupSubmit.disabled = false;
    }
  }

  // One sign-in at a time: its buttons are disabled until it answers.
  function authenticate(attempt: () => Promise<SessionState>, failure: string, onSuccess?: () => void): void {
    setStatus(summary, 'Autenticando…');
    for (const button of signInButtons) button.disabled = true;
    attempt()
      .then(
        (state) => {
          onSuccess?.();
          applySession(state);
        },
        (error: unknown) => {
          console.error('sign-in failed', error);
          setStatus(summary, failure, true);
        },
      )
      .finally(() => {
        for (const button of signInButtons) button.disabled = false;
      });
  }

  signInForm.addEventListener('submit', (event) => {
    event.preventDefault();
    authenticate(
      () => store.signInWithPassword(email.value, password.value),
      'Não foi possível autenticar. Confira as credenciais.',
      () => (password.value = ''),
    );
  });
  anonymous.addEventListener('click', () =>
    authenticate(() => store.signInAnonymously(), 'Não foi possível abrir uma sessão anônima neste projeto.'),
  );
  signOut.addEventListener('click', () => {
    store.signOut().then(
      () => applySession(null),
      (error: unknown) => {
        console.error('sign-out failed', error);
        applySession(null);
      },
    );
  });
  domainReload.addEventListener('click', () => void readOrganization());
  lookupForm.addEventListener('submit', (event) => {
    event.preventDefault();
    void lookup();
  });

  const gate = new GateCard(
    {
      folder: gateElement('gate-folder'),
      list: gateElement('probe-list'),
      status: gateElement('gate-status'),
      closeOverlay: gateElement('overlay-close') as HTMLButtonElement,
      partialBlock: gateElement('partial-block'),
      partialList: gateElement('partial-list'),
    },
    {
      inShell: shell !== null,
      invoke: (command, args) => (shell === null ? Promise.reject(new Error('no shell')) : shell.invoke(command, args)),
      listen: (event, handler) => (shell === null ? Promise.reject(new Error('no shell')) : shell.listen(event, handler)),
      now: deps.now,
    },
  );

  renderSession();
  void gate.init();
  startBrowserBlock(shell);
  const started = store.restore().then(applySession, (error: unknown) => {
    console.error('session restore failed', error);
    applySession(null);
  });
  return { started };
}
