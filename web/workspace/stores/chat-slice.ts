// The store's conversations: the chat connection's handlers, questions and follow-ups, the
// streamed answers with their tools, citations and confirmations, and the conversation list.
import { PILOT_CASE_ID } from '../../shared/utils/constants';
import type { ChatHandlers, ConfirmationRequestNotice, SendAck, SendRequest } from '../chat/records';
import { submitGuard } from './attachment-rules';
import { readContextModes, storeContextMode } from './context-modes';
import { documentNoticePatch, type FilesSlice } from './files-slice';
import { createHeldNotices } from './held-notices';
import { latestRequest } from './latest-request';
import type { SliceContext } from './slice-context';
import {
  endStreaming,
  errorMessage,
  hasStreaming,
  mergeListed,
  patchStreaming,
  questionMessage,
  settleStreaming,
  streamingMessage,
  titleFor,
  withFetchedMessages,
  withToken,
} from './threads';
import { createTokenBatcher } from './token-batcher';
import type { Confirmation, ContextMode, Message, Thread, WorkspaceActions, WorkspaceFields } from './workspace-types';

type ChatActions = Pick<
  WorkspaceActions,
  | 'connectChat'
  | 'disconnectChat'
  | 'loadThreads'
  | 'loadThreadMessages'
  | 'reloadThread'
  | 'submitPrompt'
  | 'sendFollowUp'
  | 'cancelTurn'
  | 'applyToken'
  | 'applyTool'
  | 'applyCitations'
  | 'applyReviewFlag'
  | 'applyDone'
  | 'applyError'
  | 'respondConfirmation'
  | 'resolveConfirmation'
  | 'setContextMode'
  | 'shownContextMode'
  | 'submitBlocker'
>;

export const TEXTS = {
  caseNotOpened: 'Não foi possível abrir o caso do piloto agora.',
  sendFailed: 'Não foi possível falar com o agente agora. Verifique a conexão e tente novamente.',
  followUpFailed: 'Não foi possível falar com o agente agora. Tente novamente.',
  noConversation: 'Não foi possível iniciar a conversa.',
  confirmationFailed: 'Não foi possível responder à confirmação agora.',
  resumeFailed: 'A resposta foi interrompida e não pôde ser retomada. Abra a conversa de novo para ver o que ficou salvo.',
} as const;

const TOOL_LABELS: Record<string, string> = {
  consultar_processo: 'Consultando processo…',
  answer_legal_question: 'Consultando base jurídica…',
  buscar_processos: 'Buscando processos do cliente…',
  search_case_memory: 'Lendo os documentos do caso…',
  buscar_memoria: 'Recordando o que foi memorizado…',
  solicitar_autos: 'Solicitando autos ao tribunal…',
  status_autos: 'Verificando status dos autos…',
  documentos_autos: 'Listando peças dos autos…',
  ler_documento_autos: 'Lendo peça dos autos…',
  ler_emails: 'Lendo o e-mail do escritório…',
  ler_email: 'Lendo a mensagem…',
  enviar_email: 'Preparando o envio do e-mail…',
};

export function toolLabel(tool: string): string {
  return TOOL_LABELS[tool] ?? 'Consultando fontes…';
}

const DEFAULT_CANCEL_GRACE_MS = 15_000;

function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

// The acknowledgement's error message, `fallback` when it names no message; null without an error.
function ackErrorText(ack: { error?: unknown }, fallback: string): string | null {
  const error = ack.error;
  if (error === undefined || error === null) return null;
  if (typeof error === 'string') return error;
  const message = (error as { message?: unknown }).message;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

export function createChatSlice(context: SliceContext, files: FilesSlice): ChatActions {
  const { set, get, deps, now, log, expireOn } = context;
  const threadsRead = latestRequest();
  const cancelGraceMs = deps.cancelGraceMs ?? DEFAULT_CANCEL_GRACE_MS;

  const updateThread = (id: string, change: (thread: Thread) => Thread) =>
    set((state) => {
      const index = state.threads.findIndex((thread) => thread.id === id);
      if (index < 0) return {};
      const threads = state.threads.slice();
      threads[index] = change(state.threads[index]!);
      return { threads };
    });

  const findThread = (id: string) => get().threads.find((thread) => thread.id === id);

  const effectiveMode = (id: string): ContextMode =>
    get().contextModes[id] === 'office' || readContextModes()[id] === 'office' ? 'office' : 'case';

  const attachedFiles = () =>
    get()
      .attachments.filter((a) => a.documentId !== undefined)
      .map((a) => ({ documentId: a.documentId!, name: a.name, kind: a.kind }));

  // The turn's end: its tool line goes, a waiting confirmation is cancelled, its answers take `status`.
  const endTurn = (id: string, status: 'done' | 'cancelled', onlyIds?: Set<string>) =>
    set((state) => {
      const confirmation = state.pendingConfirmations[id];
      const pendingConfirmations =
        confirmation?.status === 'pending'
          ? { ...state.pendingConfirmations, [id]: { ...confirmation, status: 'cancelled' as const } }
          : state.pendingConfirmations;
      const threads = state.threads.map((thread) => {
        if (thread.id !== id) return thread;
        const ending = (message: Message) =>
          message.role === 'AI' && message.status === 'streaming' && (onlyIds === undefined || onlyIds.has(message.id));
        const messages = thread.messages
          // A turn that ends without a word (a refused confirmation, say) leaves no empty answer behind.
          .filter((message) => !(status === 'done' && ending(message) && (message.text ?? '') === '' && (message.citations ?? []).length === 0))
          .map((message) => (ending(message) ? { ...message, status } : message));
        return { ...thread, messages };
      });
      return { toolProgress: without(state.toolProgress, id), pendingConfirmations, threads };
    });

  const fetchThread = async (id: string) => {
    try {
      const conversation = await deps.api.getConversation(id);
      updateThread(id, (thread) => withFetchedMessages(thread, conversation));
      return true;
    } catch (error) {
      updateThread(id, (thread) => ({ ...thread, loading: false }));
      if (!expireOn(error)) log('loading thread failed', error);
      return false;
    }
  };

  // A turn's first notices can arrive before its acknowledgement has been applied: the new
  // conversation is not in the list yet, or the follow-up's answer message not yet added. They
  // wait for the acknowledgement instead of being dropped.
  const held = createHeldNotices();
  // Tokens are applied together once per frame, so a fast stream costs one render per frame;
  // every other notice first applies the tokens that came before it.
  const tokens = createTokenBatcher((batch) =>
    set((state) => {
      let threads = state.threads;
      for (const { conversationId, delta, seq } of batch) {
        const index = threads.findIndex((thread) => thread.id === conversationId);
        const next = index < 0 ? null : withToken(threads[index]!, delta, seq);
        if (next === null) continue;
        if (threads === state.threads) threads = threads.slice();
        threads[index] = next;
      }
      return threads === state.threads ? {} : { threads };
    }),
  );
  const onTurn = (conversationId: string, apply: () => void) => {
    const run = () => {
      tokens.flush();
      apply();
    };
    if (!held.hold(conversationId, run, (id) => findThread(id) !== undefined)) run();
  };

  const handlers: ChatHandlers = {
    onToken: (notice) => {
      const queue = () => tokens.add(notice);
      if (!held.hold(notice.conversationId, queue, (id) => findThread(id) !== undefined)) queue();
    },
    onTool: ({ conversationId, tool, status }) => onTurn(conversationId, () => get().applyTool(conversationId, tool, status)),
    onCitation: ({ conversationId, citations }) => onTurn(conversationId, () => get().applyCitations(conversationId, citations)),
    onReviewFlag: ({ conversationId }) => onTurn(conversationId, () => get().applyReviewFlag(conversationId)),
    onDone: ({ conversationId, reason }) => onTurn(conversationId, () => get().applyDone(conversationId, reason)),
    onError: ({ conversationId, code, message }) => {
      const apply = () => {
        if (code === 'confirmation_expired' && conversationId !== undefined) get().resolveConfirmation(conversationId, 'expired');
        get().applyError(conversationId, message);
      };
      if (conversationId === undefined || conversationId === null) {
        tokens.flush();
        apply();
      }
      else onTurn(conversationId, apply);
    },
    onResumeMissed: ({ conversationId }) => {
      tokens.flush();
      void get()
        .reloadThread(conversationId)
        .then(() => {
          const thread = findThread(conversationId);
          if (thread !== undefined && hasStreaming(thread)) get().applyError(conversationId, TEXTS.resumeFailed);
        });
    },
    onConfirmationRequest: (notice: ConfirmationRequestNotice) =>
      onTurn(notice.conversationId, () => {
        const confirmation: Confirmation = { confirmationId: notice.confirmationId, tool: notice.tool, ...notice.summary, status: 'pending' };
        set((state) => ({ pendingConfirmations: { ...state.pendingConfirmations, [notice.conversationId]: confirmation } }));
      }),
    onUnauthenticated: () => deps.expire(),
    onDisconnect: () => undefined,
    // Every connection, the first and each reconnection: ask again for what may have been missed.
    onConnected: () => {
      tokens.flush();
      void files.reconcileAttachments();
      for (const thread of get().threads) {
        if (!hasStreaming(thread)) continue;
        try {
          deps.chat.resume(thread.id, thread.lastSeq);
        } catch (error) {
          log('chat resume failed', error);
        }
      }
    },
    onDocumentRegistered: (notice) => files.applyDocumentNotice(notice.documentId, documentNoticePatch('registered', notice)),
    onDocumentIndexed: (notice) => files.applyDocumentNotice(notice.documentId, documentNoticePatch('indexed', notice)),
    onDocumentIndexFailed: (notice) => files.applyDocumentNotice(notice.documentId, documentNoticePatch('failed', notice)),
    onSessionRequest: (notice) => get().applySessionRequest(notice),
    onSessionResolved: (notice) => get().applySessionResolved(notice),
    onSessionStatus: (notice) => get().applySessionStatus(notice),
  };

  const send = (request: SendRequest): Promise<SendAck> => deps.chat.send(request);

  return {
    async connectChat() {
      deps.chat.setHandlers(handlers);
      deps.chat.connect();
      void get().loadDesktopSessionView();
      try {
        const ack = await deps.chat.openCase(PILOT_CASE_ID);
        if (ack.error !== undefined && ack.error !== null) set({ submitError: TEXTS.caseNotOpened });
      } catch (error) {
        log('opening the pilot case failed', error);
      }
      await get().loadDocuments();
    },

    disconnectChat() {
      deps.chat.disconnect();
    },

    async loadThreads() {
      const isNewest = threadsRead.begin();
      set({ threadsLoading: true });
      try {
        const listed = await deps.api.listConversations();
        if (!isNewest()) return;
        set((state) => ({ threads: mergeListed(state.threads, listed), contextModes: readContextModes(), threadsLoading: false }));
      } catch (error) {
        if (!isNewest()) return;
        set({ threadsLoading: false });
        if (!expireOn(error)) log('loading conversations failed', error);
      }
    },

    async loadThreadMessages(id) {
      const thread = findThread(id);
      if (thread === undefined || thread.messages.length > 0 || thread.loading === true) return;
      updateThread(id, (t) => ({ ...t, loading: true }));
      await fetchThread(id);
    },

    async reloadThread(id) {
      tokens.flush();
      if (findThread(id) === undefined) return;
      await fetchThread(id);
    },

    async submitPrompt(raw) {
      const text = raw.trim();
      if (text === '') return false;
      const blocked = submitGuard(get().attachments);
      if (blocked !== null) {
        set({ submitError: blocked });
        return false;
      }
      set({ submitError: null });
      const files = attachedFiles();
      const office = get().draftContextMode === 'office';
      const request: SendRequest = { caseId: PILOT_CASE_ID, content: text };
      if (files.length > 0) request.documentIds = files.map((file) => file.documentId);
      if (office) request.contextMode = 'office';
      const release = held.expectNewConversation();
      let ack: SendAck;
      try {
        ack = await send(request);
      } catch (error) {
        release();
        log('chat send failed', error);
        set({ submitError: TEXTS.sendFailed });
        return false;
      }
      if (ack.error !== undefined && ack.error !== null) {
        release();
        set({ submitError: ackErrorText(ack, TEXTS.sendFailed) });
        return false;
      }
      if (typeof ack.conversation_id !== 'string' || ack.conversation_id === '') {
        release();
        set({ submitError: TEXTS.noConversation });
        return false;
      }
      const id = ack.conversation_id;
      const at = now();
      const thread: Thread = {
        id,
        title: titleFor(text, ack.title),
        caseId: PILOT_CASE_ID,
        createdAt: at,
        updatedAt: at,
        messages: [questionMessage(at, text, files), streamingMessage(at)],
        lastSeq: 0,
        local: true,
      };
      set((state) => {
        const next: Partial<WorkspaceFields> = {
          threads: [thread, ...state.threads.filter((t) => t.id !== id)],
          activeThreadId: id,
          route: { kind: 'conversation', threadId: id },
          attachments: [],
          draftContextMode: 'case',
          conversationError: null,
        };
        if (office) next.contextModes = { ...state.contextModes, ...storeContextMode(id, 'office') };
        return next;
      });
      release();
      return true;
    },

    async sendFollowUp(raw) {
      tokens.flush();
      const text = raw.trim();
      const id = get().activeThreadId;
      const thread = id === null ? undefined : findThread(id);
      if (text === '' || id === null || thread === undefined) return false;
      if (hasStreaming(thread) && get().pendingConfirmations[id]?.status !== 'pending') return false;
      const blocked = submitGuard(get().attachments);
      if (blocked !== null) {
        set({ submitError: blocked });
        return false;
      }
      set({ submitError: null });
      const files = attachedFiles();
      const at = now();
      const question = questionMessage(at, text, files);
      const request: SendRequest = { caseId: PILOT_CASE_ID, conversationId: id, content: text };
      if (files.length > 0) request.documentIds = files.map((file) => file.documentId);
      if (effectiveMode(id) === 'office') request.contextMode = 'office';
      let failure: string | null = null;
      const release = held.expectTurnOf(id);
      try {
        const ack = await send(request);
        failure = ackErrorText(ack, TEXTS.followUpFailed);
      } catch (error) {
        log('chat follow-up failed', error);
        failure = TEXTS.followUpFailed;
      }
      if (failure !== null) {
        updateThread(id, (t) => ({ ...t, messages: [...t.messages, question, errorMessage(now(), failure!)] }));
        release();
        return false;
      }
      updateThread(id, (t) => ({ ...t, updatedAt: now(), lastSeq: 0, messages: [...settleStreaming(t.messages), question, streamingMessage(now())] }));
      set({ attachments: [], conversationError: null });
      release();
      return true;
    },

    cancelTurn(id) {
      tokens.flush();
      deps.chat.cancel(id);
      const thread = findThread(id);
      const streaming = new Set((thread?.messages ?? []).filter((m) => m.role === 'AI' && m.status === 'streaming').map((m) => m.id));
      if (streaming.size === 0) return;
      // The service ends the turn with "chat:done"; should that never come, the turn ends here.
      setTimeout(() => {
        const current = findThread(id);
        if (current?.messages.some((m) => streaming.has(m.id) && m.status === 'streaming')) endTurn(id, 'cancelled', streaming);
      }, cancelGraceMs);
    },

    applyToken(conversationId, delta, seq) {
      const thread = findThread(conversationId);
      const next = thread === undefined ? null : withToken(thread, delta, seq);
      if (next !== null) updateThread(conversationId, () => next);
    },

    applyTool(conversationId, tool, status) {
      set((state) => ({
        toolProgress: status === 'started' ? { ...state.toolProgress, [conversationId]: toolLabel(tool) } : without(state.toolProgress, conversationId),
      }));
    },

    applyCitations(conversationId, citations) {
      updateThread(conversationId, (t) => ({ ...t, messages: patchStreaming(t.messages, (message) => ({ ...message, citations })) }));
    },

    applyReviewFlag(conversationId) {
      updateThread(conversationId, (t) => ({ ...t, messages: patchStreaming(t.messages, (message) => ({ ...message, requiresHumanReview: true })) }));
    },

    applyDone(conversationId, reason) {
      endTurn(conversationId, reason === 'cancelled' ? 'cancelled' : 'done');
    },

    applyError(conversationId, message) {
      if (conversationId === undefined || conversationId === null) {
        // Tied to no turn: a streaming answer goes on and ends by its own notices.
        set({ submitError: message });
        return;
      }
      set((state) => ({ toolProgress: without(state.toolProgress, conversationId) }));
      updateThread(conversationId, (t) => ({ ...t, messages: endStreaming(t.messages, 'error', message) }));
    },

    async respondConfirmation(conversationId, approved) {
      tokens.flush();
      const confirmation = get().pendingConfirmations[conversationId];
      if (confirmation === undefined || confirmation.status !== 'pending') return;
      const answered: Confirmation = { ...confirmation, status: approved ? 'approved' : 'rejected' };
      delete answered.error;
      const before = findThread(conversationId)?.messages;
      const fresh = streamingMessage(now());
      set((state) => ({ pendingConfirmations: { ...state.pendingConfirmations, [conversationId]: answered } }));
      updateThread(conversationId, (t) => {
        const kept = t.messages.filter((m: Message) => !(m.role === 'AI' && (m.status === 'error' || (m.status === 'streaming' && (m.text ?? '') === ''))));
        return { ...t, messages: [...settleStreaming(kept), fresh] };
      });
      let failure: string | null = null;
      try {
        const ack = await deps.chat.confirmResponse({ conversationId, confirmationId: confirmation.confirmationId, approved });
        failure = ackErrorText(ack, TEXTS.confirmationFailed);
      } catch (error) {
        log('confirmation response failed', error);
        failure = TEXTS.confirmationFailed;
      }
      if (failure === null) return;
      // Rolled back only where nothing newer has replaced the answer or the new message.
      set((state) => {
        const current = state.pendingConfirmations[conversationId];
        if (current !== answered) return { submitError: TEXTS.confirmationFailed };
        return {
          submitError: TEXTS.confirmationFailed,
          pendingConfirmations: { ...state.pendingConfirmations, [conversationId]: { ...confirmation, status: 'pending', error: failure! } },
        };
      });
      updateThread(conversationId, (t) => {
        const last = t.messages[t.messages.length - 1];
        const untouched = last?.id === fresh.id && (last.text ?? '') === '' && last.status === 'streaming';
        if (!untouched) return t;
        return { ...t, messages: before ?? t.messages.slice(0, -1) };
      });
    },

    resolveConfirmation(conversationId, status) {
      set((state) => {
        const confirmation = state.pendingConfirmations[conversationId];
        if (confirmation === undefined) return {};
        // The service's expiry outranks an answer given here that it never took.
        const open = confirmation.status === 'pending' || (status === 'expired' && (confirmation.status === 'approved' || confirmation.status === 'rejected'));
        if (!open) return {};
        return { pendingConfirmations: { ...state.pendingConfirmations, [conversationId]: { ...confirmation, status } } };
      });
    },

    setContextMode(mode) {
      const route = get().route;
      if (route.kind !== 'conversation') {
        set({ draftContextMode: mode });
        return;
      }
      storeContextMode(route.threadId, mode);
      set((state) => ({ contextModes: { ...state.contextModes, [route.threadId]: mode } }));
    },

    shownContextMode() {
      const { route, contextModes, draftContextMode } = get();
      return route.kind === 'conversation' ? (contextModes[route.threadId] ?? 'case') : draftContextMode;
    },

    submitBlocker() {
      return submitGuard(get().attachments);
    },
  };
}
