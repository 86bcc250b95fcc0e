// The gate page's own markup in jsdom, its service calls answered by the service stand-in, the
// shell and the session store replaced by recording stand-ins and the timers played by hand.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn } from '../../tests/service/harness.mjs';
import GATE_HTML from '../gate.html?raw';
import { ApiClient } from '../shared/api';
import type { SessionState } from '../shared/session';
import { cnjCheckDigits } from '../shared/utils/cnj';
import { startGatePage } from './page';
import type { GateApi, GateSession, GateShell, GateTimers } from './ports';

const WAIT = { timeout: 5000, interval: 20 };
const SESSION_LOST = 'Sessão expirada ou inválida. Entre novamente.';

function withCheckDigits(sequence: string, rest: string): string {
  const check = cnjCheckDigits(`${sequence}00${rest}`);
  return `${sequence}${String(check).padStart(2, '0')}${rest}`;
}

function loadGateDocument(): void {
  const parsed = new DOMParser().parseFromString(GATE_HTML, 'text/html');
  document.body.replaceWith(document.importNode(parsed.body, true));
}

const firebase = (subject: string): SessionState => ({ kind: 'firebase', subject, email: `${subject}@escritorio.com.br` });

/** A signed-in user whose token is the subject; the stand-in refuses the token "expired". */
class FakeSession implements GateSession {
  token: string | null;
  readonly tokenListeners: Array<() => void> = [];
  constructor(restored: string | null) {
    this.token = restored;
  }
  restore = async () => (this.token === null ? null : firebase(this.token));
  signInWithPassword = vi.fn(async (email: string, password: string) => {
    if (password !== 'certa') throw new Error('auth/wrong-password');
    this.token = email;
    return firebase(email);
  });
  signInAnonymously = async () => firebase((this.token = 'anon'));
  signOut = vi.fn(async () => void (this.token = null));
  channelToken = async () => this.token ?? '';
  channelDevIdentity = () => null;
  onTokenChanged = (callback: () => void) => this.tokenListeners.push(callback);
  authorizationHeaders = async (): Promise<Record<string, string>> =>
    this.token === null ? {} : { Authorization: `Bearer ${this.token}` };
}

class FakeShell implements GateShell {
  readonly calls: Array<{ command: string; args?: Record<string, unknown> }> = [];
  private readonly handlers: Array<{ event: string; handler: (payload: unknown) => void }> = [];
  invoke = async (command: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ command, args });
    return command === 'gate_probe_catalog' ? [] : null;
  };
  listen = async (event: string, handler: (payload: unknown) => void) => void this.handlers.push({ event, handler });
  channel(status: string): void {
    for (const entry of this.handlers) if (entry.event === 'computer-channel') entry.handler({ status });
  }
  listeners(event: string): number {
    return this.handlers.filter((entry) => entry.event === event).length;
  }
  commands(): string[] {
    return this.calls.map((call) => call.command).filter((command) => command.startsWith('computer_channel'));
  }
  starts() {
    return this.calls.filter((call) => call.command === 'computer_channel_start');
  }
}

/** Timers that run only when the test fires them. */
class ManualTimers implements GateTimers {
  private readonly pending = new Map<number, { run: () => void; ms: number }>();
  private next = 1;
  setTimer = (run: () => void, ms: number) => {
    const id = this.next++;
    this.pending.set(id, { run, ms });
    return id;
  };
  clearTimer = (handle: unknown) => void this.pending.delete(handle as number);
  delays(): number[] {
    return [...this.pending.values()].map((timer) => timer.ms);
  }
  fireAll(): void {
    const due = [...this.pending.entries()];
    this.pending.clear();
    for (const [, timer] of due) timer.run();
  }
}

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn?.stop());

const text = (id: string) => document.getElementById(id)!.textContent;
const isDanger = (id: string) => document.getElementById(id)!.classList.contains('danger');
const click = (id: string) => document.getElementById(id)!.click();
const submit = (id: string) =>
  document.getElementById(id)!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));

function open(restored: string | null, api?: (client: ApiClient) => GateApi) {
  loadGateDocument();
  const session = new FakeSession(restored);
  const shell = new FakeShell();
  const timers = new ManualTimers();
  const client = new ApiClient({ apiBaseUrl: standIn.url }, session);
  const page = startGatePage({
    config: { apiBaseUrl: standIn.url, devAuth: { enabled: false } },
    session,
    api: api ? api(client) : client,
    shell,
    timers,
    now: () => Date.now(),
  });
  return { session, shell, timers, page };
}

function signIn(email: string, password = 'certa'): void {
  (document.getElementById('sign-in-email') as HTMLInputElement).value = email;
  (document.getElementById('sign-in-password') as HTMLInputElement).value = password;
  submit('sign-in-form');
}

beforeEach(async () => {
  await standIn.reset();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

describe('gate page: losing the session', () => {
  it('a 401 forgets the session, says so, and stops the channel for good', async () => {
    const { shell, timers, session } = open('expired');
    await vi.waitFor(() => expect(text('domain-status')).toBe(SESSION_LOST), WAIT);
    expect(isDanger('domain-status')).toBe(true);
    expect(text('session-summary')).toBe('Sem sessão.');
    expect(document.getElementById('sign-in-form')!.hidden).toBe(false);
    expect(document.getElementById('sign-out')!.hidden).toBe(true);
    await vi.waitFor(() => expect(shell.commands()).toEqual(['computer_channel_start', 'computer_channel_stop']), WAIT);
    expect(shell.calls.map((call) => call.command)).toContain('computer_browser_bridge_stop');

    // The connection's end and a token refresh afterwards bring nothing back.
    shell.channel('closed');
    expect(timers.delays()).toEqual([]);
    for (const notify of session.tokenListeners) notify();
    timers.fireAll();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(shell.starts()).toHaveLength(1);
  });

  it('sign-out stops the channel and the bridge and drops the pending reconnection; the next session starts over at 1 s', async () => {
    const { shell, timers, session } = open('ana');
    await vi.waitFor(() => expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.'), WAIT);
    expect(text('session-summary')).toBe('Sessão: ana@escritorio.com.br');
    expect(shell.starts()[0]!.args).toMatchObject({ token: 'ana', devUserId: null, devOrganizationId: null });
    shell.channel('closed');
    timers.fireAll();
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(2), WAIT);
    shell.channel('closed');
    expect(timers.delays()).toEqual([2000]);

    click('sign-out');
    await vi.waitFor(() => expect(text('session-summary')).toBe('Sem sessão.'), WAIT);
    expect(session.signOut).toHaveBeenCalledOnce();
    expect(timers.delays()).toEqual([]);
    expect(shell.commands().slice(-1)).toEqual(['computer_channel_stop']);
    expect(shell.calls.map((call) => call.command)).toContain('computer_browser_bridge_stop');
    expect(text('domain-status')).toBe('Entre para ler o dado.');
    expect(text('lookup-status')).toBe('Entre para consultar um processo pelo número CNJ.');
    shell.channel('closed');
    expect(timers.delays()).toEqual([]);

    // A failed sign-in is an error line; the one that works clears it and uses one listener only.
    signIn('bia', 'errada');
    await vi.waitFor(() => expect(text('session-summary')).toBe('Não foi possível autenticar. Confira as credenciais.'), WAIT);
    expect(isDanger('session-summary')).toBe(true);
    const signInButtons = () =>
      ['#sign-in-form button[type="submit"]', '#sign-in-anonymous'].map((selector) => document.querySelector<HTMLButtonElement>(selector)!.disabled);
    expect(signInButtons()).toEqual([false, false]);
    signIn('bia');
    expect(signInButtons()).toEqual([true, true]);
    await vi.waitFor(() => expect(text('session-summary')).toBe('Sessão: bia@escritorio.com.br'), WAIT);
    expect(isDanger('session-summary')).toBe(false);
    await vi.waitFor(() => expect(signInButtons()).toEqual([false, false]), WAIT);
    expect((document.getElementById('sign-in-password') as HTMLInputElement).value).toBe('');
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(3), WAIT);
    expect(shell.starts()[2]!.args).toMatchObject({ token: 'bia' });
    shell.channel('closed');
    expect(timers.delays()).toEqual([1000]);
    expect(shell.listeners('computer-channel')).toBe(1);
    expect(session.tokenListeners).toHaveLength(1);
  });

  it('token changes restart the channel 1 s after the last one; "superseded" waits for them', async () => {
    const { shell, timers, session } = open('ana');
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(1), WAIT);
    shell.channel('superseded');
    expect(timers.delays()).toEqual([]);
    session.token = 'ana-2';
    session.tokenListeners[0]!();
    session.tokenListeners[0]!();
    expect(timers.delays()).toEqual([1000]);
    timers.fireAll();
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(2), WAIT);
    expect(shell.starts()[1]!.args).toMatchObject({ token: 'ana-2' });
  });
});

describe('gate page: answers that come too late', () => {
  // Counts the service answers that have settled, so a test can wait for a dropped one.
  function counting(settled: { count: number }) {
    return (client: ApiClient): GateApi => ({
      readCurrentOrganization: () => client.readCurrentOrganization().finally(() => void (settled.count += 1)),
      lookupProcess: (cnj) => client.lookupProcess(cnj).finally(() => void (settled.count += 1)),
    });
  }

  it("a 401 for the previous session touches neither the new session nor its channel", async () => {
    await standIn.fault({ method: 'GET', path: '/organizations/current', status: 401, code: 'unauthenticated', delayMs: 800, times: 1 });
    const settled = { count: 0 };
    const { shell } = open('ana', counting(settled));
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(1), WAIT);
    click('sign-out');
    await vi.waitFor(() => expect(text('session-summary')).toBe('Sem sessão.'), WAIT);
    signIn('bia');
    await vi.waitFor(() => expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.'), WAIT);
    await vi.waitFor(() => expect(settled.count).toBe(2), WAIT);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(text('session-summary')).toBe('Sessão: bia@escritorio.com.br');
    expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.');
    expect(shell.commands()).toEqual(['computer_channel_start', 'computer_channel_stop', 'computer_channel_start']);
  });

  it('a lookup answered after sign-out is dropped', async () => {
    await standIn.fault({ method: 'POST', path: '/processes/lookup', delayMs: 600, times: 1 });
    const settled = { count: 0 };
    open('ana', counting(settled));
    await vi.waitFor(() => expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.'), WAIT);
    (document.getElementById('lookup-cnj') as HTMLInputElement).value = '00008323520184013202';
    submit('lookup-form');
    click('sign-out');
    await vi.waitFor(() => expect(settled.count).toBe(2), WAIT);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(document.getElementById('lookup-result')!.hidden).toBe(true);
    expect(text('lookup-status')).toBe('Entre para consultar um processo pelo número CNJ.');
    expect((document.getElementById('lookup-submit') as HTMLButtonElement).disabled).toBe(false);
  });

  // Two reloads, the first one slow: whatever it brings must not overwrite the second's answer.
  const NOT_VISIBLE = { method: 'GET', path: '/organizations/current', status: 404, code: 'not_found', times: 1 };
  const SLOW = { method: 'GET', path: '/organizations/current', delayMs: 600, times: 1 };
  it.each([
    ['a slow failure', [{ ...NOT_VISIBLE, delayMs: 600 }], 'Linha lida da tabela de domínio pela API.', false],
    ['a slow success', [SLOW, NOT_VISIBLE], 'Nenhum dado visível nesta organização.', true],
  ])('an older organisation read (%s) is dropped', async (_name, faults, expected, hidden) => {
    const settled = { count: 0 };
    open('ana', counting(settled));
    await vi.waitFor(() => expect(settled.count).toBe(1), WAIT);
    for (const fault of faults) await standIn.fault(fault);
    click('domain-reload');
    click('domain-reload');
    await vi.waitFor(() => expect(settled.count).toBe(3), WAIT);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(text('domain-status')).toBe(expected);
    expect(document.getElementById('domain-list')!.hidden).toBe(hidden);
  });
});

describe('gate page: process lookup', () => {
  const lookupField = () => document.getElementById('lookup-cnj') as HTMLInputElement;

  it('shows the record as plain text and sends the number exactly as typed', async () => {
    const odd = withCheckDigits('1234567', '20244036100');
    await standIn.caseSource({
      processes: [
        {
          cnj: odd, court: '<b>TJ</b>', courtUnit: null, state: null, lastMovementDate: null, movementCount: null,
          activePoleTitle: null, passivePoleTitle: null,
          parties: [{ name: 'Sem Nada', document: null, roles: [], lawyers: [] }],
          movements: [{ date: '2024-01-02', type: null, content: null, sourceName: null }],
        },
      ],
    });
    open('ana');
    await vi.waitFor(() => expect(text('lookup-status')).toBe('Informe o número CNJ do processo e consulte a fonte de dados.'), WAIT);
    // The seeded process is dated from today: its dates are read from the stand-in.
    const seeded = (await (await fetch(`${standIn.url}/processes/lookup`, {
      method: 'POST', headers: { 'X-Dev-User-Id': 'dev-user', 'Content-Type': 'application/json' }, body: JSON.stringify({ cnj: '00008323520184013202' }),
    })).json()) as { lastMovementDate: string; movements: Array<{ date: string }> };
    const dayMonthYear = (iso: string) => iso.split('-').reverse().join('/');
    await standIn.clearRequests();
    lookupField().value = ' 0000832-35.2018.4.01.3202 ';
    submit('lookup-form');
    await vi.waitFor(() => expect(text('lookup-status')).toBe('Processo lido pela API, da fonte de dados até aqui.'), WAIT);
    const [sent] = (await standIn.requests()).filter((request: { path: string }) => request.path === '/processes/lookup');
    expect(JSON.parse(sent!.bodyText ?? '')).toEqual({ cnj: ' 0000832-35.2018.4.01.3202 ' });
    const values = ['process-cnj', 'process-court', 'process-unit', 'process-state', 'process-active', 'process-passive', 'process-last', 'process-count'];
    expect(values.map(text)).toEqual(['0000832-35.2018.4.01.3202', 'TRF1', '1ª Vara Federal', 'AM', 'Autor', 'Réu', dayMonthYear(seeded.lastMovementDate), '2']);
    const lines = (id: string) => [...document.querySelectorAll(`#${id} li`)].map((line) => line.textContent);
    expect(lines('process-parties')).toEqual(['Maria Souza — Autora (polo ativo) · Advogados: Ana Lima', 'União Federal — Ré (polo passivo)']);
    expect(lines('process-movements')).toEqual([
      `${dayMonthYear(seeded.movements[0]!.date)} — Intimação Prazo de 15 dias. · Fonte: DJe`,
      `${dayMonthYear(seeded.movements[1]!.date)} — Distribuição`,
    ]);
    expect(document.getElementById('lookup-result')!.hidden).toBe(false);

    lookupField().value = odd;
    submit('lookup-form');
    await vi.waitFor(() => expect(text('process-cnj')).not.toBe('0000832-35.2018.4.01.3202'), WAIT);
    expect(values.map(text).slice(1)).toEqual(['<b>TJ</b>', '—', '—', '—', '—', '—', '—']);
    expect(lines('process-parties')).toEqual(['Sem Nada']);
    expect(lines('process-movements')).toEqual(['02/01/2024 — Movimentação']);
  });

  const unknown = withCheckDigits('7654321', '20248260100');
  it.each([
    ['a wrong number', '123', null, 'Número CNJ inválido. Confira os 20 dígitos do processo.'],
    ['an unknown number', unknown, null, 'Processo não encontrado na fonte de dados.'],
    ['a rate limit', unknown, { status: 429, body: {} }, 'Muitas consultas em sequência. Aguarde um momento e tente de novo.'],
    ['a down source by its code', unknown, { status: 503, code: 'provider_unavailable' }, 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
    ['a bare 502', unknown, { status: 502, body: {} }, 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
    ['any other refusal', unknown, { status: 500, code: 'internal' }, 'Não foi possível consultar o processo. Verifique a API e a rede.'],
    ['a dropped connection', unknown, { drop: true }, 'Não foi possível falar com o serviço. Verifique a API e a rede.'],
  ])('%s shows its error and hides the previous result', async (_name, cnj, fault, expected) => {
    open('ana');
    await vi.waitFor(() => expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.'), WAIT);
    lookupField().value = '00008323520184013202';
    submit('lookup-form');
    await vi.waitFor(() => expect(document.getElementById('lookup-result')!.hidden).toBe(false), WAIT);
    if (fault) await standIn.fault({ method: 'POST', path: '/processes/lookup', times: 1, ...fault });
    lookupField().value = cnj;
    submit('lookup-form');
    await vi.waitFor(() => expect(text('lookup-status')).toBe(expected), WAIT);
    expect(isDanger('lookup-status')).toBe(true);
    expect(document.getElementById('lookup-result')!.hidden).toBe(true);
    expect(text('session-summary')).toBe('Sessão: ana@escritorio.com.br');
  });

  it('a 401 forgets the session and stops the channel; without a session nothing is sent', async () => {
    const { shell } = open('ana');
    await vi.waitFor(() => expect(shell.starts()).toHaveLength(1), WAIT);
    await standIn.fault({ method: 'POST', path: '/processes/lookup', status: 401, code: 'unauthenticated', times: 1 });
    lookupField().value = '00008323520184013202';
    submit('lookup-form');
    await vi.waitFor(() => expect(text('lookup-status')).toBe(SESSION_LOST), WAIT);
    expect(text('session-summary')).toBe('Sem sessão.');
    expect(shell.commands()).toEqual(['computer_channel_start', 'computer_channel_stop']);

    await standIn.clearRequests();
    submit('lookup-form');
    expect(text('lookup-status')).toBe('Entre para consultar um processo.');
    expect(isDanger('lookup-status')).toBe(true);
    expect((await standIn.requests()).filter((request: { path: string }) => request.path === '/processes/lookup')).toEqual([]);
  });

  it('one lookup at a time: "Consultar" is disabled and a second submission is ignored', async () => {
    open('ana');
    await vi.waitFor(() => expect(text('domain-status')).toBe('Linha lida da tabela de domínio pela API.'), WAIT);
    await standIn.fault({ method: 'POST', path: '/processes/lookup', delayMs: 400, times: 1 });
    await standIn.clearRequests();
    lookupField().value = '00008323520184013202';
    submit('lookup-form');
    expect(text('lookup-status')).toBe('Consultando o processo na fonte de dados…');
    expect((document.getElementById('lookup-submit') as HTMLButtonElement).disabled).toBe(true);
    submit('lookup-form');
    await vi.waitFor(() => expect(text('lookup-status')).toBe('Processo lido pela API, da fonte de dados até aqui.'), WAIT);
    expect((document.getElementById('lookup-submit') as HTMLButtonElement).disabled).toBe(false);
    expect((await standIn.requests()).filter((request: { path: string }) => request.path === '/processes/lookup')).toHaveLength(1);
  });
});
