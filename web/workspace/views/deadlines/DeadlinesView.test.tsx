// The deadlines view on the real records stores against the service stand-in, the analysis
// moved on step by step by the test.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { recordsRig } from '../../test-support/office-rig';
import { DeadlinesView } from './DeadlinesView';

const PILOT = '00000000-0000-4000-8000-000000000003';
const CNJ = '00008323520184013202';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const wait = (check: () => void) => waitFor(check, { timeout: 10_000 });
const analyzeButton = () => screen.getByRole('button', { name: /Analisar prazos|Analisando…/ }) as HTMLButtonElement;
const seen = async (path: string) => (await standIn.requests()).filter((request) => request.path === path);

function item(id: string, fields: Record<string, unknown>) {
  return {
    id, caseId: PILOT, caseTitle: null, cnj: CNJ, description: `Prazo ${id}`, movementDate: null, days: 10, businessDays: false,
    dueDate: '2025-03-01', daysRemaining: 1, state: 'detectado', createdAt: '2025-01-01T00:00:00Z', ...fields,
  };
}

async function mount(options: Parameters<typeof recordsRig>[1] = {}) {
  const rig = recordsRig(standIn.url, options);
  rig.render(<DeadlinesView />);
  await wait(() => expect(screen.queryByText('Carregando os prazos…')).toBeNull());
  return rig;
}

describe('the groups', () => {
  it('shows each deadline with its texts under its urgency group', async () => {
    await standIn.patchState({
      deadlines: [
        item('a', { daysRemaining: 8 }),
        item('b', { daysRemaining: 7, caseTitle: 'Caso piloto', movementDate: '2025-02-20' }),
        item('c', { daysRemaining: null, dueDate: null, days: null }),
        item('d', { daysRemaining: -3, state: 'confirmado' }),
      ],
    });
    await mount();
    const group = (name: string) => screen.getByRole('region', { name });
    expect(within(group('Urgentes')).getByRole('heading').textContent).toBe('Urgentes (2) — vencem em até 7 dias ou já venceram');
    expect(within(group('Não urgentes')).getByRole('heading').textContent).toBe('Não urgentes (1) — ainda têm folga depois disso');
    expect(within(group('Sem prazo declarado')).getByRole('heading').textContent).toBe('Sem prazo declarado (1) — a movimentação menciona prazo sem número');
    expect(within(group('Urgentes')).getByText('faltam 7 dia(s) vencimento 2025-03-01 · Caso piloto · 0000832-35.2018.4.01.3202 · publicação 2025-02-20')).toBeTruthy();
    expect(within(group('Urgentes')).getByText('venceu há 3 dia(s) vencimento 2025-03-01 · Processo 0000832-35.2018.4.01.3202 · 0000832-35.2018.4.01.3202')).toBeTruthy();
    expect(within(group('Sem prazo declarado')).getByText('sem número Processo 0000832-35.2018.4.01.3202 · 0000832-35.2018.4.01.3202')).toBeTruthy();
  });

  it('shows the empty state, and a failed read with "Tentar de novo"', async () => {
    await standIn.patchState({ deadlines: [] });
    await standIn.fault({ path: '/deadlines', method: 'GET', status: 500, times: 1 });
    await mount();
    expect(screen.getByRole('alert').textContent).toBe('Não foi possível carregar os prazos. Verifique a API e a rede.');
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await wait(() => expect(screen.getByRole('heading', { name: 'Nenhum prazo ainda' })).toBeTruthy());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the analysis', () => {
  it('follows a run step by step and reads the list when it ends', async () => {
    await standIn.patchState({ deadlines: [] });
    await standIn.steppedDeadlineAnalysis();
    await mount();
    fireEvent.click(analyzeButton());
    await wait(() => expect(analyzeButton().textContent).toBe('Analisando…'));
    expect(analyzeButton().disabled).toBe(true);
    expect(screen.getByRole('status').textContent).toMatch(/^Analisando a base: 0\/1 processos consultados — 0 prazos encontrados até agora\./);
    // The empty state waits while the run goes on.
    expect(screen.queryByRole('heading', { name: 'Nenhum prazo ainda' })).toBeNull();
    await standIn.deadlineAnalysisStep({ analyzed: 1, failed: 1, deadlines: [item('new', { daysRemaining: 2, caseTitle: 'Caso piloto' })] });
    await wait(() => expect(screen.getByRole('status').textContent).toMatch(/^Analisando a base: 1\/1 processos consultados, 1 falharam — 1 prazos encontrados até agora\./));
    await standIn.deadlineAnalysisStep({ finish: true });
    await wait(() => expect(screen.getByRole('status').textContent).toBe('Análise concluída: 1/1 processos lidos, 1 falharam, 1 prazos novos.'));
    await wait(() => expect(screen.getByText('Prazo new')).toBeTruthy());
    expect(analyzeButton().textContent).toBe('Analisar prazos');
    // No poll after the run ended.
    const polls = (await seen('/deadlines/analyze/status')).length;
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await seen('/deadlines/analyze/status')).toHaveLength(polls);
  });

  it('reads the list at once when the run is answered as already finished, without polling', async () => {
    await mount();
    await standIn.clearRequests();
    fireEvent.click(analyzeButton());
    await wait(() => expect(screen.getByRole('status').textContent).toBe('Análise concluída: 1/1 processos lidos, 0 prazos novos.'));
    await wait(async () => expect(await seen('/deadlines')).toHaveLength(1));
    expect(await seen('/deadlines/analyze/status')).toHaveLength(0);
  });

  it('goes on polling through a failed poll, and stops polling when the view is left', async () => {
    await standIn.steppedDeadlineAnalysis();
    await standIn.fault({ path: '/deadlines/analyze/status', status: 500, times: 1 });
    await mount();
    fireEvent.click(analyzeButton());
    await wait(async () => expect((await seen('/deadlines/analyze/status')).length).toBeGreaterThanOrEqual(3));
    expect(screen.queryByRole('alert')).toBeNull();
    cleanup();
    await new Promise((resolve) => setTimeout(resolve, 100));
    const polls = (await seen('/deadlines/analyze/status')).length;
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await seen('/deadlines/analyze/status')).toHaveLength(polls);
  });

  it('shows a failed start', async () => {
    await standIn.fault({ path: '/deadlines/analyze', status: 500, times: 1 });
    await mount();
    fireEvent.click(analyzeButton());
    await wait(() => expect(screen.getByRole('alert').textContent).toBe('Não foi possível iniciar a análise. Tente de novo.'));
  });
});

describe('corrections', () => {
  const field = () => screen.getByLabelText('Dias do prazo') as HTMLInputElement;
  const save = () => screen.getByRole('button', { name: 'Salvar correção' }) as HTMLButtonElement;

  it('refuses what is not a whole number from 1 to 3650 and saves a valid one', async () => {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Editar' }));
    expect(field().value).toBe('15');
    for (const text of ['15 dias', '0', '3651', '2.5']) {
      fireEvent.change(field(), { target: { value: text } });
      expect(save().disabled).toBe(true);
    }
    fireEvent.change(field(), { target: { value: '20' } });
    fireEvent.click(save());
    await wait(() => expect(screen.queryByLabelText('Dias do prazo')).toBeNull());
    expect((await seen('/deadlines/dl-1/edit')).map((request) => request.body)).toEqual([{ days: 20 }]);
    await wait(async () => expect((await seen('/deadlines')).length).toBe(2));
  });

  it('discards on a blank field, and by its own button', async () => {
    await standIn.patchState({ deadlines: [item('x', {}), item('y', {})] });
    await mount();
    fireEvent.click(screen.getAllByRole('button', { name: 'Editar' })[0]!);
    fireEvent.change(field(), { target: { value: '  ' } });
    fireEvent.click(save());
    await wait(() => expect(screen.queryByText('Prazo x')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Editar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Não é um prazo (descartar)' }));
    await wait(() => expect(screen.getByRole('heading', { name: 'Nenhum prazo ainda' })).toBeTruthy());
    expect((await standIn.requests()).filter((request) => request.path.endsWith('/discard')).map((request) => request.path)).toEqual([
      '/deadlines/x/discard',
      '/deadlines/y/discard',
    ]);
  });

  it.each<[string, object, string]>([
    ['a 400 shows its message', { status: 400, code: 'validation_error', message: 'O prazo não cabe no calendário.' }, 'O prazo não cabe no calendário.'],
    ['another failure its own text', { status: 503, code: 'down', message: 'x' }, 'Não foi possível salvar a correção. Tente de novo.'],
  ])('%s and keeps the form open', async (_case, answer, text) => {
    await standIn.fault({ path: '/deadlines/dl-1/edit', times: 1, ...answer });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Editar' }));
    fireEvent.change(field(), { target: { value: '12' } });
    fireEvent.click(save());
    await wait(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(field().value).toBe('12');
  });

  it('moves the form to another deadline and closes it on "Cancelar"', async () => {
    await standIn.patchState({ deadlines: [item('x', { days: 5 }), item('y', { days: null })] });
    await mount();
    fireEvent.click(screen.getAllByRole('button', { name: 'Editar' })[0]!);
    expect(field().value).toBe('5');
    fireEvent.click(screen.getByRole('button', { name: 'Editar' }));
    expect(screen.getAllByLabelText('Dias do prazo')).toHaveLength(1);
    expect(field().value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByLabelText('Dias do prazo')).toBeNull();
  });

  it('ends the session on a 401 without showing an error', async () => {
    const rig = recordsRig(standIn.url, { expired: true });
    rig.render(<DeadlinesView />);
    await wait(() => expect(rig.stores.auth.getState().expire).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
