const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type CalendarAccount, type CalendarEvent, type CalendarEvents } from '../../../shared/api';
import { openExternally } from '../../../shared/open-externally';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import { AgendaView } from './AgendaView';

vi.mock('../../../shared/open-externally', () => ({ openExternally: vi.fn(async () => undefined) }));

afterAll(() => {
  process.env.TZ = previousZone;
});

const MARCH = { timeMin: '2025-02-23T03:00:00.000Z', timeMax: '2025-04-06T03:00:00.000Z' };
const APRIL_MIN = '2025-03-30T03:00:00.000Z';
const MAY_MIN = '2025-04-27T03:00:00.000Z';
const NOT_CONNECTED_TITLE = 'Nenhuma agenda conectada';
const EXPIRED_TITLE = 'A conexão com a agenda expirou';

const account = (fields: Partial<CalendarAccount> = {}): CalendarAccount => ({
  connected: true, email: 'agenda@escritorio.com.br', provider: 'google', connected_at: null,
  agent_can_read: true, agent_can_send: false, oauth: { google: true, microsoft: true }, ...fields,
});
const event = (id: string, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id, title: id, start: '2025-03-10T12:00:00Z', end: '2025-03-10T13:00:00Z', all_day: false,
  location: null, attendees: [], description_preview: null, web_link: null, ...fields,
});
const answer = (events: CalendarEvent[], truncated = false): CalendarEvents => ({ events, truncated });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

let stores: TestStores;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 2, 10, 15, 0));
  stores = makeTestStores();
  vi.mocked(openExternally).mockClear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(async () => undefined);
async function mount(accounts: Array<CalendarAccount | Error>, loads: Array<CalendarEvents | Error | Promise<CalendarEvents>> = []) {
  for (const item of accounts) stores.api.getCalendarAccount.mockImplementationOnce(async () => {
    if (item instanceof Error) throw item;
    return item;
  });
  for (const item of loads) stores.api.listCalendarEvents.mockImplementationOnce(async () => {
    if (item instanceof Error) throw item;
    return item;
  });
  renderWithStores(<AgendaView />, stores);
  await settle();
}

const button = (name: string) => screen.getByRole('button', { name });
const click = async (name: string) => {
  fireEvent.click(button(name));
  await settle();
};
const cell = (label: string) => screen.getByRole('button', { name: label });
const cellLines = (label: string) => [...cell(label).children].slice(1).map((line) => line.textContent);
const panel = () => screen.getByRole('complementary', { name: 'Eventos do dia' });
const panelTitles = () => within(panel()).queryAllByRole('listitem').map((item) => item.children[1]!.textContent);
const windows = () => stores.api.listCalendarEvents.mock.calls.map(([timeMin]) => timeMin);
const heading = (name: string) => screen.queryByRole('heading', { name });

describe('AgendaView account', () => {
  it('says it is loading until the account is read', async () => {
    stores.api.getCalendarAccount.mockReturnValue(new Promise(() => undefined));
    renderWithStores(<AgendaView />, stores);
    expect(screen.getByText('Carregando a agenda…')).toBeTruthy();
    expect(stores.api.listCalendarEvents).not.toHaveBeenCalled();
  });

  it('a failed read shows its error and logs it; "Tentar de novo" reads again and loads the month', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount([new Error('offline'), account()], [answer([])]);
    expect(screen.getByRole('alert').textContent).toBe('Não foi possível carregar a conexão de calendário.');
    expect(log).toHaveBeenCalledTimes(1);
    await click('Tentar de novo');
    expect(heading('Março de 2025')).toBeTruthy();
    expect(stores.api.listCalendarEvents).toHaveBeenCalledWith(MARCH.timeMin, MARCH.timeMax);
  });

  it('an expired sign-in ends the session', async () => {
    await mount([new ApiError(401, 'unauthenticated', 'expired')]);
    expect(stores.auth.getState().expire).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each<[string, { google: boolean; microsoft: boolean }, string[], boolean]>([
    ['google only', { google: true, microsoft: false }, ['Conectar com Google', 'Já conectei — atualizar'], false],
    ['both', { google: true, microsoft: true }, ['Conectar com Google', 'Conectar com Microsoft', 'Já conectei — atualizar'], false],
    ['none', { google: false, microsoft: false }, ['Já conectei — atualizar'], true],
  ])('not connected, OAuth for %s: its buttons', async (_name, oauth, buttons, note) => {
    await mount([account({ connected: false, oauth })]);
    expect(heading(NOT_CONNECTED_TITLE)).toBeTruthy();
    expect(screen.getByText(/^Conecte o Google Agenda ou o Microsoft Outlook/)).toBeTruthy();
    expect(screen.getAllByRole('button').map((item) => item.textContent)).toEqual(buttons);
    expect(screen.queryByText('Este ambiente não tem OAuth de calendário configurado.') !== null).toBe(note);
    expect(stores.api.listCalendarEvents).not.toHaveBeenCalled();
  });
});

describe('AgendaView connecting', () => {
  it.each<[string, 'google' | 'microsoft']>([
    ['Conectar com Google', 'google'],
    ['Conectar com Microsoft', 'microsoft'],
  ])('"%s" opens the https authorisation address outside the page', async (name, provider) => {
    stores.api.getCalendarOAuthAuthorizeUrl.mockResolvedValue('https://accounts.example.com/authorize');
    await mount([account({ connected: false })]);
    await click(name);
    expect(stores.api.getCalendarOAuthAuthorizeUrl).toHaveBeenCalledWith(provider);
    expect(openExternally).toHaveBeenCalledWith('https://accounts.example.com/authorize');
  });

  it.each<[string, () => Promise<string>, string]>([
    ['a clear-text address', async () => 'http://accounts.example.com/authorize', 'Não foi possível iniciar a conexão.'],
    ['a service error', async () => Promise.reject(new ApiError(502, 'provider_unavailable', 'x')), 'O calendário do escritório está indisponível agora. Tente novamente mais tarde.'],
    ['a network failure', async () => Promise.reject(new Error('offline')), 'Não foi possível iniciar a conexão.'],
  ])('%s is not opened and shows "%s"', async (_name, authorize, text) => {
    stores.api.getCalendarOAuthAuthorizeUrl.mockImplementation(authorize);
    await mount([account({ connected: false })]);
    await click('Conectar com Google');
    expect(openExternally).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(text);
  });

  it('keeps the buttons disabled while the authorisation address is on its way', async () => {
    const authorize = deferred<string>();
    stores.api.getCalendarOAuthAuthorizeUrl.mockReturnValue(authorize.promise);
    await mount([account({ connected: false })]);
    fireEvent.click(button('Conectar com Google'));
    fireEvent.click(button('Conectar com Google'));
    expect((button('Conectar com Microsoft') as HTMLButtonElement).disabled).toBe(true);
    expect(stores.api.getCalendarOAuthAuthorizeUrl).toHaveBeenCalledTimes(1);
    await act(async () => authorize.resolve('https://accounts.example.com/a'));
    expect((button('Conectar com Google') as HTMLButtonElement).disabled).toBe(false);
  });

  it('"Já conectei — atualizar" reads the account again and then loads the month', async () => {
    await mount([account({ connected: false }), account()], [answer([event('Audiência')])]);
    await click('Já conectei — atualizar');
    expect(heading('Março de 2025')).toBeTruthy();
    expect(windows()).toEqual([MARCH.timeMin]);
  });

  it.each<[string, Error, string]>([
    ['a service error', new ApiError(429, 'provider_rate_limited', 'x'), 'Muitas operações em sequência. Aguarde um momento e tente de novo.'],
    ['a network failure', new Error('offline'), 'Não foi possível verificar a conexão.'],
  ])('a failed refresh through %s shows its text', async (_name, failure, text) => {
    await mount([account({ connected: false }), failure]);
    await click('Já conectei — atualizar');
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(heading(NOT_CONNECTED_TITLE)).toBeTruthy();
  });
});

describe('AgendaView month', () => {
  it('asks for the six weeks of the current month and lays them out, today selected', async () => {
    await mount([account()], [answer([event('Audiência', { start: '2025-03-10T12:05:00Z', end: '2025-03-10T13:00:00Z' })])]);
    expect(stores.api.listCalendarEvents).toHaveBeenCalledWith(MARCH.timeMin, MARCH.timeMax);
    expect(heading('Março de 2025')).toBeTruthy();
    expect(screen.getByText('agenda@escritorio.com.br')).toBeTruthy();
    const days = screen.getAllByRole('button').filter((item) => item.hasAttribute('data-day'));
    expect(days.length).toBe(42);
    expect([days[0]!.getAttribute('aria-label'), days[41]!.getAttribute('aria-label')]).toEqual(['domingo, 23 de fevereiro', 'sábado, 5 de abril']);
    expect(days.filter((item) => item.getAttribute('aria-pressed') === 'true').map((item) => item.dataset.day)).toEqual(['2025-03-10']);
    expect(cellLines('segunda-feira, 10 de março')).toEqual(['09:05 Audiência']);
    expect(within(panel()).getByRole('heading').textContent).toBe('Segunda-feira, 10 de março');
    expect(within(panel()).getByText('1 evento')).toBeTruthy();
  });

  it('lists three events in a cell and counts the rest; the panel lists all, all-day first', async () => {
    const events = [
      event('tarde', { start: '2025-03-12T18:00:00Z' }),
      event('manhã', { start: '2025-03-12T09:00:00-03:00' }),
      event('dia', { start: '2025-03-12', end: '2025-03-12', all_day: true }),
      event('noite', { start: '2025-03-12T22:00:00Z' }),
      event('cedo', { start: '2025-03-12T10:00:00Z' }),
      event('sem data', { start: 'quarta' }),
    ];
    await mount([account()], [answer(events)]);
    expect(cellLines('quarta-feira, 12 de março')).toEqual(['Dia todo dia', '07:00 cedo', '09:00 manhã', '+2 mais']);
    fireEvent.click(cell('quarta-feira, 12 de março'));
    expect(cell('quarta-feira, 12 de março').getAttribute('aria-pressed')).toBe('true');
    expect(panelTitles()).toEqual(['dia', 'cedo', 'manhã', 'tarde', 'noite']);
    expect(within(panel()).getByText('5 eventos')).toBeTruthy();
    expect(screen.queryByText(/sem data/)).toBeNull();
  });

  it('shows an event’s place, attendees, description and an https link only', async () => {
    await mount(
      [account({ provider: 'microsoft' })],
      [answer([
        event('Reunião', { location: 'Sala 2', attendees: [{}, {}], description_preview: 'Pauta do acordo', web_link: 'https://outlook.office.com/e/1', start: '2025-03-10T13:00:00Z' }),
        event('Audiência', { location: '', attendees: [{}], web_link: 'http://intranet/e/2', start: '2025-03-10T14:00:00Z' }),
      ])],
    );
    const [first, second] = within(panel()).getAllByRole('listitem');
    expect(within(first!).getByText('Sala 2')).toBeTruthy();
    expect(within(first!).getByText('2 participantes')).toBeTruthy();
    expect(within(first!).getByText('Pauta do acordo')).toBeTruthy();
    fireEvent.click(within(first!).getByRole('link', { name: 'Abrir no Outlook' }));
    expect(openExternally).toHaveBeenCalledWith('https://outlook.office.com/e/1');
    expect(within(second!).getByText('1 participante')).toBeTruthy();
    expect(within(second!).queryByRole('link')).toBeNull();
    expect(second!.children.length).toBe(3);
  });

  it('says the day is empty', async () => {
    await mount([account()], [answer([])]);
    expect(within(panel()).getByText('Nenhum evento neste dia')).toBeTruthy();
  });

  it.each([
    [true, true],
    [false, false],
  ])('truncated %s: the note is shown %s', async (truncated, shown) => {
    await mount([account()], [answer([], truncated)]);
    expect(screen.queryByText(/^A janela tem mais eventos do que a consulta traz/) !== null).toBe(shown);
  });

  it('moves between months, selecting their first day, and comes back with "Hoje"', async () => {
    await mount([account()], [answer([]), answer([]), answer([]), answer([]), answer([])]);
    await click('Próximo mês');
    expect(heading('Abril de 2025')).toBeTruthy();
    expect(cell('terça-feira, 1 de abril').getAttribute('aria-pressed')).toBe('true');
    await click('Mês anterior');
    await click('Mês anterior');
    expect(heading('Fevereiro de 2025')).toBeTruthy();
    await click('Hoje');
    expect(heading('Março de 2025')).toBeTruthy();
    expect(cell('segunda-feira, 10 de março').getAttribute('aria-pressed')).toBe('true');
    expect(windows()).toEqual([MARCH.timeMin, APRIL_MIN, MARCH.timeMin, '2025-01-26T03:00:00.000Z', MARCH.timeMin]);
  });

  it('pressing "Próximo mês" twice quickly shows only the second month’s events', async () => {
    const april = deferred<CalendarEvents>();
    const may = deferred<CalendarEvents>();
    await mount([account()], [answer([]), april.promise, may.promise]);
    fireEvent.click(button('Próximo mês'));
    fireEvent.click(button('Próximo mês'));
    expect(windows()).toEqual([MARCH.timeMin, APRIL_MIN, MAY_MIN]);
    await act(async () => may.resolve(answer([event('maio', { start: '2025-05-01T12:00:00Z' })])));
    await act(async () => april.resolve(answer([event('abril', { start: '2025-05-01T13:00:00Z' })])));
    expect(heading('Maio de 2025')).toBeTruthy();
    expect(panelTitles()).toEqual(['maio']);
  });

  it('a failure of an older load does not count', async () => {
    const april = deferred<CalendarEvents>();
    await mount([account()], [answer([]), april.promise, answer([event('maio', { start: '2025-05-01T12:00:00Z' })])]);
    fireEvent.click(button('Próximo mês'));
    fireEvent.click(button('Próximo mês'));
    await settle();
    await act(async () => april.reject(new ApiError(409, 'calendar_auth_expired', 'x')));
    expect(heading(EXPIRED_TITLE)).toBeNull();
    expect(panelTitles()).toEqual(['maio']);
  });

  it.each<[string, Error]>([
    ['409', new ApiError(409, 'conflict', 'x')],
    ['calendar_auth_expired', new ApiError(400, 'calendar_auth_expired', 'x')],
  ])('a %s turns the month into the expired screen; a successful refresh brings it back', async (_name, failure) => {
    await mount([account(), account()], [failure, answer([event('Audiência')])]);
    expect(heading(EXPIRED_TITLE)).toBeTruthy();
    expect(screen.getByText(/^O provedor recusou a credencial guardada/)).toBeTruthy();
    expect(button('Conectar com Google')).toBeTruthy();
    await click('Já conectei — atualizar');
    expect(heading(EXPIRED_TITLE)).toBeNull();
    expect(heading('Março de 2025')).toBeTruthy();
    expect(panelTitles()).toEqual(['Audiência']);
    expect(windows()).toEqual([MARCH.timeMin, MARCH.timeMin]);
  });

  it('a calendar that is no longer connected shows the not-connected screen', async () => {
    await mount([account()], [new ApiError(404, 'calendar_not_connected', 'x')]);
    expect(heading(NOT_CONNECTED_TITLE)).toBeTruthy();
  });

  it.each<[string, Error, string]>([
    ['a service error', new ApiError(502, 'provider_unavailable', 'x'), 'O calendário do escritório está indisponível agora. Tente novamente mais tarde.'],
    ['a network failure', new Error('offline'), 'Não foi possível carregar a agenda. Verifique a API e a rede.'],
  ])('%s shows its text beside a retry that loads the month again', async (_name, failure, text) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount([account()], [failure, answer([event('Audiência')])]);
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(log).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('Carregando a agenda…')).toBeNull();
    await click('Tentar de novo');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(panelTitles()).toEqual(['Audiência']);
  });

  it('an expired sign-in while loading ends the session', async () => {
    await mount([account()], [new ApiError(401, 'unauthenticated', 'x')]);
    expect(stores.auth.getState().expire).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
