// A streamed token must re-render only the message it lands in, even in a long conversation.
import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { Message, Thread } from '../../stores/workspace-types';
import { ConversationView } from './ConversationView';

// Rendering 200 messages in jsdom takes seconds on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

const rendered = vi.hoisted(() => ({ answers: [] as string[], questions: [] as string[], markdown: [] as string[] }));

vi.mock('./AnswerCard', async (original) => {
  const real = await original<typeof import('./AnswerCard')>();
  return {
    AnswerCard: (props: Parameters<typeof real.AnswerCard>[0]) => {
      rendered.answers.push(props.message.id);
      return real.AnswerCard(props);
    },
  };
});
vi.mock('./QuestionBubble', async (original) => {
  const real = await original<typeof import('./QuestionBubble')>();
  return {
    QuestionBubble: (props: Parameters<typeof real.QuestionBubble>[0]) => {
      rendered.questions.push(props.message.id);
      return real.QuestionBubble(props);
    },
  };
});
vi.mock('../../ui/markdown/SafeMarkdown', async (original) => {
  const real = await original<typeof import('../../ui/markdown/SafeMarkdown')>();
  const Counted = (props: { text: string }) => {
    rendered.markdown.push(props.text);
    return <real.SafeMarkdown {...props} />;
  };
  return { ...real, SafeMarkdown: Counted };
});
vi.mock('../../ui/markdown/StreamingMarkdown', async (original) => {
  const real = await original<typeof import('../../ui/markdown/StreamingMarkdown')>();
  const Counted = (props: { text: string }) => {
    rendered.markdown.push(props.text);
    return <real.StreamingMarkdown {...props} />;
  };
  return { ...real, StreamingMarkdown: Counted };
});

const forget = () => {
  rendered.answers.length = 0;
  rendered.questions.length = 0;
  rendered.markdown.length = 0;
};

beforeEach(forget);
afterEach(cleanup);

function longThread(): Thread {
  const messages: Message[] = Array.from({ length: 200 }, (_, index) =>
    index % 2 === 0
      ? { id: `q${index}`, role: 'USER', createdAt: index, text: `Pergunta ${index}` }
      : { id: `a${index}`, role: 'AI', createdAt: index, text: `Resposta **${index}**`, status: 'done' },
  );
  messages.push({ id: 'live', role: 'AI', createdAt: 200, text: 'Início', status: 'streaming' });
  return { id: 't1', title: 'Longa', caseId: 'case', createdAt: 0, updatedAt: 0, messages, lastSeq: 1 };
}

describe('a long conversation', () => {
  it('re-renders only the streaming answer for a token, and parses no finished answer again', () => {
    const stores = makeTestStores({ workspace: { threads: [longThread()] } });
    renderWithStores(<ConversationView threadId="t1" />, stores);
    expect(rendered.answers).toHaveLength(101);
    forget();

    act(() => {
      const thread = stores.workspace.getState().threads[0]!;
      const last = thread.messages.at(-1)!;
      const messages = [...thread.messages.slice(0, -1), { ...last, text: `${last.text} do texto` }];
      stores.workspace.setState({ threads: [{ ...thread, messages, lastSeq: 2 }] });
    });

    expect(screen.getByText('Início do texto')).toBeTruthy();
    expect(rendered).toEqual({ answers: ['live'], questions: [], markdown: ['Início do texto'] });
  });

  it('renders only the new message when one is added', () => {
    const stores = makeTestStores({ workspace: { threads: [longThread()] } });
    renderWithStores(<ConversationView threadId="t1" />, stores);
    forget();

    act(() => {
      const thread = stores.workspace.getState().threads[0]!;
      const next: Message = { id: 'q-new', role: 'USER', createdAt: 300, text: 'E agora?' };
      stores.workspace.setState({ threads: [{ ...thread, messages: [...thread.messages, next] }] });
    });

    expect(screen.getByText('E agora?')).toBeTruthy();
    expect(rendered).toEqual({ answers: [], questions: ['q-new'], markdown: [] });
  });
});
