import { describe, expect, it } from 'vitest';
import type { ConversationSummary } from '../../shared/api';
import { endStreaming, mergeListed, patchStreaming, settleStreaming, titleFor } from './threads';
import type { Message, Thread } from './workspace-types';

const ai = (id: string, status: Message['status'], text = ''): Message => ({ id, role: 'AI', createdAt: 0, status, text });
const user = (id: string): Message => ({ id, role: 'USER', createdAt: 0, text: 'q' });

describe('titles', () => {
  it.each<[string, string | undefined, string]>([
    ['a'.repeat(80), undefined, `${'a'.repeat(72)}…`],
    ['a'.repeat(72), undefined, 'a'.repeat(72)],
    ['pergunta', 'Título do serviço', 'Título do serviço'],
    ['pergunta', '  ', 'pergunta'],
  ])('%#', (question, serviceTitle, title) => expect(titleFor(question, serviceTitle)).toBe(title));
});

describe('one streaming answer at a time', () => {
  it('settling drops empty streaming answers and closes the others as done', () => {
    const settled = settleStreaming([user('u'), ai('a', 'streaming', ''), ai('b', 'streaming', 'meio'), ai('c', 'error')]);
    expect(settled.map((m) => [m.id, m.status])).toEqual([['u', undefined], ['b', 'done'], ['c', 'error']]);
  });

  it('a patch reaches only the last streaming answer', () => {
    const messages = [ai('a', 'streaming', 'x'), user('u'), ai('b', 'streaming', 'y'), ai('c', 'done', 'z')];
    const patched = patchStreaming(messages, (m) => ({ ...m, text: `${m.text}!` }));
    expect(patched.map((m) => m.text)).toEqual(['x', 'q', 'y!', 'z']);
    const finished = [ai('d', 'done', 'z')];
    expect(patchStreaming(finished, (m) => ({ ...m, text: 'changed' }))).toBe(finished);
  });

  it('ending gives every streaming answer the status and error text', () => {
    const ended = endStreaming([ai('a', 'streaming', 'x'), ai('b', 'done', 'y')], 'error', 'falhou');
    expect(ended).toEqual([{ ...ai('a', 'error', 'x'), errorText: 'falhou' }, ai('b', 'done', 'y')]);
  });
});

describe('merging a reloaded list', () => {
  const summary = (id: string, title = id): ConversationSummary => ({
    id, title, caseId: 'c', createdAt: '2024-03-08T10:00:00.000Z', updatedAt: '2024-03-08T11:00:00.000Z',
  });
  const held = (id: string, extra: Partial<Thread> = {}): Thread => ({
    id, title: id, caseId: 'c', createdAt: 0, updatedAt: 0, messages: [user(`${id}-m`)], ...extra,
  });

  it('keeps what the page holds of listed conversations and takes the listing for the rest', () => {
    const merged = mergeListed([held('open', { lastSeq: 7, loading: false }), held('gone')], [summary('new'), summary('open', 'Renomeada')]);
    expect(merged.map((t) => t.id)).toEqual(['new', 'open']);
    const open = merged[1]!;
    expect(open).toMatchObject({ title: 'Renomeada', lastSeq: 7, loading: false, updatedAt: Date.parse('2024-03-08T11:00:00.000Z') });
    expect(open.messages.map((m) => m.id)).toEqual(['open-m']);
    expect(merged[0]!.messages).toEqual([]);
  });

  it('keeps conversations started here first until the service lists them', () => {
    const local = held('local', { local: true, lastSeq: 3 });
    expect(mergeListed([local, held('old')], [summary('old')]).map((t) => t.id)).toEqual(['local', 'old']);
    const listedNow = mergeListed([local], [summary('x'), summary('local')]);
    expect(listedNow.map((t) => t.id)).toEqual(['x', 'local']);
    expect(listedNow[1]).toMatchObject({ lastSeq: 3 });
    expect(listedNow[1]!.local).toBeUndefined();
  });
});
