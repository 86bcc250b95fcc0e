// The service's snake_case chat payloads turned into the records the store takes. Absent keys
// stay absent unless a default is named; nothing else is validated.
import type {
  CitationNotice,
  ConfirmationRequestNotice,
  ConfirmationSummary,
  ConversationNotice,
  DocumentIndexedNotice,
  DocumentIndexFailedNotice,
  DocumentRegisteredNotice,
  DoneNotice,
  ErrorNotice,
  SessionRequestNotice,
  SessionResolvedNotice,
  SessionStatusNotice,
  TokenNotice,
  ToolNotice,
} from './records';

type Payload = Record<string, unknown>;

export function asPayload(value: unknown): Payload {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Payload) : {};
}

// Copies `from` into `to` only when the service sent the key.
function copied<T extends object>(record: T, payload: Payload, pairs: Array<[keyof T & string, string]>): T {
  for (const [to, from] of pairs) if (from in payload) (record as Payload)[to] = payload[from];
  return record;
}

const orDefault = <T>(value: unknown, fallback: T): T => (value === undefined || value === null ? fallback : (value as T));

export const toToken = (p: Payload): TokenNotice => copied({} as TokenNotice, p, [['conversationId', 'conversation_id'], ['delta', 'delta'], ['seq', 'seq']]);

export const toTool = (p: Payload): ToolNotice =>
  copied({} as ToolNotice, p, [['conversationId', 'conversation_id'], ['tool', 'tool'], ['args', 'args'], ['status', 'status']]);

export const toCitation = (p: Payload): CitationNotice =>
  copied({} as CitationNotice, p, [['conversationId', 'conversation_id'], ['citations', 'citations']]);

export const toConversation = (p: Payload): ConversationNotice => copied({} as ConversationNotice, p, [['conversationId', 'conversation_id']]);

export const toDone = (p: Payload): DoneNotice => copied({} as DoneNotice, p, [['conversationId', 'conversation_id'], ['reason', 'reason']]);

export const toError = (p: Payload): ErrorNotice =>
  copied({} as ErrorNotice, p, [['conversationId', 'conversation_id'], ['code', 'code'], ['message', 'message']]);

export function toSummary(value: unknown): ConfirmationSummary {
  const s = asPayload(value);
  const summary: ConfirmationSummary = {
    to: orDefault(s.to, []),
    cc: orDefault(s.cc, []),
    subject: orDefault(s.subject, ''),
    bodyPreview: orDefault(s.body_preview, ''),
    attendees: orDefault(s.attendees, []),
    descriptionPreview: orDefault(s.description_preview, ''),
  };
  const optional: Array<[keyof ConfirmationSummary, string]> = [
    ['title', 'title'], ['start', 'start'], ['end', 'end'], ['location', 'location'], ['filename', 'filename'],
    ['format', 'format'], ['sizeBytes', 'size_bytes'], ['contentPreview', 'content_preview'],
  ];
  for (const [to, from] of optional) {
    if (s[from] !== undefined && s[from] !== null) (summary as unknown as Payload)[to] = s[from];
  }
  return summary;
}

export function toConfirmationRequest(p: Payload): ConfirmationRequestNotice {
  const record = copied({} as ConfirmationRequestNotice, p, [['conversationId', 'conversation_id'], ['confirmationId', 'confirmation_id'], ['tool', 'tool']]);
  record.summary = toSummary(p.summary);
  return record;
}

export const toDocumentRegistered = (p: Payload): DocumentRegisteredNotice =>
  copied({} as DocumentRegisteredNotice, p, [['documentId', 'document_id'], ['caseId', 'case_id'], ['filename', 'filename']]);

export const toDocumentIndexed = (p: Payload): DocumentIndexedNotice =>
  copied({} as DocumentIndexedNotice, p, [
    ['documentId', 'document_id'], ['caseId', 'case_id'], ['chunks', 'chunks'], ['treeNodes', 'tree_nodes'], ['treeAvailable', 'tree_available'],
  ]);

export const toDocumentIndexFailed = (p: Payload): DocumentIndexFailedNotice =>
  copied({} as DocumentIndexFailedNotice, p, [['documentId', 'document_id'], ['caseId', 'case_id'], ['code', 'code'], ['message', 'message']]);

export function toSessionRequest(p: Payload): SessionRequestNotice {
  const windows = Array.isArray(p.windows) ? (p.windows as SessionRequestNotice['windows']) : [];
  const d = asPayload(p.defaults);
  const defaults: SessionRequestNotice['defaults'] = {
    maxRounds: orDefault(d.max_rounds, 8),
    durationMs: orDefault(d.duration_ms, 60000),
  };
  if ('vision_frames' in d) defaults.visionFrames = d.vision_frames as number;
  const record = copied({} as SessionRequestNotice, p, [['requestId', 'request_id'], ['expiresAt', 'expires_at']]);
  record.organizationId = orDefault(p.organization_id, null);
  record.windows = windows;
  record.count = orDefault(p.count, Array.isArray(p.windows) ? windows.length : 0);
  record.defaults = defaults;
  return record;
}

export const toSessionResolved = (p: Payload): SessionResolvedNotice =>
  copied({} as SessionResolvedNotice, p, [['requestId', 'request_id'], ['status', 'status'], ['sessionId', 'session_id'], ['message', 'message']]);

export function toSessionStatus(p: Payload): SessionStatusNotice {
  const record = copied({} as SessionStatusNotice, p, [
    ['uid', 'uid'], ['sessionId', 'session_id'], ['lifecycle', 'lifecycle'], ['reason', 'reason'], ['roundsUsed', 'rounds_used'],
    ['maxRounds', 'max_rounds'], ['deadlineAt', 'deadline_at'], ['fullscreen', 'fullscreen'], ['visionFrames', 'vision_frames'],
    ['framesUsed', 'frames_used'],
  ]);
  record.lastAction = orDefault(p.last_action, null);
  return record;
}
