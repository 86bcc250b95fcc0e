// Every conversation with the assistant, newest first as the store keeps them; a row opens one.
import { MessagesSquare } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import type { Thread } from '../../stores/workspace-types';
import { EmptyState } from '../../ui';
import { lastChangeOf, lastChangeText } from './last-change-text';

function ConversationRow({ thread }: { thread: Thread }) {
  const openConversation = useWorkspace((state) => state.openConversation);
  return (
    <li>
      <button
        type="button"
        onClick={() => openConversation(thread.id)}
        className="flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-left hover:bg-surface-sunken"
      >
        <MessagesSquare aria-hidden className="size-4 shrink-0 text-primary-600" />
        <span className="min-w-0 flex-1 truncate text-sm text-ink">{thread.title}</span>
        <span className="shrink-0 text-xs text-ink-muted">{lastChangeText(lastChangeOf(thread))}</span>
      </button>
    </li>
  );
}

export function ConversationList() {
  const threads = useWorkspace((state) => state.threads);
  const loading = useWorkspace((state) => state.threadsLoading);
  if (threads.length === 0 && loading) return <p className="m-0 p-6 text-sm text-ink-muted">Carregando conversas…</p>;
  if (threads.length === 0) {
    return (
      <EmptyState
        title="Nenhuma conversa ainda"
        description="As conversas com o Ilvara ficam salvas aqui, com as fontes citadas. Pergunte na tela inicial para começar a primeira."
      />
    );
  }
  return (
    <ul aria-label="Conversas" className="m-0 flex list-none flex-col gap-0.5 p-3">
      {threads.map((thread) => (
        <ConversationRow key={thread.id} thread={thread} />
      ))}
    </ul>
  );
}
