// The messages of one conversation. The list follows only the message ids, so it re-renders
// when a message is added or replaced, never for a token; each message hears of its own changes
// through one shared feed. The messages are drawn in runs, each a box of its own: a streamed token
// lays out its own run and steps over the others, where one column of 200 messages was laid out
// message by message with every token.
import { useMemo } from 'react';
import { usePageStores, useWorkspace } from '../../stores/context';
import { MessageFeed } from './message-feed';
import { MessageItem } from './MessageItem';

const RUN_LENGTH = 20;

export function MessageList({ threadId }: { threadId: string }) {
  const store = usePageStores().workspace;
  const feed = useMemo(() => new MessageFeed(store, threadId), [store, threadId]);
  const ids = useWorkspace((state) => feed.idsIn(state));
  if (ids.length === 0) return <p className="m-0 py-8 text-center text-sm text-ink-muted">Nenhuma mensagem nesta conversa.</p>;
  const runs: number[] = [];
  for (let start = 0; start < ids.length; start += RUN_LENGTH) runs.push(start);
  return (
    <>
      {runs.map((start) => (
        <div key={start} data-message-run className="flex flex-col gap-4">
          {ids.slice(start, start + RUN_LENGTH).map((id, offset) => (
            <MessageItem key={id} feed={feed} threadId={threadId} index={start + offset} />
          ))}
        </div>
      ))}
    </>
  );
}
