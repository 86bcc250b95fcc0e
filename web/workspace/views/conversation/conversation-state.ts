// Reads of one conversation out of the workspace state, shared by the view's components.
import type { Message, Thread, WorkspaceState } from '../../stores/workspace-types';

export function findThread(state: WorkspaceState, threadId: string): Thread | undefined {
  return state.threads.find((thread) => thread.id === threadId);
}

export function isQuestion(message: Message): boolean {
  return message.role === 'USER';
}

export function isStreamingAnswer(message: Message): boolean {
  return !isQuestion(message) && message.status === 'streaming';
}

export function isStreaming(state: WorkspaceState, threadId: string): boolean {
  return findThread(state, threadId)?.messages.some(isStreamingAnswer) ?? false;
}

export function isConfirmationPending(state: WorkspaceState, threadId: string): boolean {
  return state.pendingConfirmations[threadId]?.status === 'pending';
}
