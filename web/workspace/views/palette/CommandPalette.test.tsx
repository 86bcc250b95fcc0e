import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchHit } from '../../../shared/api';
import { PILOT_CASE_ID } from '../../../shared/utils/constants';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import { CommandPalette } from './CommandPalette';

type Answer = { results: SearchHit[] };
interface Pending {
  resolve(answer: Answer): void;
  reject(error: unknown): void;
}

let stores: TestStores;
let pending: Map<string, Pending>;

beforeEach(() => {
  vi.useFakeTimers();
  pending = new Map();
  stores = makeTestStores({ workspace: { paletteOpen: true } });
  stores.api.searchContext.mockImplementation(
    (query: string) => new Promise<Answer>((resolve, reject) => pending.set(query, { resolve, reject })),
  );
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const input = () => screen.getByRole('textbox', { name: 'Comando ou busca' }) as HTMLInputElement;
const labels = () => screen.queryAllByRole('option').map((row) => row.querySelector('.font-medium')!.textContent);
const headings = () => screen.queryAllByRole('presentation').map((row) => row.textContent);
const selected = () => screen.getAllByRole('option').findIndex((row) => row.getAttribute('aria-selected') === 'true');
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const key = (name: string) => fireEvent.keyDown(input(), { key: name });
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const answer = (query: string, results: SearchHit[]) => act(async () => pending.get(query)!.resolve({ results }));
const hit = (type: string, id: string, title: string, snippet = ''): SearchHit => ({ type, id, title, snippet });
const searchedFor = () => stores.api.searchContext.mock.calls.map(([query]) => query);

function open() {
  renderWithStores(<CommandPalette />, stores);
}

const ALL = [
  'Início', 'Meus casos', 'Processos', 'Documentos', 'Prazos', 'Agenda', 'Nova conversa com o Ilvara', 'Ativar assistente discreto (overlay)',
];

describe('CommandPalette', () => {
  it('renders nothing while closed', () => {
    renderWithStores(<CommandPalette />, makeTestStores());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens with every fixed entry, the first selected, the input focused on the next frame and Linux key hints', () => {
    open();
    expect(screen.getByRole('dialog', { name: 'Busca global' })).toBeTruthy();
    expect(labels()).toEqual(ALL);
    expect(headings()).toEqual(['Ir para', 'Ações']);
    expect(selected()).toBe(0);
    expect(document.activeElement).not.toBe(input());
    wait(20);
    expect(document.activeElement).toBe(input());
    const caps = (row: number) => within(screen.getAllByRole('option')[row]!).queryAllByText(/./, { selector: 'kbd' }).map((cap) => cap.textContent);
    expect([caps(0), caps(1), caps(6), caps(7)]).toEqual([['Ctrl', '1'], [], ['Ctrl', 'N'], ['Ctrl', 'Alt', 'Espaço']]);
  });

  it.each([
    ['ab', []],
    ['ca', ['Meus casos']],
    ['   ', ALL],
    ['in', ['Início']],
  ])('"%s" filters the fixed entries only: no request, never searching', (query, shown) => {
    open();
    type(query);
    expect(labels()).toEqual(shown);
    wait(1000);
    expect(stores.api.searchContext).not.toHaveBeenCalled();
    expect(screen.queryByText('Buscando na sua conta…')).toBeNull();
  });

  it('"pra" shows Prazos at once and, 250 ms after the last key, appends the hits grouped by type', async () => {
    open();
    type('pra');
    expect(labels()).toEqual(['Prazos']);
    wait(249);
    expect(stores.api.searchContext).not.toHaveBeenCalled();
    wait(1);
    expect(stores.api.searchContext).toHaveBeenCalledWith('pra', PILOT_CASE_ID);
    await answer('pra', [hit('memory', 'm', '', 'Prazo em dobro'), hit('folder', 'f', 'Pasta'), hit('party', 'p', 'Ana'), hit('case', 'c', ''), hit('process', 'r', 'Proc'), hit('document', 'd', 'Doc')]);
    expect(labels()).toEqual(['Prazos', 'case', 'Proc', 'Ana', 'Doc', 'memory']);
    expect(headings()).toEqual(['Ir para', 'Caso', 'Processo', 'Parte', 'Documento', 'Memória']);
    expect(screen.getByText('Prazo em dobro')).toBeTruthy();
  });

  it('sends the trimmed, unfolded query once for a burst of keys', () => {
    open();
    type('contrato');
    wait(200);
    type('  Contratação ');
    wait(249);
    expect(stores.api.searchContext).not.toHaveBeenCalled();
    wait(1);
    expect(searchedFor()).toEqual(['Contratação']);
  });

  it('drops the answer of an older query that arrives after the newer one', async () => {
    open();
    type('contrato');
    wait(250);
    type('contratos');
    wait(250);
    expect(searchedFor()).toEqual(['contrato', 'contratos']);
    await answer('contratos', [hit('case', 'new', 'Contratos sociais')]);
    await answer('contrato', [hit('case', 'old', 'Contrato de locação')]);
    expect(labels()).toEqual(['Contratos sociais']);
  });

  it('drops an answer that arrives while the older query is still the one typed but a newer one is pending', async () => {
    open();
    type('contrato');
    wait(250);
    type('contratos');
    await answer('contrato', [hit('case', 'old', 'Contrato de locação')]);
    expect(labels()).toEqual([]);
    expect(screen.getByText('Buscando na sua conta…')).toBeTruthy();
  });

  it('drops an answer that arrives after the palette closed and reopened', async () => {
    open();
    type('contrato');
    wait(250);
    act(() => stores.workspace.setState({ paletteOpen: false }));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => stores.workspace.setState({ paletteOpen: true }));
    await answer('contrato', [hit('case', 'old', 'Contrato de locação')]);
    expect(input().value).toBe('');
    expect(labels()).toEqual(ALL);
  });

  it.each<[string, string[], string | null]>([
    ['pra', ['Prazos'], null],
    ['xyzw', [], 'Não foi possível buscar na sua conta agora. Tente novamente.'],
  ])('a failed search for "%s" keeps the fixed matches %j and shows %s', async (query, shown, line) => {
    open();
    type(query);
    wait(250);
    await act(async () => pending.get(query)!.reject(new Error('offline')));
    expect(labels()).toEqual(shown);
    expect(screen.queryByText('Não foi possível buscar na sua conta agora. Tente novamente.')?.textContent ?? null).toBe(line);
  });

  it('says nothing was found, quoting the query as typed', async () => {
    open();
    type(' xyzw ');
    wait(250);
    await answer('xyzw', []);
    expect(screen.getByText('Nada encontrado para “ xyzw ”.', { normalizer: (text) => text })).toBeTruthy();
  });

  it('moves the selection within the list, each key keeping its default, and resets it on typing', () => {
    open();
    const prevented = (name: string) => !fireEvent.keyDown(input(), { key: name });
    expect(prevented('ArrowUp')).toBe(true);
    expect(selected()).toBe(0);
    for (let step = 0; step < 10; step += 1) key('ArrowDown');
    expect(selected()).toBe(ALL.length - 1);
    key('ArrowUp');
    expect(selected()).toBe(ALL.length - 2);
    expect(prevented('a')).toBe(false);
    type('o');
    expect(selected()).toBe(0);
  });

  it('scrolls the highlighted row into view on the next frame', () => {
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    open();
    key('ArrowDown');
    key('ArrowDown');
    expect(scroll).not.toHaveBeenCalled();
    wait(20);
    expect(scroll).toHaveBeenLastCalledWith({ block: 'nearest' });
    expect((scroll.mock.contexts.at(-1) as Element).getAttribute('data-index')).toBe('2');
  });

  it('Enter runs the selected entry and closes', () => {
    open();
    key('ArrowDown');
    key('Enter');
    expect(stores.actions.navigate).toHaveBeenCalledWith({ kind: 'view', view: 'cases' });
    expect(stores.actions.setPaletteOpen).toHaveBeenCalledWith(false);
  });

  it('Enter on an empty list does nothing and the palette stays open', () => {
    open();
    type('zz');
    key('Enter');
    expect(stores.actions.navigate).not.toHaveBeenCalled();
    expect(stores.actions.setPaletteOpen).not.toHaveBeenCalled();
  });

  it.each<[string, () => void]>([
    ['Escape', () => key('Escape')],
    ['the backdrop', () => fireEvent.click(screen.getByRole('button', { name: 'Fechar' }))],
  ])('%s closes without running anything', (_name, close) => {
    open();
    close();
    expect(stores.actions.setPaletteOpen).toHaveBeenCalledWith(false);
    expect(stores.actions.navigate).not.toHaveBeenCalled();
  });

  it('the backdrop stays out of the keyboard order', () => {
    open();
    expect(screen.getByRole('button', { name: 'Fechar' }).tabIndex).toBe(-1);
  });

  it('the pointer selects a row and a click runs it', () => {
    open();
    const rows = screen.getAllByRole('option');
    fireEvent.mouseMove(rows[6]!);
    expect(selected()).toBe(6);
    fireEvent.click(rows[6]!);
    expect(stores.actions.newConversation).toHaveBeenCalledTimes(1);
    expect(stores.actions.setPaletteOpen).toHaveBeenCalledWith(false);
  });
});
