// The chat socket's inbound notices as the pages use them: camelCase records, with the
// defaults the service may leave out filled in.

export interface TokenNotice {
  conversationId: string;
  delta: string;
  seq: number;
}

export interface ToolNotice {
  conversationId: string;
  tool: string;
  args: unknown;
  status: string;
}

export interface CitationNotice {
  conversationId: string;
  citations: Array<{ label: string; sourceRef: string }>;
}

export interface ConfirmationSummary {
  to: string[];
  cc: string[];
  subject: string;
  bodyPreview: string;
  title?: string;
  start?: string;
  end?: string;
  attendees: string[];
  location?: string;
  descriptionPreview: string;
  filename?: string;
  format?: string;
  sizeBytes?: number;
  contentPreview?: string;
}

export interface ConfirmationRequestNotice {
  conversationId: string;
  confirmationId: string;
  tool: string;
  summary: ConfirmationSummary;
}

export interface ConversationNotice {
  conversationId: string;
}

export interface DoneNotice {
  conversationId: string;
  reason: string;
}

export interface ErrorNotice {
  conversationId?: string;
  code?: string;
  message: string;
}

export interface DocumentRegisteredNotice {
  documentId: string;
  caseId: string;
  filename: string;
}

export interface DocumentIndexedNotice {
  documentId: string;
  caseId: string;
  chunks: number;
  treeNodes: number;
  treeAvailable: boolean;
}

export interface DocumentIndexFailedNotice {
  documentId: string;
  caseId: string;
  code: string;
  message: string;
}

export interface SessionRequestWindow {
  window_id: number;
  app: string;
  title: string;
  available: boolean;
}

export interface SessionRequestNotice {
  requestId: string;
  organizationId: string | null;
  windows: SessionRequestWindow[];
  count: number;
  expiresAt: string;
  defaults: { maxRounds: number; durationMs: number; visionFrames?: number };
}

export interface SessionResolvedNotice {
  requestId: string;
  status: string;
  sessionId: string;
  message: string;
}

export interface SessionStatusNotice {
  uid: string;
  sessionId: string;
  lifecycle: string;
  reason: string;
  roundsUsed: number;
  maxRounds: number;
  deadlineAt: string;
  lastAction: { tool: string; kind: string; state: string; digest: string; at: string } | null;
  fullscreen?: boolean;
  visionFrames?: number;
  framesUsed?: number;
}

/** One member per notice; the optional ones may be left out, and their notices are dropped. */
export interface ChatHandlers {
  onToken(notice: TokenNotice): void;
  onTool(notice: ToolNotice): void;
  onCitation(notice: CitationNotice): void;
  onReviewFlag(notice: ConversationNotice): void;
  onDone(notice: DoneNotice): void;
  onError(notice: ErrorNotice): void;
  onResumeMissed(notice: ConversationNotice): void;
  onUnauthenticated(): void;
  onDisconnect(): void;
  onConnected?(): void;
  onConfirmationRequest?(notice: ConfirmationRequestNotice): void;
  onDocumentRegistered?(notice: DocumentRegisteredNotice): void;
  onDocumentIndexed?(notice: DocumentIndexedNotice): void;
  onDocumentIndexFailed?(notice: DocumentIndexFailedNotice): void;
  onSessionRequest?(notice: SessionRequestNotice): void;
  onSessionResolved?(notice: SessionResolvedNotice): void;
  onSessionStatus?(notice: SessionStatusNotice): void;
}

export interface SendRequest {
  caseId: string;
  conversationId?: string;
  content: string;
  documentIds?: string[];
  contextMode?: 'case' | 'office';
}

/** The acknowledgement of "chat:send" as the service sent it. */
export interface SendAck {
  conversation_id?: string;
  title?: string;
  error?: { code?: string; message?: string };
}

export interface AckPayload {
  error?: { code?: string; message?: string } | string;
  [key: string]: unknown;
}
