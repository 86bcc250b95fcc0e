// The processes view on the real records stores against the service stand-in.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { recordsRig } from '../../test-support/office-rig';
import { ProcessesView } from './ProcessesView';

const CNJ = '0000832-35.2018.4.01.3202';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const wait = (check: () => void) => waitFor(check, { timeout: 10_000 });
const field = () => screen.getByLabelText('Número CNJ do processo') as HTMLInputElement;

function mount() {
  const rig = recordsRig(standIn.url);
  rig.render(<ProcessesView />);
  return rig;
}

function lookUp(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: /Consultar|Consultando…/ }));
}

describe('ProcessesView', () => {
  it('shows the process found and keeps it as the last consulted one', async () => {
    const rig = mount();
    expect(screen.getByRole('button', { name: 'Consultar' })).toHaveProperty('disabled', true);
    lookUp(` ${CNJ} `);
    const result = await waitFor(() => screen.getByRole('article', { name: 'Processo consultado' }), { timeout: 10_000 });
    expect(within(result).getByText(CNJ)).toBeTruthy();
    expect(within(result).getByText('TRF1 — 1ª Vara Federal · AM')).toBeTruthy();
    expect(within(result).getByText('Maria Souza').nextElementSibling?.textContent).toBe('Autora (polo ativo)');
    expect(within(result).getByText('Advogados: Ana Lima')).toBeTruthy();
    expect(within(result).getByText('Partes · 2')).toBeTruthy();
    expect(within(result).getByText('Movimentações · 2')).toBeTruthy();
    expect(within(result).getByText('Fonte: DJe')).toBeTruthy();
    expect(rig.stores.auth.getState().setLastConsultedProcess).toHaveBeenCalledWith(expect.objectContaining({ cnj: '00008323520184013202' }));
    // Sent trimmed, as typed.
    expect((await standIn.requests()).filter((request) => request.path === '/processes/lookup').map((request) => request.body)).toEqual([{ cnj: CNJ }]);
  });

  it('refuses a number with wrong check digits before any request, and the previous result goes', async () => {
    mount();
    lookUp(CNJ);
    await wait(() => expect(screen.getByRole('article', { name: 'Processo consultado' })).toBeTruthy());
    await standIn.clearRequests();
    lookUp('0000000-00.0000.0.00.0000');
    expect(screen.getByRole('alert').textContent).toBe('Número CNJ inválido. Confira os 20 dígitos do processo.');
    expect(screen.queryByRole('article')).toBeNull();
    expect(await standIn.requests()).toHaveLength(0);
  });

  it.each<[string, object, string]>([
    ['not found', { status: 404, code: 'process_not_found', message: 'x' }, 'Processo não encontrado na fonte de dados.'],
    ['source down', { status: 502, code: 'provider_unavailable', message: 'x' }, 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
    ['no answer', { drop: true }, 'Não foi possível falar com o serviço. Verifique a API e a rede.'],
  ])('%s replaces the result with its text', async (_case, answer, text) => {
    mount();
    lookUp(CNJ);
    await wait(() => expect(screen.getByRole('article', { name: 'Processo consultado' })).toBeTruthy());
    await standIn.fault({ path: '/processes/lookup', times: 1, ...answer });
    lookUp(CNJ);
    await wait(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(screen.queryByRole('article')).toBeNull();
  });

  it('blocks the form while the lookup is on its way', async () => {
    await standIn.fault({ path: '/processes/lookup', delayMs: 400, times: 1 });
    mount();
    lookUp(CNJ);
    expect(screen.getByRole('button', { name: 'Consultando…' })).toHaveProperty('disabled', true);
    expect(field().disabled).toBe(true);
    await wait(() => expect(screen.getByRole('button', { name: 'Consultar' })).toBeTruthy());
    expect(await standIn.requests()).toHaveLength(1);
  });
});
