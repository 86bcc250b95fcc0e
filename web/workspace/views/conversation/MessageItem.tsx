// One message, subscribed on its own: a streamed token re-renders only the message it lands in.
import { memo } from 'react';
import { useWorkspace } from '../../stores/context';
import { AnswerCard } from './AnswerCard';
import { findThread, isConfirmationPending, isQuestion } from './conversation-state';
import { QuestionBubble } from './QuestionBubble';

export interface MessageItemProps {
  threadId: string;
  index: number;
}

function MessageItemView({ threadId, index }: MessageItemProps) {
  const message = useWorkspace((state) => findThread(state, threadId)?.messages[index]);
  const confirmationPending = useWorkspace((state) => isConfirmationPending(state, threadId));
  if (message === undefined) return null;
  if (isQuestion(message)) return <QuestionBubble message={message} />;
  // While the assistant waits for the lawyer's approval, its empty answer has nothing to show.
  if (confirmationPending && message.status === 'streaming' && (message.text ?? '') === '') return null;
  return <AnswerCard threadId={threadId} message={message} />;
}

export const MessageItem = memo(MessageItemView);
