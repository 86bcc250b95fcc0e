import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../test-support/store-spies';
import type { Route } from '../stores/workspace-types';
import { WorkspaceLayout } from './WorkspaceLayout';

vi.mock('../views/composer/Composer', () => ({ Composer: () => <p>composer</p> }));
vi.mock('../views/conversations/ConversationList', () => ({ ConversationList: () => <p>conversation list</p> }));
vi.mock('../views/documents/DocumentsView', () => ({ DocumentsView: () => <p>documents view</p> }));
vi.mock('../views/deadlines/DeadlinesView', () => ({ DeadlinesView: () => <p>deadlines view</p> }));
vi.mock('../views/conversation/ConversationView', () => ({
  ConversationView: ({ threadId }: { threadId: string }) => <p>conversation {threadId}</p>,
}));

afterEach(cleanup);

type Keys = Partial<Pick<KeyboardEventInit, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>> & { key: string; code: string };

function press(keys: Keys): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...keys });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

const K = { key: 'k', code: 'KeyK' };
const N = { key: 'n', code: 'KeyN' };

describe('WorkspaceLayout shortcuts', () => {
  it.each<[string, Keys, boolean, 'setPaletteOpen' | 'newConversation' | 'toggleOverlay', unknown[]]>([
    ['Ctrl+K opens a closed palette', { ...K, ctrlKey: true }, false, 'setPaletteOpen', [true]],
    ['Ctrl+K closes an open palette', { ...K, ctrlKey: true }, true, 'setPaletteOpen', [false]],
    ['Command+K closes an open palette', { ...K, metaKey: true }, true, 'setPaletteOpen', [false]],
    ['Ctrl+Shift+K (upper-case key) toggles too', { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true }, false, 'setPaletteOpen', [true]],
    ['Ctrl+N', { ...N, ctrlKey: true }, false, 'newConversation', []],
    ['Command+N', { ...N, metaKey: true }, false, 'newConversation', []],
    ['Ctrl+Alt+Space', { key: ' ', code: 'Space', ctrlKey: true, altKey: true }, false, 'toggleOverlay', []],
    ['Ctrl+Alt+Space giving a non-breaking space', { key: '\u00a0', code: 'Space', ctrlKey: true, altKey: true }, false, 'toggleOverlay', []],
  ])('%s', (_name, keys, paletteOpen, action, args) => {
    const stores = makeTestStores({ workspace: { paletteOpen } });
    renderWithStores(<WorkspaceLayout />, stores);
    expect(press(keys)).toBe(true);
    expect(stores.actions[action]).toHaveBeenCalledTimes(1);
    expect(stores.actions[action]).toHaveBeenCalledWith(...args);
  });

  it.each<[string, Keys]>([
    ['K alone', K],
    ['Alt+K', { ...K, altKey: true }],
    ['Alt+Space (kept by the window manager)', { key: ' ', code: 'Space', altKey: true }],
    ['Ctrl+Space', { key: ' ', code: 'Space', ctrlKey: true }],
    ['Command+Alt+Space', { key: ' ', code: 'Space', metaKey: true, altKey: true }],
  ])('%s does nothing and keeps its default', (_name, keys) => {
    const stores = makeTestStores();
    renderWithStores(<WorkspaceLayout />, stores);
    expect(press(keys)).toBe(false);
    for (const action of ['setPaletteOpen', 'newConversation', 'toggleOverlay'] as const) {
      expect(stores.actions[action]).not.toHaveBeenCalled();
    }
  });

  it('stops listening when the layout unmounts', () => {
    const stores = makeTestStores();
    const { unmount } = renderWithStores(<WorkspaceLayout />, stores);
    unmount();
    expect(press({ ...K, ctrlKey: true })).toBe(false);
    expect(press({ ...N, ctrlKey: true })).toBe(false);
    expect(press({ key: '\u00a0', code: 'Space', ctrlKey: true, altKey: true })).toBe(false);
    expect(stores.actions.setPaletteOpen).not.toHaveBeenCalled();
    expect(stores.actions.newConversation).not.toHaveBeenCalled();
    expect(stores.actions.toggleOverlay).not.toHaveBeenCalled();
  });
});

describe('WorkspaceLayout', () => {
  it.each<[Route, boolean]>([
    [{ kind: 'view', view: 'home' }, true],
    [{ kind: 'conversation', threadId: 't1' }, true],
    [{ kind: 'view', view: 'conversations' }, false],
    [{ kind: 'view', view: 'deadlines' }, false],
  ])('on %j the context panel is shown: %s', (route, shown) => {
    renderWithStores(<WorkspaceLayout />, makeTestStores({ workspace: { route } }));
    expect(screen.queryByRole('complementary', { name: 'Contexto da sessão' }) !== null).toBe(shown);
    expect(screen.getByRole('navigation', { name: 'Espaços' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Pesquisar ou executar…' })).toBeTruthy();
  });

  it('follows the route as the store changes it', () => {
    const stores = makeTestStores();
    stores.actions.navigate.mockImplementation((route: Route) => stores.workspace.setState({ route }));
    renderWithStores(<WorkspaceLayout />, stores);
    expect(screen.getByText('composer')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Prazos' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Prazos' })).toBeTruthy();
    expect(screen.queryByText('composer')).toBeNull();
    expect(screen.queryByRole('complementary', { name: 'Contexto da sessão' })).toBeNull();
  });
});
