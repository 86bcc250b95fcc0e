import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { Confirmation, Message, Thread, WorkspaceFields } from '../../stores/workspace-types';
import { ConversationView } from './ConversationView';

const scroll = vi.fn();
beforeEach(() => {
  scroll.mockClear();
  Element.prototype.scrollIntoView = scroll;
});
afterEach(() => {
  cleanup();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

const question = (id: string, text: string, extra: Partial<Message> = {}): Message => ({ id, role: 'USER', createdAt: 1, text, ...extra });
const answer = (id: string, text: string, extra: Partial<Message> = {}): Message => ({
  id, role: 'AI', createdAt: 2, text, status: 'done', ...extra,
});
const thread = (messages: Message[], extra: Partial<Thread> = {}): Thread => ({
  id: 't1', title: 'Prazo do recurso', caseId: 'case', createdAt: 1, updatedAt: 2, messages, ...extra,
});
const pendingEmail: Confirmation = {
  confirmationId: 'c1', tool: 'enviar_email', status: 'pending',
  to: ['cliente@example.com'], cc: [], subject: 'Audiência', bodyPreview: '', attendees: [], descriptionPreview: '',
};

function show(workspace: Partial<WorkspaceFields>, threadId = 't1') {
  const stores = makeTestStores({ workspace });
  renderWithStores(<ConversationView threadId={threadId} />, stores);
  return stores;
}

const cancelButton = () => screen.queryByRole('button', { name: /Cancelar resposta/ });
const questionField = () => screen.getByLabelText('Pergunta jurídica') as HTMLTextAreaElement;
const sendButton = () => screen.getByRole('button', { name: 'Enviar pergunta' }) as HTMLButtonElement;

describe('ConversationView', () => {
  it('says so when the store does not know the conversation', () => {
    show({ threads: [thread([question('m1', 'oi')])] }, 'outra');
    expect(screen.getByText('Conversa não encontrada.')).toBeTruthy();
    expect(screen.queryByLabelText('Pergunta jurídica')).toBeNull();
  });

  it('shows only the loading line while the messages load', () => {
    show({ threads: [thread([question('m1', 'Qual o prazo?')], { loading: true })] });
    expect(screen.getByText('Carregando mensagens…')).toBeTruthy();
    expect(screen.queryByText('Qual o prazo?')).toBeNull();
  });

  it('says an empty conversation has no messages', () => {
    show({ threads: [thread([])] });
    expect(screen.getByText('Nenhuma mensagem nesta conversa.')).toBeTruthy();
  });

  it.each<[string, Message, Record<string, Confirmation>, boolean, boolean, boolean]>([
    // case, last answer, confirmations, preparing shown, cancel shown, composer enabled
    ['streaming', answer('a1', '', { status: 'streaming' }), {}, true, true, false],
    ['awaiting approval', answer('a1', '', { status: 'streaming' }), { t1: pendingEmail }, false, true, true],
    ['approved, still streaming', answer('a1', '', { status: 'streaming' }), { t1: { ...pendingEmail, status: 'approved' } }, true, true, false],
    ['finished', answer('a1', 'Quinze dias.'), {}, false, false, true],
  ])('%s: what shows and what the lawyer can do', (_case, last, pendingConfirmations, preparing, cancel, enabled) => {
    show({ threads: [thread([question('m1', 'Qual o prazo?'), last])], pendingConfirmations });
    expect(screen.queryByText('Pesquisando e preparando a resposta…') !== null).toBe(preparing);
    expect(cancelButton() !== null).toBe(cancel);
    fireEvent.change(questionField(), { target: { value: 'E a contagem?' } });
    expect(sendButton().disabled).toBe(!enabled);
  });

  it('cancels the turn of this conversation', () => {
    const stores = show({ threads: [thread([question('m1', 'Qual?'), answer('a1', 'Par', { status: 'streaming' })])] });
    fireEvent.click(cancelButton()!);
    expect(stores.actions.cancelTurn).toHaveBeenCalledWith('t1');
  });

  it('announces the tool progress of a streaming answer that has no text yet', () => {
    show({
      threads: [thread([question('m1', 'Qual?'), answer('a1', '', { status: 'streaming' })])],
      toolProgress: { t1: 'Consultando a jurisprudência…' },
    });
    expect(screen.getByRole('status').textContent).toBe('Consultando a jurisprudência…');
    expect(screen.queryByText('Pesquisando e preparando a resposta…')).toBeNull();
  });

  it('shows the question as plain text with its files, and the answer as Markdown', () => {
    const stores = show({
      threads: [
        thread([
          question('m1', '**Qual** o prazo?', { attachments: [{ documentId: 'd1', name: 'contrato.pdf', kind: 'document' }] }),
          answer('a1', 'São **15 dias**.'),
        ]),
      ],
    });
    expect(screen.getByText('**Qual** o prazo?')).toBeTruthy();
    expect(screen.getByText('15 dias').tagName).toBe('STRONG');
    const chip = screen.getByRole('button', { name: 'Abrir anexo contrato.pdf' });
    expect(chip.title).toBe('Abrir contrato.pdf');
    fireEvent.click(chip);
    expect(stores.actions.openAttachment).toHaveBeenCalledWith('d1');
  });

  it('shows what goes with an answer: files made, sources, review and interruption notes', () => {
    const stores = show({
      threads: [
        thread([
          answer('a1', 'Texto parcial', {
            status: 'cancelled',
            requiresHumanReview: true,
            artifacts: [{ documentId: 'd9', name: 'minuta.md', kind: 'document' }],
            citations: [
              { label: 'STJ REsp 1', sourceRef: 'HTTPS://stj.jus.br/resp1' },
              { label: 'Contrato, cl. 3', sourceRef: 'doc:d1#p3' },
            ],
          }),
        ]),
      ],
    });
    expect(screen.getByText('Base citada')).toBeTruthy();
    const link = screen.getByRole('link', { name: 'STJ REsp 1' }) as HTMLAnchorElement;
    expect([link.getAttribute('href'), link.target, link.rel, link.title]).toEqual([
      'HTTPS://stj.jus.br/resp1', '_blank', 'noopener noreferrer', 'HTTPS://stj.jus.br/resp1',
    ]);
    expect(screen.getByText('Contrato, cl. 3').closest('a')).toBeNull();
    expect(screen.getByText('Revisão humana recomendada — a evidência desta resposta é limitada.')).toBeTruthy();
    expect(screen.getByText('Resposta interrompida.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Abrir anexo minuta.md' }));
    expect(stores.actions.openAttachment).toHaveBeenCalledWith('d9');
  });

  it('shows an answer that failed by its error, not its text', () => {
    show({ threads: [thread([answer('a1', 'resto', { status: 'error', errorText: 'Não foi possível falar com o agente agora.' })])] });
    expect(screen.getByText('Não foi possível falar com o agente agora.')).toBeTruthy();
    expect(screen.queryByText('resto')).toBeNull();
  });

  it('shows the confirmation card after the messages', () => {
    show({ threads: [thread([question('m1', 'Mande o e-mail')])], pendingConfirmations: { t1: pendingEmail } });
    const card = screen.getByRole('region', { name: 'Confirmar envio de e-mail' });
    expect(within(card).getByRole('button', { name: 'Aprovar envio' })).toBeTruthy();
  });

  it('shows a failure of the conversation above the composer', () => {
    show({ threads: [thread([question('m1', 'Oi')])], conversationError: 'O anexo não pôde ser lido.' });
    expect(screen.getByRole('alert').textContent).toBe('O anexo não pôde ser lido.');
  });

  it('sends a follow-up through the store', () => {
    const stores = show({ threads: [thread([question('m1', 'Oi'), answer('a1', 'Olá')])] });
    fireEvent.change(questionField(), { target: { value: '  E o prazo?  ' } });
    fireEvent.keyDown(questionField(), { key: 'Enter' });
    expect(stores.actions.sendFollowUp).toHaveBeenCalledWith('E o prazo?');
  });

  it('keeps the end in view as tokens, messages and confirmations arrive, and stops following a reader who scrolled up', () => {
    const stores = show({ threads: [thread([question('m1', 'Oi'), answer('a1', '', { status: 'streaming' })], { lastSeq: 0 })] });
    // jsdom lays nothing out: the column is 1000 px high in a 300 px window.
    const scroller = document.querySelector<HTMLElement>('[data-conversation-scroll]')!;
    let top = 0;
    const moves: number[] = [];
    Object.defineProperty(scroller, 'scrollHeight', { configurable: true, get: () => 1000 });
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, get: () => 300 });
    Object.defineProperty(scroller, 'scrollTop', {
      configurable: true,
      get: () => top,
      set: (value: number) => {
        top = value;
        moves.push(value);
      },
    });
    const readerAt = (value: number) => {
      top = value;
      fireEvent.scroll(scroller);
    };
    const streamed = (text: string, lastSeq: number) =>
      act(() => {
        const current = stores.workspace.getState().threads[0]!;
        const messages = [...current.messages.slice(0, -1), { ...current.messages.at(-1)!, text }];
        stores.workspace.setState({ threads: [{ ...current, messages, lastSeq }] });
      });
    streamed('Ol', 1);
    expect(moves).toEqual([1000]);
    readerAt(660); // 40 px above the bottom: still at the end
    streamed('Olá', 2);
    expect(moves).toEqual([1000, 1000]);
    readerAt(200); // scrolled up to read
    streamed('Olá,', 3);
    act(() => stores.workspace.setState({ paletteOpen: true }));
    expect(moves).toEqual([1000, 1000]);
    // Something new is always shown, and the tokens after it are followed again.
    act(() => stores.workspace.setState({ pendingConfirmations: { t1: pendingEmail } }));
    streamed('Olá, Ana', 4);
    expect(moves).toEqual([1000, 1000, 1000, 1000]);
    expect(scroll).not.toHaveBeenCalled();
  });
});
