const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type ActivityEvent } from '../../../shared/api';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import { ActivityView } from './ActivityView';

afterEach(cleanup);
afterAll(() => {
  process.env.TZ = previousZone;
});

const LOAD_FAILED = 'Não foi possível carregar a atividade. Verifique a API e a rede.';
const event = (id: string, code: string, detail: unknown, createdAt = '2024-03-01T12:00:00.000Z') =>
  ({ id, event: code, detail, createdAt }) as ActivityEvent;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function mount(...answers: Array<Promise<{ events: ActivityEvent[] }>>) {
  const stores = makeTestStores();
  for (const answer of answers) stores.api.listActivity.mockReturnValueOnce(answer);
  const view = renderWithStores(<ActivityView />, stores);
  return { ...view, stores: stores as TestStores };
}

const rows = () =>
  within(screen.getByRole('list', { name: 'Eventos do escritório' }))
    .getAllByRole('listitem')
    .map((row) => [...row.children].map((line) => line.textContent));
const settle = () => act(async () => undefined);

describe('ActivityView', () => {
  it('says it is loading, then lists the events in the service order with line and local date', async () => {
    const answer = deferred<{ events: ActivityEvent[] }>();
    const { stores } = mount(answer.promise);
    expect(screen.getByText('Carregando a atividade…')).toBeTruthy();
    expect(stores.api.listActivity).toHaveBeenCalledTimes(1);
    await act(async () =>
      answer.resolve({
        events: [
          event('2', 'document_registered', { filename: 'contrato.pdf' }, '2024-03-02T15:30:00Z'),
          event('1', 'case_imported_by_cnj', { cnj: '00008323520184013202' }),
          event('3', 'novo_evento', null, 'não é data'),
        ],
      }),
    );
    expect(rows()).toEqual([
      ['Documento registrado — contrato.pdf', '02/03/2024, 12:30'],
      ['Caso adicionado por CNJ — CNJ 00008323520184013202', '01/03/2024, 09:00'],
      ['novo_evento', 'não é data'],
    ]);
    expect(screen.queryByText('Carregando a atividade…')).toBeNull();
  });

  it('shows the empty state for an empty log', async () => {
    mount(Promise.resolve({ events: [] }));
    await settle();
    expect(screen.getByRole('heading', { name: 'Nada aconteceu ainda' })).toBeTruthy();
    expect(screen.getByText(/^O registro do escritório alimenta esta lista/)).toBeTruthy();
  });

  it('a failure shows the error and logs it; "Tentar de novo" loads again and clears it', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    mount(Promise.reject(new ApiError(500, 'internal', 'boom')), Promise.resolve({ events: [event('1', 'deadline_confirmed', {})] }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(LOAD_FAILED);
    expect(screen.queryByText('Carregando a atividade…')).toBeNull();
    expect(screen.queryByRole('heading', { name: 'Nada aconteceu ainda' })).toBeNull();
    expect(log).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(rows()).toEqual([['Prazo confirmado', '01/03/2024, 09:00']]);
  });

  it('an expired sign-in ends the session and shows nothing else', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { stores } = mount(Promise.reject(new ApiError(401, 'unauthenticated', 'expired')));
    await settle();
    expect(stores.auth.getState().expire).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it('an older load answering after a newer one is dropped', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const first = deferred<{ events: ActivityEvent[] }>();
    const third = deferred<{ events: ActivityEvent[] }>();
    mount(Promise.reject(new Error('offline')), first.promise, third.promise);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await act(async () => third.resolve({ events: [event('new', 'deadline_confirmed', {})] }));
    await act(async () => first.resolve({ events: [event('old', 'deadline_discarded', {})] }));
    expect(rows()).toEqual([['Prazo confirmado', '01/03/2024, 09:00']]);
  });
});
