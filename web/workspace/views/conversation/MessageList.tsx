// The messages of one conversation. The list follows only the message ids, so it re-renders
// when a message is added or replaced, never for a token.
import { useShallow } from 'zustand/react/shallow';
import { useWorkspace } from '../../stores/context';
import { findThread } from './conversation-state';
import { MessageItem } from './MessageItem';

const NO_IDS: string[] = [];

export function MessageList({ threadId }: { threadId: string }) {
  const ids = useWorkspace(useShallow((state) => findThread(state, threadId)?.messages.map((message) => message.id) ?? NO_IDS));
  if (ids.length === 0) return <p className="m-0 py-8 text-center text-sm text-ink-muted">Nenhuma mensagem nesta conversa.</p>;
  return (
    <>
      {ids.map((id, index) => (
        <MessageItem key={id} threadId={threadId} index={index} />
      ))}
    </>
  );
}
