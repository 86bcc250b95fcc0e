// One conversation with the assistant: header, the messages, the confirmation card and the
// desktop-session cards in a scrolling column, and the follow-up composer at the foot.
import { TriangleExclamationPoint } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import { Spinner } from '../../ui';
import { IsolatedBox } from '../../ui/IsolatedBox';
import { Composer } from '../composer/Composer';
import { DesktopSessionCards } from '../desktop-session/DesktopSessionCards';
import { ConfirmationCard } from './ConfirmationCard';
import { ConversationHeader } from './ConversationHeader';
import { findThread, isConfirmationPending, isStreaming } from './conversation-state';
import { EndMarker } from './EndMarker';
import { MessageList } from './MessageList';

function ConversationError() {
  const error = useWorkspace((state) => state.conversationError);
  if (error === null || error === '') return null;
  return (
    <p role="alert" className="mx-auto mt-0 mb-2 flex w-full max-w-[760px] items-start gap-2 text-xs text-danger">
      <TriangleExclamationPoint aria-hidden className="mt-px size-3.5 shrink-0" />
      {error}
    </p>
  );
}

function FollowUp({ threadId }: { threadId: string }) {
  // The lawyer may write while the assistant waits for an approval, not while it answers.
  const disabled = useWorkspace((state) => isStreaming(state, threadId) && !isConfirmationPending(state, threadId));
  const sendFollowUp = useWorkspace((state) => state.sendFollowUp);
  return (
    <div className="mx-auto w-full max-w-[760px]">
      <Composer variant="followup" placeholder="Continuar a conversa…" disabled={disabled} onSubmit={sendFollowUp} />
    </div>
  );
}

function OpenConversation({ threadId }: { threadId: string }) {
  const loading = useWorkspace((state) => findThread(state, threadId)?.loading === true);
  return (
    <div className="flex h-full min-h-0 flex-col">
      <ConversationHeader threadId={threadId} />
      {/* Contained: its size comes from the frame, so a streamed word lays out nothing outside it. */}
      <div data-conversation-scroll className="min-h-0 flex-1 overflow-y-auto px-5 pt-6 pb-2 [contain:strict]">
        <div className="mx-auto flex w-full max-w-[760px] flex-col gap-4">
          {loading ? (
            <p className="m-0 flex items-center justify-center gap-2 py-8 text-sm text-ink-muted">
              <Spinner size={16} />
              Carregando mensagens…
            </p>
          ) : (
            <>
              <MessageList threadId={threadId} />
              <ConfirmationCard threadId={threadId} />
              <DesktopSessionCards threadId={threadId} />
            </>
          )}
          <EndMarker threadId={threadId} />
        </div>
      </div>
      {/* Paint-contained: the composer's shadow reaches over 60px above it, over the column, and was
          painted again with every scroll of the column. Clipped here, what it loses is under 2 % alpha.
          Laid out apart too: the composer turning disabled, or its hint changing, left the column alone. */}
      <IsolatedBox className="px-5 pt-4 pb-4">
        <ConversationError />
        {/* Keyed by conversation: a follow-up half written for one is not sent to another. */}
        <FollowUp key={threadId} threadId={threadId} />
      </IsolatedBox>
    </div>
  );
}

export function ConversationView({ threadId }: { threadId: string }) {
  const known = useWorkspace((state) => findThread(state, threadId) !== undefined);
  if (!known) {
    return <div className="flex h-full items-center justify-center text-sm text-ink-muted">Conversa não encontrada.</div>;
  }
  return <OpenConversation threadId={threadId} />;
}
