import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OfficeProfile } from '../../shared/api';
import { makeTestStores, renderWithStores } from '../test-support/store-spies';
import type { Route, Thread } from '../stores/workspace-types';
import { Sidebar } from './Sidebar';

const host = vi.hoisted(() => ({ desktop: false }));
vi.mock('../../shared/host', () => ({
  get isDesktopHost() {
    return host.desktop;
  },
}));

afterEach(() => {
  cleanup();
  host.desktop = false;
});

const SPACES: Array<[string, string]> = [
  ['Início', 'home'],
  ['Meus casos', 'cases'],
  ['Processos', 'processes'],
  ['Documentos', 'documents'],
  ['Clientes', 'clients'],
  ['Prazos', 'deadlines'],
  ['Agenda', 'agenda'],
  ['Memória do escritório', 'memory'],
  ['Conhecimento', 'knowledge'],
  ['Assinaturas', 'signatures'],
  ['Reuniões', 'reunioes'],
  ['Atividade', 'activity'],
  ['Configurações', 'settings'],
];
const INTELLIGENCE: Array<[string, string]> = [
  ['Call Intelligence', 'call'],
  ['Conversas com IA', 'conversations'],
];

function thread(n: number): Thread {
  return { id: `t${n}`, title: `Conversa número ${n}`, caseId: 'c', createdAt: n, updatedAt: n, messages: [] };
}

const OFFICE: OfficeProfile = {
  razaoSocial: null, cnpj: null, website: null, contactEmails: [], phone: null, endereco: null, cep: null,
  instagram: null, linkedin: null, descricao: null, unidade: null, logoUrl: 'https://cdn.example/logo.png',
};

const itemLabels = (region: HTMLElement) => within(region).getAllByRole('button').map((button) => button.textContent);
const currentItems = () =>
  screen
    .getAllByRole('navigation')
    .flatMap((region) => within(region).getAllByRole('button'))
    .filter((button) => button.getAttribute('aria-current') === 'page')
    .map((button) => button.textContent);

describe('Sidebar', () => {
  it('lists the spaces and the intelligence items in their regions and navigates to the chosen one', () => {
    const stores = makeTestStores();
    renderWithStores(<Sidebar />, stores);
    const spaces = screen.getByRole('navigation', { name: 'Espaços' });
    const intelligence = screen.getByRole('navigation', { name: 'Inteligência' });
    expect(within(spaces).getByRole('heading', { name: 'Espaços' })).toBeTruthy();
    expect(itemLabels(spaces)).toEqual(SPACES.map(([label]) => label));
    expect(itemLabels(intelligence)).toEqual(INTELLIGENCE.map(([label]) => label));
    for (const [label, view] of [...SPACES, ...INTELLIGENCE]) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(stores.actions.navigate).toHaveBeenLastCalledWith({ kind: 'view', view });
    }
    expect(stores.actions.navigate).toHaveBeenCalledTimes(15);
  });

  it.each<[string, Route, string[]]>([
    ['home', { kind: 'view', view: 'home' }, ['Início']],
    ['a conversation', { kind: 'conversation', threadId: 't1' }, ['Conversas com IA']],
    ['the conversation list', { kind: 'view', view: 'conversations' }, ['Conversas com IA']],
    ['deadlines', { kind: 'view', view: 'deadlines' }, ['Prazos']],
    ['call', { kind: 'view', view: 'call' }, ['Call Intelligence']],
    ['an unknown view', { kind: 'view', view: 'nowhere' }, []],
  ])('on %s marks exactly the expected item as current', (_name, route, current) => {
    renderWithStores(<Sidebar />, makeTestStores({ workspace: { route } }));
    expect(currentItems()).toEqual(current);
  });

  it('has no "Recentes" without threads', () => {
    renderWithStores(<Sidebar />, makeTestStores());
    expect(screen.queryByRole('heading', { name: 'Recentes' })).toBeNull();
  });

  it('lists the first three of five threads, highlights the open one and opens a chosen one', () => {
    const stores = makeTestStores({
      workspace: { threads: [1, 2, 3, 4, 5].map(thread), route: { kind: 'conversation', threadId: 't2' } },
    });
    renderWithStores(<Sidebar />, stores);
    const recents = screen.getByRole('heading', { name: 'Recentes' }).parentElement!;
    const buttons = within(recents).getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual(['Conversa número 1', 'Conversa número 2', 'Conversa número 3']);
    expect(buttons.map((button) => button.getAttribute('aria-current'))).toEqual([null, 'true', null]);
    fireEvent.click(buttons[2]!);
    expect(stores.actions.openConversation).toHaveBeenCalledWith('t3');
  });

  it('"Nova conversa" starts a new conversation and shows the Control hint', () => {
    const stores = makeTestStores();
    renderWithStores(<Sidebar />, stores);
    const button = screen.getByRole('button', { name: 'Nova conversa' });
    expect(within(button).getByText('Ctrl N').tagName).toBe('KBD');
    fireEvent.click(button);
    expect(stores.actions.newConversation).toHaveBeenCalledTimes(1);
  });

  it('shows the office logo, and the product mark when there is none or the logo fails', () => {
    renderWithStores(<Sidebar />, makeTestStores({ officeProfile: OFFICE }));
    const logo = screen.getByRole('img', { name: 'Logo do escritório' }) as HTMLImageElement;
    expect(logo.src).toBe('https://cdn.example/logo.png');
    fireEvent.error(logo);
    expect(screen.queryByRole('img', { name: 'Logo do escritório' })).toBeNull();
    expect(screen.getByRole('img', { name: 'Norvalesk' }).getAttribute('src')).toBe('/norvalesk-mark.png');
    cleanup();
    renderWithStores(<Sidebar />, makeTestStores({ officeProfile: { ...OFFICE, logoUrl: null } }));
    expect(screen.getByRole('img', { name: 'Norvalesk' }).getAttribute('src')).toBe('/norvalesk-mark.png');
  });

  it.each([
    [false, 1],
    [true, 0],
  ])('inside the desktop shell %s draws %i set of decorative window buttons', (desktop, count) => {
    host.desktop = desktop;
    const { container } = renderWithStores(<Sidebar />, makeTestStores());
    const drawn = container.querySelectorAll('[data-window-buttons]');
    expect(drawn).toHaveLength(count);
    drawn.forEach((buttons) => expect(buttons.getAttribute('aria-hidden')).toBe('true'));
  });
});
