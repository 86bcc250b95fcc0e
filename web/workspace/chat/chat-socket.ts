// The workspace's one real-time connection to the service: Socket.IO over WebSocket. It keeps
// no conversation state; every notice goes to the one handler set the workspace store installs.
import { io, type Socket } from 'socket.io-client';
import type { ChatAuthPayload } from '../../shared/session';
import * as notices from './notices';
import type { AckPayload, ChatHandlers, SendAck, SendRequest } from './records';

export const NOT_CONNECTED = 'the chat socket is not connected';
export const NOT_ACTIVE = 'the chat socket has no connection';
/** How long an acknowledged emit waits; on expiry its queued packet is dropped too. */
export const ACK_DEADLINE_MS = 30_000;

export interface ChatSocketConfig {
  readonly apiBaseUrl: string;
}

export interface ChatAuthSource {
  chatAuthPayload(): Promise<ChatAuthPayload>;
}

export interface ChatSocketOptions {
  ackDeadlineMs?: number;
}

/** Where the connection goes: the service's origin, Socket.IO's own path, and the address's path as the namespace. */
export function chatEndpoint(apiBaseUrl: string): { origin: string; path: string; namespace: string } {
  const url = new URL(apiBaseUrl);
  const namespace = url.pathname.replace(/\/+$/, '');
  return { origin: url.origin, path: '/socket.io/', namespace: namespace === '' ? '/' : namespace };
}

function isUnauthenticated(error: Error & { data?: unknown }): boolean {
  const data = notices.asPayload(error.data);
  return data.code === 'unauthenticated' || /unauthenticated/i.test(error.message ?? '');
}

type Inbound = [string, (handlers: ChatHandlers, payload: Record<string, unknown>) => void];

// Each inbound event with the handler it reaches; an absent optional handler drops the notice.
const INBOUND: Inbound[] = [
  ['chat:token', (h, p) => h.onToken(notices.toToken(p))],
  ['chat:tool', (h, p) => h.onTool(notices.toTool(p))],
  ['chat:citation', (h, p) => h.onCitation(notices.toCitation(p))],
  ['chat:confirm_request', (h, p) => h.onConfirmationRequest?.(notices.toConfirmationRequest(p))],
  ['chat:review_flag', (h, p) => h.onReviewFlag(notices.toConversation(p))],
  ['chat:done', (h, p) => h.onDone(notices.toDone(p))],
  ['chat:error', (h, p) => h.onError(notices.toError(p))],
  ['chat:resume_missed', (h, p) => h.onResumeMissed(notices.toConversation(p))],
  ['document:registered', (h, p) => h.onDocumentRegistered?.(notices.toDocumentRegistered(p))],
  ['document:indexed', (h, p) => h.onDocumentIndexed?.(notices.toDocumentIndexed(p))],
  ['document:index_failed', (h, p) => h.onDocumentIndexFailed?.(notices.toDocumentIndexFailed(p))],
  ['desktop:session_request', (h, p) => h.onSessionRequest?.(notices.toSessionRequest(p))],
  ['desktop:session_resolved', (h, p) => h.onSessionResolved?.(notices.toSessionResolved(p))],
  ['desktop:session_status', (h, p) => h.onSessionStatus?.(notices.toSessionStatus(p))],
];

export class ChatSocket {
  readonly config: ChatSocketConfig;
  readonly session: ChatAuthSource;
  #socket: Socket | null = null;
  #handlers: ChatHandlers | null = null;
  #openCaseId: string | null = null;
  // Acknowledged emits still waiting, failed at once when their socket gives up.
  readonly #pending = new Set<(error: Error) => void>();
  readonly #ackDeadlineMs: number;

  constructor(config: ChatSocketConfig, session: ChatAuthSource, options: ChatSocketOptions = {}) {
    this.config = config;
    this.session = session;
    this.#ackDeadlineMs = options.ackDeadlineMs ?? ACK_DEADLINE_MS;
  }

  get socket(): Socket | null {
    return this.#socket;
  }

  get handlers(): ChatHandlers | null {
    return this.#handlers;
  }

  get openCaseId(): string | null {
    return this.#openCaseId;
  }

  setHandlers(handlers: ChatHandlers): void {
    this.#handlers = handlers;
  }

  connect(): void {
    if (this.#socket !== null) return;
    const { origin, path, namespace } = chatEndpoint(this.config.apiBaseUrl);
    const socket = io(namespace === '/' ? origin : `${origin}${namespace}`, {
      path,
      transports: ['websocket'],
      // Asked anew at every attempt, reconnections included, so a refreshed token is used.
      auth: (deliver) => {
        this.session.chatAuthPayload().then(
          (payload) => deliver({ ...payload }),
          () => deliver({ token: null }),
        );
      },
    });
    socket.on('connect', () => {
      if (socket !== this.#socket) return;
      const caseId = this.#openCaseId;
      if (caseId !== null) {
        socket.timeout(this.#ackDeadlineMs).emit('case:open', { case_id: caseId }, () => undefined);
      }
      this.#handlers?.onConnected?.();
    });
    socket.on('connect_error', (error: Error & { data?: unknown }) => {
      if (socket !== this.#socket) return;
      // A refused handshake ends the socket's attempts: nothing queued on it will ever be answered.
      if (!socket.active) this.#abandonPending();
      if (isUnauthenticated(error)) this.#handlers?.onUnauthenticated();
    });
    socket.on('disconnect', () => {
      if (socket === this.#socket) this.#handlers?.onDisconnect();
    });
    for (const [event, deliver] of INBOUND) {
      socket.on(event, (payload: unknown) => {
        const handlers = this.#handlers;
        if (handlers !== null && socket === this.#socket) deliver(handlers, notices.asPayload(payload));
      });
    }
    this.#socket = socket;
  }

  async openCase(caseId: string): Promise<AckPayload> {
    const answer = notices.asPayload(await this.#emitWithAck('case:open', { case_id: caseId })) as AckPayload;
    if (!('error' in answer) || answer.error === undefined || answer.error === null) this.#openCaseId = caseId;
    return answer;
  }

  async send(request: SendRequest): Promise<SendAck> {
    const payload: Record<string, unknown> = { case_id: request.caseId };
    if (request.conversationId !== undefined) payload.conversation_id = request.conversationId;
    payload.content = request.content;
    if (request.documentIds !== undefined && request.documentIds.length > 0) payload.document_ids = request.documentIds;
    if (request.contextMode !== undefined) payload.context_mode = request.contextMode;
    return notices.asPayload(await this.#emitWithAck('chat:send', payload)) as SendAck;
  }

  cancel(conversationId: string): void {
    this.#requireSocket().emit('chat:cancel', { conversation_id: conversationId });
  }

  async confirmResponse(answer: { conversationId: string; confirmationId: string; approved: boolean }): Promise<AckPayload> {
    const payload = { conversation_id: answer.conversationId, confirmation_id: answer.confirmationId, approved: answer.approved === true };
    return notices.asPayload(await this.#emitWithAck('chat:confirm_response', payload)) as AckPayload;
  }

  resume(conversationId: string, lastSeq?: number): void {
    const payload: Record<string, unknown> = { conversation_id: conversationId };
    if (lastSeq !== undefined) payload.last_seq = lastSeq;
    this.#requireSocket().emit('chat:resume', payload);
  }

  disconnect(): void {
    const socket = this.#socket;
    this.#socket = null;
    this.#openCaseId = null;
    socket?.disconnect();
    this.#abandonPending();
  }

  #abandonPending(): void {
    const pending = [...this.#pending];
    this.#pending.clear();
    for (const reject of pending) reject(new Error(NOT_ACTIVE));
  }

  #requireSocket(): Socket {
    if (this.#socket === null) throw new Error(NOT_CONNECTED);
    return this.#socket;
  }

  // A socket that is connecting or reconnecting queues the packet; one that gave up (refused,
  // or closed by the service) would hold it for ever, so the call fails at once instead.
  async #emitWithAck(event: string, payload: Record<string, unknown>): Promise<unknown> {
    const socket = this.#requireSocket();
    if (!socket.active) throw new Error(NOT_ACTIVE);
    let abandon: (error: Error) => void = () => undefined;
    const abandoned = new Promise<never>((_, reject) => (abandon = reject));
    this.#pending.add(abandon);
    try {
      return await Promise.race([socket.timeout(this.#ackDeadlineMs).emitWithAck(event, payload), abandoned]);
    } finally {
      this.#pending.delete(abandon);
    }
  }
}
