// The conversation's title and, while an answer is on its way, the way to stop it.
import { CircleStop } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import { Button } from '../../ui';
import { findThread, isConfirmationPending, isStreaming } from './conversation-state';

export function ConversationHeader({ threadId }: { threadId: string }) {
  const title = useWorkspace((state) => findThread(state, threadId)?.title ?? '');
  const busy = useWorkspace((state) => isStreaming(state, threadId) || isConfirmationPending(state, threadId));
  const cancelTurn = useWorkspace((state) => state.cancelTurn);
  return (
    // Laid out apart (its height is fixed): the stop button coming and going leaves the column alone.
    <header className="flex h-[52px] shrink-0 items-center justify-between gap-3 border-b border-line px-5 [contain:strict]">
      <h2 className="m-0 truncate text-sm font-semibold text-ink">{title}</h2>
      {busy && (
        <Button size="sm" onClick={() => cancelTurn(threadId)}>
          <CircleStop aria-hidden className="size-3.5" />
          Cancelar resposta
        </Button>
      )}
    </header>
  );
}
