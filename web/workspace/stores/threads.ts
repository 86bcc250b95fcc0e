// Pure steps on conversations and their messages; the store applies them as single changes.
import type { Conversation, ConversationMessage, ConversationSummary, MessageFile } from '../../shared/api';
import { localId } from './local-id';
import type { Message, MessageFileRef, MessageStatus, Thread } from './workspace-types';

export const TITLE_LIMIT = 72;

export function titleFor(question: string, serviceTitle: string | undefined): string {
  if (typeof serviceTitle === 'string' && serviceTitle.trim() !== '') return serviceTitle;
  return question.length > TITLE_LIMIT ? `${question.slice(0, TITLE_LIMIT)}…` : question;
}

export function timeOf(iso: string | null | undefined, fallback = 0): number {
  const parsed = typeof iso === 'string' ? Date.parse(iso) : Number.NaN;
  return Number.isNaN(parsed) ? fallback : parsed;
}

export function streamingMessage(now: number): Message {
  return { id: localId('msg'), role: 'AI', createdAt: now, text: '', status: 'streaming' };
}

export function errorMessage(now: number, errorText: string): Message {
  return { id: localId('msg'), role: 'AI', createdAt: now, status: 'error', errorText };
}

export function questionMessage(now: number, text: string, files: MessageFileRef[]): Message {
  const message: Message = { id: localId('msg'), role: 'USER', createdAt: now, text };
  if (files.length > 0) message.attachments = files;
  return message;
}

const isStreaming = (message: Message) => message.role === 'AI' && message.status === 'streaming';

export function hasStreaming(thread: Thread): boolean {
  return thread.messages.some(isStreaming);
}

export function lastStreamingIndex(messages: Message[]): number {
  for (let i = messages.length - 1; i >= 0; i -= 1) if (isStreaming(messages[i]!)) return i;
  return -1;
}

/**
 * One answer streams at a time: before a new one starts, empty streaming answers go and the
 * others are closed as done, so later tokens cannot land in two messages.
 */
export function settleStreaming(messages: Message[]): Message[] {
  return messages
    .filter((message) => !(isStreaming(message) && (message.text ?? '') === ''))
    .map((message) => (isStreaming(message) ? { ...message, status: 'done' as const } : message));
}

/** Replaces the last streaming answer by `change(it)`; the same list when there is none. */
export function patchStreaming(messages: Message[], change: (message: Message) => Message): Message[] {
  const index = lastStreamingIndex(messages);
  if (index < 0) return messages;
  const next = messages.slice();
  next[index] = change(messages[index]!);
  return next;
}

/** Every streaming answer takes the final status. */
export function endStreaming(messages: Message[], status: MessageStatus, errorText?: string): Message[] {
  if (!messages.some(isStreaming)) return messages;
  return messages.map((message) => {
    if (!isStreaming(message)) return message;
    const ended: Message = { ...message, status };
    if (errorText !== undefined) ended.errorText = errorText;
    return ended;
  });
}

function fileRefs(files: MessageFile[] | undefined): MessageFileRef[] | undefined {
  if (!Array.isArray(files) || files.length === 0) return undefined;
  return files.map((file) => ({ documentId: file.documentId, name: file.filename, kind: file.kind }));
}

export function messageFromService(record: ConversationMessage): Message {
  const message: Message = {
    id: record.id,
    role: record.role,
    createdAt: timeOf(record.createdAt),
    text: record.content,
    status: 'done',
    citations: Array.isArray(record.citations) ? record.citations : [],
    requiresHumanReview: record.requiresHumanReview === true,
  };
  const attachments = fileRefs(record.attachments);
  if (attachments) message.attachments = attachments;
  const artifacts = fileRefs(record.artifacts);
  if (artifacts) message.artifacts = artifacts;
  return message;
}

export function threadFromSummary(summary: ConversationSummary): Thread {
  const createdAt = timeOf(summary.createdAt);
  return { id: summary.id, title: summary.title, caseId: summary.caseId, createdAt, updatedAt: timeOf(summary.updatedAt, createdAt), messages: [] };
}

/** The fetched conversation's messages, all finished; the thread's sequence mark stays. */
export function withFetchedMessages(thread: Thread, conversation: Conversation): Thread {
  const messages = Array.isArray(conversation.messages) ? conversation.messages.map(messageFromService) : [];
  return { ...thread, loading: false, caseId: conversation.caseId ?? thread.caseId, messages };
}

/**
 * A reloaded list keeps what this page already holds of each conversation (messages, sequence
 * mark, loading), and keeps first the conversations started here that the service does not list yet.
 */
export function mergeListed(current: Thread[], listed: ConversationSummary[]): Thread[] {
  const known = new Map(current.map((thread) => [thread.id, thread]));
  const listedIds = new Set(listed.map((summary) => summary.id));
  const unlisted = current.filter((thread) => thread.local === true && !listedIds.has(thread.id));
  const merged = listed.map((summary) => {
    const fresh = threadFromSummary(summary);
    const held = known.get(summary.id);
    if (held === undefined) return fresh;
    const kept: Thread = { ...fresh, messages: held.messages };
    if (held.lastSeq !== undefined) kept.lastSeq = held.lastSeq;
    if (held.loading !== undefined) kept.loading = held.loading;
    return kept;
  });
  return [...unlisted, ...merged];
}

/** The thread after one streamed token, under the sequence rule; null when the token is a repeat. */
export function withToken(thread: Thread, delta: string, seq: number): Thread | null {
  if (seq < (thread.lastSeq ?? 0)) return null;
  return { ...thread, lastSeq: seq + 1, messages: patchStreaming(thread.messages, (message) => ({ ...message, text: (message.text ?? '') + delta })) };
}
