// What every slice of the workspace store is built with.
import type { StoreApi } from 'zustand/vanilla';
import type {
  ControlAnswer,
  Conversation,
  ConversationSummary,
  DocumentStructure,
  DownloadCredential,
  SessionControlAction,
  SessionReport,
  SessionResponse,
  SessionView,
  StoredDocument,
} from '../../shared/api';
import type { CaseUploadRequest } from '../../shared/upload';
import type { AckPayload, ChatHandlers, SendAck, SendRequest } from '../chat/records';
import type { WorkspaceState } from './workspace-types';

/** The part of the chat socket the store drives. */
export interface ChatConnection {
  setHandlers(handlers: ChatHandlers): void;
  connect(): void;
  disconnect(): void;
  openCase(caseId: string): Promise<AckPayload>;
  send(request: SendRequest): Promise<SendAck>;
  cancel(conversationId: string): void;
  confirmResponse(answer: { conversationId: string; confirmationId: string; approved: boolean }): Promise<AckPayload>;
  resume(conversationId: string, lastSeq?: number): void;
}

export interface WorkspaceStoreDeps {
  api: {
    listConversations(): Promise<ConversationSummary[]>;
    getConversation(id: string): Promise<Conversation>;
    listDocuments(caseId: string): Promise<StoredDocument[]>;
    requestDownloadCredential(caseId: string, documentId: string): Promise<DownloadCredential>;
    getDocumentStructure(caseId: string, documentId: string): Promise<DocumentStructure>;
    reindexDocument(caseId: string, documentId: string): Promise<StoredDocument>;
    respondDesktopSession(requestId: string, response: SessionResponse): Promise<{ status: string }>;
    respondDesktopSessionControl(action: SessionControlAction): Promise<ControlAnswer>;
    getDesktopSessionView(): Promise<SessionView>;
    getDesktopSessionReport(sessionId: string): Promise<SessionReport>;
  };
  chat: ChatConnection;
  upload: { upload(request: CaseUploadRequest): Promise<StoredDocument> };
  /** Ends the session (the auth store's `expire`). */
  expire(): void;
  /** Opens a signed address outside the page: the system browser in the shell, a tab elsewhere. */
  openAddress(url: string): Promise<void>;
  now?: () => number;
  log?: (message: string, error: unknown) => void;
  /** How long a cancelled turn may wait for the service's end before it is ended here. */
  cancelGraceMs?: number;
}

export interface SliceContext {
  set: StoreApi<WorkspaceState>['setState'];
  get: () => WorkspaceState;
  deps: WorkspaceStoreDeps;
  now: () => number;
  log: (message: string, error: unknown) => void;
  /** Runs the session-expiry rule; true when the failure was an expired sign-in. */
  expireOn: (error: unknown) => boolean;
}
