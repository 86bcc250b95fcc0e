import { describe, expect, it } from 'vitest';
import { makeTestStores } from '../../test-support/store-spies';
import type { Message, Thread, WorkspaceState } from '../../stores/workspace-types';
import { MessageFeed } from './message-feed';

const answer = (id: string, text: string): Message => ({ id, role: 'AI', createdAt: 0, text, status: 'streaming' });

function thread(id: string, messages: Message[]): Thread {
  return { id, title: id, caseId: 'case', createdAt: 0, updatedAt: 0, messages, lastSeq: 0 };
}

function rig() {
  const stores = makeTestStores({ workspace: { threads: [thread('t1', [answer('a', 'um'), answer('b', 'dois')]), thread('t2', [answer('c', 'três')])] } });
  const store = stores.workspace;
  const feed = new MessageFeed(store, 't1');
  const heard: number[] = [];
  const stops = [0, 1].map((index) => feed.subscribe(index, () => heard.push(index)));
  const edit = (change: (state: WorkspaceState) => Partial<WorkspaceState>) => store.setState(change(store.getState()));
  const replaceMessage = (threadIndex: number, index: number, text: string) =>
    edit((state) => ({
      threads: state.threads.map((t, at) => (at === threadIndex ? { ...t, messages: t.messages.map((m, i) => (i === index ? { ...m, text } : m)) } : t)),
    }));
  return { store, feed, heard, stops, edit, replaceMessage };
}

describe('a conversation feed', () => {
  it.each<[string, (r: ReturnType<typeof rig>) => void, number[]]>([
    ['a token in the second message', (r) => r.replaceMessage(0, 1, 'dois e mais'), [1]],
    ['a token in another conversation', (r) => r.replaceMessage(1, 0, 'três e mais'), []],
    [
      'the last message taken away',
      (r) => r.edit((state) => ({ threads: state.threads.map((t, at) => (at === 0 ? { ...t, messages: t.messages.slice(0, 1) } : t)) })),
      [1],
    ],
    ['a change elsewhere in the state', (r) => r.edit(() => ({ toolProgress: { t1: 'Consultando processo…' } })), []],
    [
      'a confirmation that starts waiting',
      (r) => r.edit(() => ({ pendingConfirmations: { t1: { status: 'pending' } } as unknown as WorkspaceState['pendingConfirmations'] })),
      [0, 1],
    ],
  ])('%s reaches the listeners %j', (_case, change, expected) => {
    const r = rig();
    change(r);
    expect(r.heard).toEqual(expected);
  });

  it('reads the store itself, and lets go of it once the last listener has gone', () => {
    const r = rig();
    r.replaceMessage(0, 1, 'dois e mais');
    expect(r.feed.message(1)?.text).toBe('dois e mais');
    expect(r.feed.message(5)).toBeUndefined();
    r.stops.forEach((stop) => stop());
    r.heard.length = 0;
    r.replaceMessage(0, 0, 'um e mais');
    expect(r.heard).toEqual([]);
    // Listening again starts from the state of that moment, not from what it saw before.
    r.feed.subscribe(0, () => r.heard.push(0));
    r.replaceMessage(0, 1, 'dois outra vez');
    expect(r.heard).toEqual([]);
    r.replaceMessage(0, 0, 'um outra vez');
    expect(r.heard).toEqual([0]);
  });
});

describe('the ids a conversation feed hands the list', () => {
  it('stay the same array through tokens, and change when a message comes or goes', () => {
    const r = rig();
    const first = r.feed.idsIn(r.store.getState());
    expect(first).toEqual(['a', 'b']);
    r.replaceMessage(0, 1, 'dois e mais');
    expect(r.feed.idsIn(r.store.getState())).toBe(first);
    r.edit((state) => ({ threads: state.threads.map((t, at) => (at === 0 ? { ...t, messages: [...t.messages, answer('d', '')] } : t)) }));
    expect(r.feed.idsIn(r.store.getState())).toEqual(['a', 'b', 'd']);
    r.edit((state) => ({ threads: state.threads.map((t, at) => (at === 0 ? { ...t, messages: [answer('e', ''), ...t.messages.slice(1)] } : t)) }));
    expect(r.feed.idsIn(r.store.getState())).toEqual(['e', 'b', 'd']);
  });
});
