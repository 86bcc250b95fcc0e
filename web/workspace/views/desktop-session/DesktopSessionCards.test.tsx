import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopSessionView, SessionRequest } from '../../stores/desktop-session-types';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { Confirmation, Message, Thread, WorkspaceFields } from '../../stores/workspace-types';
import { ConversationView } from '../conversation/ConversationView';

// Role queries over a whole card are slow in jsdom on a loaded machine; a failing one still ends well before this.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  cleanup();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

const LONG = 'Protocole a contestação no PJe do TRF1 dentro do prazo de quinze dias úteis';
const message = (id: string, role: string, text: string): Message => ({ id, role, createdAt: 1, text, status: role === 'AI' ? 'done' : undefined });
const thread = (id: string, messages: Message[], extra: Partial<Thread> = {}): Thread => ({ id, title: id, caseId: 'c', createdAt: 1, updatedAt: 1, messages, ...extra });
const request: SessionRequest = {
  requestId: 'r1', organizationId: null, windows: [{ window_id: 5, app: 'Firefox', title: 'PJe', available: true }], expiresAt: '',
  defaults: { maxRounds: 8, durationMs: 60000 }, status: 'pending', error: null,
};
const live = (uid: string): DesktopSessionView => ({
  uid, sessionId: `s-${uid}`, lifecycle: 'active', reason: null, roundsUsed: 0, maxRounds: 8, deadlineAt: null, lastAction: null,
  history: [], trail: [], error: null, desktopDelivery: null,
});
const confirmation = (tool: string, status: Confirmation['status'] = 'pending'): Confirmation => ({
  confirmationId: 'k', tool, status, to: [], cc: [], subject: '', bodyPreview: '', attendees: [], descriptionPreview: '',
});

function show(workspace: Partial<WorkspaceFields>) {
  const stores = makeTestStores({ workspace: { sessionRequests: { r1: request }, sessionViews: { a: live('a'), b: live('b') }, ...workspace } });
  renderWithStores(<ConversationView threadId="t1" />, stores);
  return stores;
}

const cards = () => screen.queryAllByRole('region', { name: /^(Autorização de acesso ao computador|Sessão ao vivo no seu computador)$/ });

describe('the desktop-session cards in a conversation', () => {
  it('follow the messages: one approval card per request, one monitor per session, wired to the store', () => {
    const stores = show({ threads: [thread('t1', [message('m1', 'USER', 'Oi'), message('m2', 'AI', 'Olá, posso ajudar.')])] });
    const answer = screen.getByText('Olá, posso ajudar.');
    expect(cards().map((card) => card.getAttribute('aria-label'))).toEqual([
      'Autorização de acesso ao computador', 'Sessão ao vivo no seu computador', 'Sessão ao vivo no seu computador',
    ]);
    expect(answer.compareDocumentPosition(cards()[0]!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Firefox — PJe' }));
    fireEvent.click(screen.getByRole('button', { name: 'Aprovar sessão' }));
    expect(stores.actions.respondSessionRequest).toHaveBeenCalledWith('r1', true, expect.objectContaining({ windowIds: [5] }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Parar tudo' })[1]!);
    expect(stores.actions.respondDesktopSessionControl).toHaveBeenCalledExactlyOnceWith('stop');
  });

  it('are not shown while the messages load', () => {
    show({ threads: [thread('t1', [], { loading: true })] });
    expect(cards()).toEqual([]);
  });

  it.each<[string, Message[], string | null]>([
    ['the last question, cut to 60 characters', [message('m1', 'USER', 'Primeira'), message('m2', 'USER', `  ${LONG}  `), message('m3', 'AI', 'ok')], `Tarefa: ${LONG.slice(0, 60)}…`],
    ['a short question as written', [message('m1', 'USER', ' Leia o PJe ')], 'Tarefa: Leia o PJe'],
    ['no task without a question', [message('m1', 'AI', 'Olá')], null],
  ])('the monitors name %s', (_name, messages, text) => {
    show({ threads: [thread('t1', messages)], sessionViews: { a: live('a') } });
    if (text === null) expect(screen.queryByText(/^Tarefa:/)).toBeNull();
    else expect(screen.getByText(text)).toBeTruthy();
  });

  it.each<[string, Record<string, Confirmation>, boolean]>([
    ['a pending computer action in another conversation', { t2: confirmation('computer__mouse_click') }, true],
    ['a settled computer action', { t2: confirmation('computer__mouse_click', 'approved') }, false],
    ['a pending e-mail', { t1: confirmation('enviar_email') }, false],
  ])('%s parked: %s', (_name, pendingConfirmations, parked) => {
    show({ threads: [thread('t1', [])], sessionRequests: {}, sessionViews: { a: live('a') }, pendingConfirmations });
    expect(screen.queryByText('Aguardando sua aprovação') !== null).toBe(parked);
  });
});
