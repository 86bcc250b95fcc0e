// One message, read through the conversation's feed: a streamed token re-renders only the
// message it lands in.
import { memo, useCallback, useSyncExternalStore } from 'react';
import { AnswerCard } from './AnswerCard';
import { isQuestion } from './conversation-state';
import type { MessageFeed } from './message-feed';
import { QuestionBubble } from './QuestionBubble';

export interface MessageItemProps {
  feed: MessageFeed;
  threadId: string;
  index: number;
}

function MessageItemView({ feed, threadId, index }: MessageItemProps) {
  const subscribe = useCallback((listener: () => void) => feed.subscribe(index, listener), [feed, index]);
  const message = useSyncExternalStore(subscribe, () => feed.message(index));
  const confirmationPending = useSyncExternalStore(subscribe, () => feed.confirmationPending());
  if (message === undefined) return null;
  if (isQuestion(message)) return <QuestionBubble message={message} />;
  // While the assistant waits for the lawyer's approval, its empty answer has nothing to show.
  if (confirmationPending && message.status === 'streaming' && (message.text ?? '') === '') return null;
  return <AnswerCard threadId={threadId} message={message} />;
}

export const MessageItem = memo(MessageItemView);
