// Every conversation with the assistant, newest first as the store keeps them; a row opens one.
import { MessagesSquare } from 'lucide-react';
import { memo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useWorkspace } from '../../stores/context';
import { EmptyState } from '../../ui';
import { lastChangeOf, lastChangeText } from './last-change-text';

// Each row follows only its own title and times, so a streamed token re-renders no row.
const ConversationRow = memo(function ConversationRow({ id }: { id: string }) {
  const title = useWorkspace((state) => state.threads.find((thread) => thread.id === id)?.title ?? '');
  const changed = useWorkspace((state) => {
    const thread = state.threads.find((candidate) => candidate.id === id);
    return thread === undefined ? 0 : lastChangeOf(thread);
  });
  const openConversation = useWorkspace((state) => state.openConversation);
  return (
    <li>
      <button
        type="button"
        onClick={() => openConversation(id)}
        className="flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-left hover:bg-surface-sunken"
      >
        <MessagesSquare aria-hidden className="size-4 shrink-0 text-primary-600" />
        <span className="min-w-0 flex-1 truncate text-sm text-ink">{title}</span>
        <span className="shrink-0 text-xs text-ink-muted">{lastChangeText(changed)}</span>
      </button>
    </li>
  );
});

export function ConversationList() {
  const ids = useWorkspace(useShallow((state) => state.threads.map((thread) => thread.id)));
  const loading = useWorkspace((state) => state.threadsLoading);
  if (ids.length === 0 && loading) return <p className="m-0 p-6 text-sm text-ink-muted">Carregando conversas…</p>;
  if (ids.length === 0) {
    return (
      <EmptyState
        title="Nenhuma conversa ainda"
        description="As conversas com o Ilvara ficam salvas aqui, com as fontes citadas. Pergunte na tela inicial para começar a primeira."
      />
    );
  }
  return (
    <ul aria-label="Conversas" className="m-0 flex list-none flex-col gap-0.5 p-3">
      {ids.map((id) => (
        <ConversationRow key={id} id={id} />
      ))}
    </ul>
  );
}
