// The cases view on the real records stores against the service stand-in.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { cnjOf, recordsRig, sourceProcess, type RecordsRig } from '../../test-support/office-rig';
import { CasesView } from './CasesView';

const KNOWN_CNJ = '00008323520184013202';
const NEW_A = cnjOf('1000001', '20248260100');
const NEW_B = cnjOf('1000002', '20248260100');

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const wait = (check: () => void) => waitFor(check, { timeout: 10_000 });
const importButton = () => screen.getByRole('button', { name: /Atualizar Processos|Atualizando…|Aguarde/ });
const cnjField = () => screen.getByLabelText('Número do processo (CNJ) para adicionar um caso') as HTMLInputElement;
const caseItems = () => [...screen.getByRole('region', { name: 'Casos' }).querySelector(':scope > ul')!.children] as HTMLElement[];
const titles = () => caseItems().map((li) => li.querySelector('.font-semibold')?.textContent);
const tab = (name: string) => screen.getByRole('tab', { name: new RegExp(`^${name}`) });
const seen = async (path: string) => (await standIn.requests()).filter((request) => request.path === path);

async function mount(options: Parameters<typeof recordsRig>[1] = {}): Promise<RecordsRig> {
  const rig = recordsRig(standIn.url, options);
  rig.render(<CasesView />);
  await wait(() => expect(screen.queryByText('Carregando os seus casos…')).toBeNull());
  return rig;
}

async function addByCnj(text: string) {
  fireEvent.change(cnjField(), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: 'Adicionar caso' }));
}

// The seed is dated from today: its dates and days left are read from the stand-in's answers.
async function seeded<T>(path: string): Promise<T> {
  return (await fetch(`${standIn.url}${path}`, { headers: { 'X-Dev-User-Id': 'dev-user' } })).json() as Promise<T>;
}
const dayMonthYear = (iso: string) => iso.split('-').reverse().join('/');

describe('the list', () => {
  it('shows each case with its court, facts and next deadline, and counts the tabs', async () => {
    const { deadlines: [deadline] } = await seeded<{ deadlines: Array<{ daysRemaining: number; movementDate: string }> }>('/deadlines');
    await mount();
    await wait(() => expect(screen.getByText(/Prazo: faltam \d+ dia\(s\)/)).toBeTruthy());
    expect(titles()).toEqual(['Caso piloto', 'Caso sem título']);
    expect(screen.getByText('0000832-35.2018.4.01.3202')).toBeTruthy();
    expect(screen.getByText('TRF1 — 1ª Vara Federal · AM')).toBeTruthy();
    expect(screen.getByText(
      `Última movimentação: ${dayMonthYear(deadline!.movementDate)} · 2 movimentações · 2 partes · 2 guardadas · Prazo: faltam ${deadline!.daysRemaining} dia(s)`,
    )).toBeTruthy();
    expect(screen.getByText('2 casos no Norvalesk')).toBeTruthy();
    expect([tab('Todos').textContent, tab('Ativos').textContent, tab('Arquivados').textContent]).toEqual(['Todos2', 'Ativos2', 'Arquivados0']);
    // A case without a stored process cannot be opened.
    const untitled = caseItems()[1]!;
    expect((within(untitled).getAllByRole('button')[0] as HTMLButtonElement).disabled).toBe(true);
  });

  it('keeps the search across leaving and coming back, and filters with a count of the total', async () => {
    const rig = await mount();
    fireEvent.change(screen.getByLabelText('Buscar casos por nome ou número do processo'), { target: { value: '832-35' } });
    expect(titles()).toEqual(['Caso piloto']);
    expect(screen.getByText('1 de 2 casos no Norvalesk')).toBeTruthy();
    cleanup();
    rig.render(<CasesView />);
    await wait(() => expect(screen.getByText('1 de 2 casos no Norvalesk')).toBeTruthy());
    fireEvent.change(screen.getByLabelText('Buscar casos por nome ou número do processo'), { target: { value: 'nada disso' } });
    expect(screen.getByRole('heading', { name: 'Nenhum processo encontrado' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Limpar filtros' }).at(-1)!);
    expect(titles()).toEqual(['Caso piloto', 'Caso sem título']);
    expect(screen.queryByRole('button', { name: 'Limpar filtros' })).toBeNull();
  });

  it('pages twenty at a time', async () => {
    await standIn.generateCases(41, 'Gerado');
    await mount({});
    const pages = screen.getByRole('navigation', { name: 'Paginação dos casos' });
    expect(within(pages).getByText('Página 1 de 3')).toBeTruthy();
    expect(caseItems()).toHaveLength(20);
    expect((within(pages).getByRole('button', { name: 'Anterior' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(pages).getByRole('button', { name: 'Próxima' }));
    fireEvent.click(within(pages).getByRole('button', { name: 'Próxima' }));
    expect(within(pages).getByText('Página 3 de 3')).toBeTruthy();
    expect(caseItems()).toHaveLength(3);
    expect((within(pages).getByRole('button', { name: 'Próxima' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows the load failure and, on an expired session, nothing but the end of the session', async () => {
    await standIn.fault({ path: '/cases', method: 'GET', status: 500, times: 1 });
    recordsRig(standIn.url).render(<CasesView />);
    await wait(() => expect(screen.getByRole('alert').textContent).toBe('Não foi possível carregar os seus casos. Verifique a API e a rede.'));
    cleanup();
    const expired = recordsRig(standIn.url, { expired: true });
    expired.render(<CasesView />);
    await wait(() => expect(expired.stores.auth.getState().expire).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('import by OAB registration', () => {
  it.each<[string, string[], string, number]>([
    ['one new, one present', [NEW_A, KNOWN_CNJ], 'Atualização concluída — 1 novo caso, 1 já estava no Norvalesk.', 3],
    ['two new, two present', [NEW_A, NEW_B, KNOWN_CNJ, KNOWN_CNJ], 'Atualização concluída — 2 novos casos, 2 já estavam no Norvalesk.', 4],
  ])('%s', async (_case, cnjs, text, total) => {
    await standIn.caseSource({ processes: [sourceProcess(NEW_A), sourceProcess(NEW_B, { activePoleTitle: 'Maria' })], oab: { cnjs } });
    await mount();
    expect(screen.getByText('123456/SP')).toBeTruthy();
    fireEvent.click(importButton());
    await wait(() => expect(screen.getByText(text)).toBeTruthy());
    await wait(() => expect(screen.getByText(`${total} casos no Norvalesk`)).toBeTruthy());
  });

  it('says when the source has more than it collected', async () => {
    await standIn.caseSource({ oab: { cnjs: [KNOWN_CNJ], truncated: true } });
    await mount();
    fireEvent.click(importButton());
    await wait(() =>
      expect(
        screen.getByText(
          'Atualização concluída — 0 novos casos, 1 já estava no Norvalesk. A fonte tem mais processos do que esta busca coletou — a lista acima está limitada às primeiras páginas.',
        ),
      ).toBeTruthy(),
    );
  });

  it('blocks the button and tells what runs while the import is on its way', async () => {
    await standIn.fault({ path: '/cases/import-from-oab', delayMs: 400, times: 1 });
    await mount();
    fireEvent.click(importButton());
    expect(importButton().textContent).toBe('Atualizando…');
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/^Buscando os processos na fonte processual\./)).toBeTruthy();
    await wait(() => expect(importButton().textContent).toBe('Atualizar Processos'));
    expect(await seen('/cases/import-from-oab')).toHaveLength(1);
  });

  it.each<[string, object]>([
    ['the rate-limit code', { status: 429, code: 'provider_rate_limited', message: 'slow down' }],
    ['a bare 429', { status: 429, body: {} }],
  ])('%s starts a 30 s countdown that blocks the button', async (_case, answer) => {
    await standIn.fault({ path: '/cases/import-from-oab', times: 1, ...answer });
    await mount();
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    fireEvent.click(importButton());
    await wait(() => expect(importButton().textContent).toBe('Aguarde 30 s'));
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('A fonte limitou as consultas agora. Aguarde 30 s para tentar de novo.')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => vi.advanceTimersByTime(1000));
    expect(importButton().textContent).toBe('Aguarde 29 s');
    act(() => vi.advanceTimersByTime(28_000));
    expect(importButton().textContent).toBe('Aguarde 1 s');
    act(() => vi.advanceTimersByTime(1000));
    expect(importButton().textContent).toBe('Atualizar Processos');
    expect((importButton() as HTMLButtonElement).disabled).toBe(false);
    expect(await seen('/cases/import-from-oab')).toHaveLength(1);
  });

  it('leaving the view during the countdown stops it, and coming back starts afresh', async () => {
    await standIn.fault({ path: '/cases/import-from-oab', times: 1, status: 429, code: 'provider_rate_limited', message: 'x' });
    const rig = await mount();
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    fireEvent.click(importButton());
    await wait(() => expect(importButton().textContent).toBe('Aguarde 30 s'));
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
    rig.render(<CasesView />);
    await wait(() => expect(importButton().textContent).toBe('Atualizar Processos'));
    expect((importButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it.each<[string, object, string]>([
    ['source down', { status: 502, code: 'provider_unavailable', message: 'down' }, 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
    ['a refusal with its message', { status: 400, code: 'bad', message: 'OAB sem processos.' }, 'OAB sem processos.'],
    ['no answer at all', { drop: true }, 'Não foi possível falar com o serviço. Verifique a API e a rede.'],
  ])('%s shows its text', async (_case, answer, text) => {
    await standIn.fault({ path: '/cases/import-from-oab', times: 1, ...answer });
    await mount();
    fireEvent.click(importButton());
    await wait(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(importButton().textContent).toBe('Atualizar Processos');
  });

  it('without a full registration says so and keeps the button off; adding by number still works', async () => {
    await standIn.caseSource({ processes: [sourceProcess(NEW_A)] });
    await mount({ profile: { oabNumber: '123456', oabState: '' } });
    expect(screen.getByText(/^Nenhuma inscrição na OAB foi encontrada no seu perfil/)).toBeTruthy();
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    await addByCnj(NEW_A);
    await wait(() => expect(screen.getByRole('status').textContent).toMatch(/^Caso adicionado/));
  });
});

describe('addition by CNJ number', () => {
  it('refuses a number whose check digits are wrong without asking the service', async () => {
    await mount();
    await standIn.clearRequests();
    await addByCnj('0000000-00.0000.0.00.0000');
    expect(screen.getByRole('alert').textContent).toBe('Número CNJ inválido. Confira os 20 dígitos do processo.');
    expect(await seen('/cases/import-by-cnj')).toHaveLength(0);
    expect(cnjField().value).toBe('0000000-00.0000.0.00.0000');
  });

  it('sends the 20 digits, empties the field and tells a new case from one read again', async () => {
    await standIn.caseSource({ processes: [sourceProcess(NEW_A, { title: 'Ação de Silva' })] });
    await mount();
    const typed = ` ${NEW_A.slice(0, 7)}-${NEW_A.slice(7, 9)}.${NEW_A.slice(9, 13)} ${NEW_A.slice(13)} `;
    await addByCnj(typed);
    await wait(() => expect(titles()).toContain('Ação de Silva'));
    expect(screen.getByRole('status').textContent).toMatch(/^Caso adicionado — o processo entrou com as partes e as movimentações que a fonte trouxe\. \d{7}-/);
    expect(cnjField().value).toBe('');
    expect((await seen('/cases/import-by-cnj')).map((request) => request.body)).toEqual([{ cnj: NEW_A }]);
    await addByCnj(NEW_A);
    await wait(() => expect(screen.getByRole('status').textContent).toMatch(/^Caso atualizado — as partes e as movimentações da fonte foram relidas para este processo\./));
    expect(titles().filter((title) => title === 'Ação de Silva')).toHaveLength(1);
  });

  it.each<[string, object, string]>([
    ['the service refuses the number', { status: 422, code: 'invalid_cnj', message: 'invalid' }, 'Número CNJ inválido. Confira os 20 dígitos do processo.'],
    ['the source is down', { status: 502, code: 'provider_unavailable', message: 'down' }, 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
  ])('%s: its text, and the field keeps the number', async (_case, answer, text) => {
    await standIn.fault({ path: '/cases/import-by-cnj', times: 1, ...answer });
    await mount();
    await addByCnj(KNOWN_CNJ);
    await wait(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(cnjField().value).toBe(KNOWN_CNJ);
  });

  it('disables the field and the button while the addition runs', async () => {
    await standIn.fault({ path: '/cases/import-by-cnj', delayMs: 400, times: 1 });
    await mount();
    await addByCnj(KNOWN_CNJ);
    expect(screen.getByRole('button', { name: 'Buscando…' })).toHaveProperty('disabled', true);
    expect(cnjField().disabled).toBe(true);
    await wait(() => expect(screen.getByRole('button', { name: 'Adicionar caso' })).toBeTruthy());
  });
});

describe('archive, restore and the stored process', () => {
  it('replaces the changed case without a reload and ignores a second press meanwhile', async () => {
    await standIn.fault({ path: '/cases/00000000-0000-4000-8000-000000000003/archive', delayMs: 300, times: 1 });
    await mount();
    await standIn.clearRequests();
    const archive = screen.getByRole('button', { name: 'Arquivar caso Caso piloto' }) as HTMLButtonElement;
    fireEvent.click(archive);
    fireEvent.click(archive);
    fireEvent.click(screen.getByRole('button', { name: 'Arquivar caso Caso sem título' }));
    await wait(() => expect(screen.getByText('Arquivado')).toBeTruthy());
    expect([tab('Ativos').textContent, tab('Arquivados').textContent]).toEqual(['Ativos1', 'Arquivados1']);
    expect((await standIn.requests()).map((request) => `${request.method} ${request.path}`)).toEqual([
      'POST /cases/00000000-0000-4000-8000-000000000003/archive',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Restaurar caso Caso piloto' }));
    await wait(() => expect(screen.queryByText('Arquivado')).toBeNull());
    expect(tab('Arquivados').textContent).toBe('Arquivados0');
  });

  it('shows the failure of a change', async () => {
    await standIn.fault({ path: '/cases/case-2/archive', status: 500, times: 1 });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Arquivar caso Caso sem título' }));
    await wait(() => expect(screen.getByRole('alert').textContent).toBe('Não foi possível alterar o status do caso. Verifique a API e a rede.'));
  });

  it('opens the stored process, and reads it again after a failure', async () => {
    // The intimation that opened the seeded deadline.
    const { deadlines: [deadline] } = await seeded<{ deadlines: Array<{ movementDate: string }> }>('/deadlines');
    await standIn.fault({ path: '/cases/00000000-0000-4000-8000-000000000003', status: 500, times: 1 });
    await mount();
    const opener = within(caseItems()[0]!).getAllByRole('button')[0]!;
    fireEvent.click(opener);
    await wait(() => expect(screen.getByRole('alert').textContent).toBe('Não foi possível abrir o detalhe do processo. Verifique a API e a rede.'));
    fireEvent.click(opener);
    fireEvent.click(opener);
    await wait(() => expect(screen.getByText('Maria Souza · Pessoa física · Autora (Polo ativo) — representado por Ana Lima')).toBeTruthy());
    expect(screen.getByText('União Federal · Pessoa jurídica · Ré (Polo passivo)')).toBeTruthy();
    expect(screen.getByText(`${dayMonthYear(deadline!.movementDate)} · Intimação · DJe`)).toBeTruthy();
    expect(screen.getByText('Prazo de 15 dias.')).toBeTruthy();
    // Closed and opened again: the detail once read is not asked for again.
    fireEvent.click(opener);
    fireEvent.click(opener);
    expect(await seen('/cases/00000000-0000-4000-8000-000000000003')).toHaveLength(2);
  });
});
