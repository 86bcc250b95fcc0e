import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Profile } from '../../shared/api';
import type { SessionState } from '../../shared/session';
import { makeTestStores, renderWithStores } from '../test-support/store-spies';
import type { Route } from '../stores/workspace-types';
import { TopBar } from './TopBar';

afterEach(cleanup);

const PROFILE: Profile = {
  fullName: null, professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: null, dismissedAt: null,
};
const DEV_SESSION: SessionState = { kind: 'dev', subject: 'dev-user', email: null };

function atWidth(width: number): void {
  vi.stubGlobal('innerWidth', width);
  act(() => {
    window.dispatchEvent(new Event('resize'));
  });
}

const breadcrumb = () => screen.getByRole('navigation', { name: 'Localização' });
const userLabel = () => screen.queryByTestId('user-label');

describe('TopBar', () => {
  it.each<[Route, string]>([
    [{ kind: 'view', view: 'home' }, 'Início'],
    [{ kind: 'view', view: 'reunioes' }, 'Reuniões'],
    [{ kind: 'view', view: 'conversations' }, 'Conversas com IA'],
    [{ kind: 'conversation', threadId: 't1' }, 'Conversa'],
    [{ kind: 'view', view: 'nowhere' }, ''],
  ])('for the route %j shows the title %j after the organisation', (route, title) => {
    renderWithStores(
      <TopBar />,
      makeTestStores({ workspace: { route }, auth: { organization: { id: 'o', name: 'Silva Advogados', organizationId: 'o', createdBy: 'u' } } }),
    );
    expect(breadcrumb().textContent).toBe(`Silva Advogados/${title}`);
  });

  it('falls back to "Norvalesk" with the organisation notice as hover text', () => {
    renderWithStores(<TopBar />, makeTestStores({ auth: { organizationNotice: 'Nenhum dado visível nesta organização.' } }));
    const name = within(breadcrumb()).getByText('Norvalesk');
    expect(name.title).toBe('Nenhum dado visível nesta organização.');
    cleanup();
    renderWithStores(<TopBar />, makeTestStores());
    expect(within(breadcrumb()).getByText('Norvalesk').title).toBe('Norvalesk');
  });

  it.each<[Partial<Profile> | null, SessionState, string]>([
    [{ professionalName: 'Dra. Ana', fullName: 'Ana Souza' }, { ...DEV_SESSION, email: 'ana@x.br' }, 'Dra. Ana'],
    [{ fullName: 'Ana' }, { ...DEV_SESSION, email: 'ana@x.br' }, 'Ana'],
    [{}, { kind: 'firebase', subject: 'u1', email: 'ana@x.br' }, 'ana@x.br'],
    [null, { kind: 'firebase', subject: 'u1', email: 'ana@x.br' }, 'ana@x.br'],
    [{}, DEV_SESSION, 'Sessão de desenvolvimento'],
  ])('profile %j with session %j is labelled %j', (profile, session, label) => {
    atWidth(1100);
    renderWithStores(
      <TopBar />,
      makeTestStores({ auth: { session }, profile: { profile: profile === null ? null : { ...PROFILE, ...profile } } }),
    );
    expect(userLabel()?.textContent).toBe(label);
    expect(userLabel()?.title).toBe(label);
  });

  it('shows the user label from 1024 px and the word "Overlay" from 1280 px', () => {
    atWidth(1023);
    renderWithStores(<TopBar />, makeTestStores());
    const overlay = () => screen.getByTitle('Ativar o assistente discreto (Ctrl+Alt+Espaço)');
    expect(userLabel()).toBeNull();
    expect(overlay().textContent).not.toContain('Overlay');
    atWidth(1024);
    expect(userLabel()).not.toBeNull();
    expect(overlay().textContent).not.toContain('Overlay');
    atWidth(1280);
    expect(overlay().textContent).toBe('OverlayCtrlAltEspaço');
  });

  it('sends the palette, overlay and assistant buttons to their store operations', () => {
    const stores = makeTestStores();
    renderWithStores(<TopBar />, stores);
    const palette = screen.getByRole('button', { name: 'Pesquisar ou executar…' });
    expect(within(palette).getAllByText(/^(Ctrl|K)$/).map((cap) => cap.tagName)).toEqual(['KBD', 'KBD']);
    fireEvent.click(palette);
    expect(stores.actions.setPaletteOpen).toHaveBeenCalledWith(true);
    fireEvent.click(screen.getByTitle('Ativar o assistente discreto (Ctrl+Alt+Espaço)'));
    expect(stores.actions.toggleOverlay).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Ilvara IA' }));
    expect(stores.actions.focusComposer).toHaveBeenCalledTimes(1);
  });

  it('signs out through the auth store, with the button disabled until it ends', async () => {
    let finish = (): void => undefined;
    const stores = makeTestStores();
    const signOut = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    stores.auth.setState({ signOut });
    renderWithStores(<TopBar />, stores);
    const button = screen.getByRole('button', { name: 'Sair da sessão' }) as HTMLButtonElement;
    expect(button.title).toBe('Sair da sessão');
    fireEvent.click(button);
    fireEvent.click(button);
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    await act(async () => finish());
    expect(button.disabled).toBe(false);
  });
});
