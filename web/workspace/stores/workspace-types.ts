// The shape of the workspace store: where the lawyer is, the conversations and their
// streaming, the next question's attachments, the pilot case's documents and the frame's flags.
import type { DocumentStructure, StoredDocument } from '../../shared/api';
import type { ConfirmationSummary, SessionRequestNotice, SessionResolvedNotice, SessionStatusNotice } from '../chat/records';
import type { DesktopSessionView, SessionAnswerOptions, SessionControlAction, SessionRequest } from './desktop-session-types';

export type ViewId =
  | 'home'
  | 'cases'
  | 'processes'
  | 'documents'
  | 'clients'
  | 'deadlines'
  | 'agenda'
  | 'memory'
  | 'knowledge'
  | 'signatures'
  | 'reunioes'
  | 'activity'
  | 'settings'
  | 'call'
  | 'conversations';

export type Route = { kind: 'view'; view: ViewId | string } | { kind: 'conversation'; threadId: string };

export type MessageStatus = 'streaming' | 'done' | 'error' | 'cancelled';

export interface Citation {
  label: string;
  sourceRef: string;
}

export interface MessageFileRef {
  documentId: string;
  name: string;
  kind: string;
}

export interface Message {
  id: string;
  role: 'USER' | 'AI' | string;
  createdAt: number;
  text?: string;
  /** Absent for the lawyer's messages. */
  status?: MessageStatus;
  errorText?: string;
  citations?: Citation[];
  requiresHumanReview?: boolean;
  attachments?: MessageFileRef[];
  artifacts?: MessageFileRef[];
}

export interface Thread {
  id: string;
  title: string;
  caseId: string;
  createdAt: number;
  updatedAt: number;
  messages: Message[];
  /** The sequence number the next token must have at least; absent until a turn starts here. */
  lastSeq?: number;
  loading?: boolean;
  /** Started in this page and not yet listed by the service. */
  local?: boolean;
}

export type AttachmentStatus = 'uploading' | 'registered' | 'indexed' | 'failed';

export interface Attachment {
  id: string;
  name: string;
  sizeBytes: number;
  kind: 'image' | 'document';
  status: AttachmentStatus;
  progress: number;
  error?: string;
  documentId?: string;
}

export interface DocumentUpload {
  id: string;
  name: string;
  sizeBytes: number;
  progress: number;
  status: 'uploading' | 'failed';
  error?: string;
}

export type ConfirmationStatus = 'pending' | 'approved' | 'rejected' | 'expired' | 'cancelled';

export interface Confirmation extends ConfirmationSummary {
  confirmationId: string;
  tool: string;
  status: ConfirmationStatus;
  /** Set when answering failed; shown on the card. */
  error?: string;
}

export type ContextMode = 'case' | 'office';

export interface WorkspaceFields {
  route: Route;
  threads: Thread[];
  threadsLoading: boolean;
  activeThreadId: string | null;
  composerKey: number;
  submitError: string | null;
  attachments: Attachment[];
  documents: StoredDocument[];
  documentsLoading: boolean;
  documentsError: string | null;
  selectedDocumentId: string | null;
  documentPreviewUrl: string | null;
  documentPreviewLoading: boolean;
  documentStructure: DocumentStructure | null;
  documentStructureLoading: boolean;
  documentUploads: DocumentUpload[];
  composerDraft: string | null;
  toolProgress: Record<string, string>;
  pendingConfirmations: Record<string, Confirmation>;
  contextModes: Record<string, ContextMode>;
  draftContextMode: ContextMode;
  paletteOpen: boolean;
  notificationsOpen: boolean;
  overlay: { open: boolean; screenshare: boolean };
  /** A failure of the open conversation (attachment, confirmation, a stray chat error), shown in its view. */
  conversationError: string | null;
  /** Desktop-session access requests by request id. */
  sessionRequests: Record<string, SessionRequest>;
  /** Desktop sessions by user id. */
  sessionViews: Record<string, DesktopSessionView>;
}

export interface WorkspaceActions {
  navigate(route: Route): void;
  goHome(): void;
  openConversation(id: string): void;
  newConversation(): void;
  focusComposer(): void;

  connectChat(): Promise<void>;
  disconnectChat(): void;

  loadThreads(): Promise<void>;
  loadThreadMessages(id: string): Promise<void>;
  reloadThread(id: string): Promise<void>;
  submitPrompt(text: string): Promise<boolean>;
  sendFollowUp(text: string): Promise<boolean>;
  cancelTurn(id: string): void;

  applyToken(conversationId: string, delta: string, seq: number): void;
  applyTool(conversationId: string, tool: string, status: string): void;
  applyCitations(conversationId: string, citations: Citation[]): void;
  applyReviewFlag(conversationId: string): void;
  applyDone(conversationId: string, reason: string): void;
  applyError(conversationId: string | null | undefined, message: string): void;

  respondConfirmation(conversationId: string, approved: boolean): Promise<void>;
  resolveConfirmation(conversationId: string, status: ConfirmationStatus): void;

  setComposerDraft(text: string | null): void;
  setContextMode(mode: ContextMode): void;
  /** The mode the composer shows: the open conversation's, else the draft's. */
  shownContextMode(): ContextMode;
  /** The submit guard over the attachments: the message that blocks sending, or null. */
  submitBlocker(): string | null;

  attachFiles(files: File[]): void;
  removeAttachment(id: string): void;
  loadDocuments(): Promise<void>;
  openDocument(documentId: string): Promise<void>;
  openAttachment(documentId: string): Promise<void>;
  selectDocument(documentId: string | null): void;
  loadDocumentStructure(documentId: string): Promise<void>;
  uploadDocuments(files: File[]): void;
  removeDocumentUpload(id: string): void;
  reindexDocument(documentId: string): Promise<void>;

  setPaletteOpen(open: boolean): void;
  setNotificationsOpen(open: boolean): void;
  toggleOverlay(): void;
  closeOverlay(): void;
  toggleScreenshare(): void;

  applySessionRequest(record: SessionRequestNotice): void;
  applySessionResolved(notice: Pick<SessionResolvedNotice, 'requestId' | 'status' | 'message'>): void;
  respondSessionRequest(requestId: string, approved: boolean, options?: SessionAnswerOptions): Promise<void>;
  applySessionStatus(record: SessionStatusNotice): void;
  loadDesktopSessionView(): Promise<void>;
  respondDesktopSessionControl(action: SessionControlAction): Promise<void>;
}

export type WorkspaceState = WorkspaceFields & WorkspaceActions;
