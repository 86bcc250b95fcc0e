// The messages of one conversation. The list follows only the message ids, so it re-renders
// when a message is added or replaced, never for a token; each message hears of its own changes
// through one shared feed.
import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { usePageStores, useWorkspace } from '../../stores/context';
import { findThread } from './conversation-state';
import { MessageFeed } from './message-feed';
import { MessageItem } from './MessageItem';

const NO_IDS: string[] = [];

export function MessageList({ threadId }: { threadId: string }) {
  const store = usePageStores().workspace;
  const feed = useMemo(() => new MessageFeed(store, threadId), [store, threadId]);
  const ids = useWorkspace(useShallow((state) => findThread(state, threadId)?.messages.map((message) => message.id) ?? NO_IDS));
  if (ids.length === 0) return <p className="m-0 py-8 text-center text-sm text-ink-muted">Nenhuma mensagem nesta conversa.</p>;
  return (
    <>
      {ids.map((id, index) => (
        <MessageItem key={id} feed={feed} threadId={threadId} index={index} />
      ))}
    </>
  );
}
