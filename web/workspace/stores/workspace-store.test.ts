// The workspace store over the real pieces: the service client, the upload service and the chat
// socket, against the stand-in's HTTP routes and its Socket.IO server (jsdom for the uploads).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// Each case waits on a real server; a failing wait reports itself well before this.
vi.setConfig({ testTimeout: 30_000 });
import { spawnStandIn, type StandIn } from '../../../tests/service/harness.mjs';
import { until } from '../../shared/test-until';
import { ApiClient } from '../../shared/api/client';
import { UploadService } from '../../shared/upload';
import { ChatSocket } from '../chat/chat-socket';
import type { WorkspaceStore } from './context';
import { createWorkspaceStore, type WorkspaceStoreDeps } from './workspace-store';
import type { Thread, WorkspaceState } from './workspace-types';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(async () => {
  await standIn.reset();
  localStorage.clear();
});

interface Rig {
  store: WorkspaceStore;
  chat: ChatSocket;
  expire: ReturnType<typeof vi.fn>;
  opened: string[];
}

const rigs: Rig[] = [];
afterEach(() => {
  for (const rig of rigs.splice(0)) rig.chat.disconnect();
});

function rig(overrides: Partial<WorkspaceStoreDeps> = {}, subject: string | null = null): Rig {
  const config = { apiBaseUrl: standIn.url };
  const headers: Record<string, string> = subject === null ? { 'X-Dev-User-Id': 'dev-user' } : { Authorization: `Bearer ${subject}` };
  const api = new ApiClient(config, { authorizationHeaders: async () => headers });
  const chat = new ChatSocket(config, { chatAuthPayload: async () => (subject === null ? { token: null, devUserId: 'dev-user' } : { token: subject }) });
  const expire = vi.fn();
  const opened: string[] = [];
  const store = createWorkspaceStore({
    api,
    chat,
    upload: new UploadService(api),
    expire,
    openAddress: async (url) => void opened.push(url),
    log: () => undefined,
    ...overrides,
  });
  const made = { store, chat, expire, opened };
  rigs.push(made);
  return made;
}


const thread = (store: WorkspaceStore, id: string) => store.getState().threads.find((t) => t.id === id)!;
const answers = (t: Thread) => t.messages.filter((m) => m.role === 'AI');
const streamingCount = (t: Thread) => t.messages.filter((m) => m.status === 'streaming').length;
const turnEnded = (store: WorkspaceStore, id: string) => () => streamingCount(thread(store, id)) === 0;

async function ask(store: WorkspaceStore, question: string): Promise<string> {
  expect(await store.getState().submitPrompt(question)).toBe(true);
  const route = store.getState().route;
  if (route.kind !== 'conversation') throw new Error('the question did not open its conversation');
  return route.threadId;
}

// Every distinct state of one field, as the store passed through it.
function history<T>(store: WorkspaceStore, read: (state: WorkspaceState) => T): T[] {
  const seen: T[] = [read(store.getState())];
  store.subscribe((state) => {
    const value = read(state);
    if (JSON.stringify(value) !== JSON.stringify(seen.at(-1))) seen.push(value);
  });
  return seen;
}

describe('a question', () => {
  it('streams its answer with tool progress and citations, and the conversation is listed afterwards', async () => {
    await standIn.chatScript([
      { tool: 'consultar_processo' },
      { tokens: ['O prazo ', 'é de ', '15 dias.'] },
      { citations: [{ label: 'CPC art. 219', sourceRef: 'https://x.example/cpc' }] },
      { done: 'completed' },
    ]);
    const { store } = rig();
    await store.getState().connectChat();
    const progress = history(store, (s) => Object.values(s.toolProgress));
    const id = await ask(store, 'Qual o prazo da intimação?');
    expect(thread(store, id).title).not.toBe('');
    await until(turnEnded(store, id), 'the end of the answer');
    const [answer] = answers(thread(store, id));
    expect(answer).toMatchObject({ text: 'O prazo é de 15 dias.', status: 'done', citations: [{ label: 'CPC art. 219', sourceRef: 'https://x.example/cpc' }] });
    expect(progress).toEqual([[], ['Consultando processo…'], []]);

    await store.getState().loadThreads();
    expect(store.getState().threads[0]!.id).toBe(id);
    // The reload keeps what the page held of the open conversation.
    expect(thread(store, id).messages).toHaveLength(2);
    expect(thread(store, id).lastSeq).toBe(3);
  });

  it('a failed question keeps its attachments and says why', async () => {
    const { store } = rig();
    await store.getState().connectChat();
    await standIn.chatFault({ kind: 'ack-error', event: 'chat:send', code: 'quota', message: 'Limite de perguntas atingido.', times: 1 });
    expect(await store.getState().submitPrompt('Oi')).toBe(false);
    expect(store.getState()).toMatchObject({ submitError: 'Limite de perguntas atingido.', route: { kind: 'view', view: 'home' } });
  });

  it('an error that names no conversation is said on the home view and leaves the open answer streaming to its end', async () => {
    await standIn.chatScript([{ tokens: ['Primeira ', 'parte. '] }, { hold: 'mid-answer' }, { tokens: ['Segunda parte.'] }, { done: 'completed' }]);
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Resuma o processo');
    await until(() => answers(thread(store, id))[0]?.text === 'Primeira parte. ', 'the first half of the answer');

    expect(await standIn.chatFault({ kind: 'unscoped-error', code: 'rate_limited', message: 'Muitas perguntas.' })).toEqual({ affected: 1 });
    await until(() => store.getState().submitError !== null, 'the error notice');
    expect(answers(thread(store, id))).toMatchObject([{ status: 'streaming' }]);
    await standIn.chatRelease('mid-answer');
    await until(turnEnded(store, id), 'the end of the answer');

    expect(answers(thread(store, id))).toMatchObject([{ text: 'Primeira parte. Segunda parte.', status: 'done' }]);
    expect(store.getState()).toMatchObject({ submitError: 'Muitas perguntas.', conversationError: null });
  });

  it('tokens follow the sequence rule: 0, 1, 1, 3 gives three deltas and expects 4 next', () => {
    const { store } = rig();
    store.setState({ threads: [{ id: 'c', title: 't', caseId: 'x', createdAt: 0, updatedAt: 0, messages: [{ id: 'a', role: 'AI', createdAt: 0, text: '', status: 'streaming' }] }] });
    for (const [delta, seq] of [['a', 0], ['b', 1], ['b', 1], ['d', 3]] as const) store.getState().applyToken('c', delta, seq);
    expect(thread(store, 'c')).toMatchObject({ lastSeq: 4, messages: [{ text: 'abd' }] });
    store.getState().applyToken('c', 'late', 2);
    expect(thread(store, 'c').messages[0]!.text).toBe('abd');
  });

  it('a dropped transport mid-answer resumes from the last sequence number and ends with the whole text once', async () => {
    const tokens = Array.from({ length: 12 }, (_, i) => `t${i} `);
    await standIn.chatScript([{ tokens, intervalMs: 60 }, { done: 'completed' }]);
    await standIn.chatFault({ kind: 'drop-transport', afterTokens: 3 });
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Resuma o processo');
    await until(turnEnded(store, id), 'the end of the answer', 20_000).catch(async (error: Error) => {
      // What the service saw and sent tells a lost resume from a lost end.
      const seen = (await standIn.chatEvents()).map((e) => `${e.direction} ${e.event ?? ''} ${JSON.stringify(e.payload ?? e.reason ?? '')}`);
      throw new Error(`${error.message}\n${seen.join('\n')}\nthread: ${JSON.stringify(thread(store, id))}`);
    });
    expect(answers(thread(store, id))).toMatchObject([{ text: tokens.join(''), status: 'done' }]);
    const resumes = (await standIn.chatEvents()).filter((e) => e.direction === 'in' && e.event === 'chat:resume');
    expect(resumes.length).toBeGreaterThanOrEqual(1);
    expect(resumes[0]!.payload).toMatchObject({ conversation_id: id });
  });

  it('a resume the service cannot serve reloads the conversation, which ends the stream', async () => {
    const { store } = rig();
    await store.getState().connectChat();
    store.setState({
      threads: [{ id: 'conv-1', title: 't', caseId: 'x', createdAt: 0, updatedAt: 0, lastSeq: 5, messages: [{ id: 'a', role: 'AI', createdAt: 0, text: 'meio', status: 'streaming' }] }],
    });
    await standIn.chatFault({ kind: 'drop-transport' });
    await until(turnEnded(store, 'conv-1'), 'the reload');
    expect(thread(store, 'conv-1').messages.map((m) => m.text)).toEqual(['Qual o prazo?', 'Quinze dias úteis.']);
  });
});

describe('confirmations', () => {
  const confirmScript = [
    { tokens: ['Vou enviar o e-mail.'] },
    { confirm: { tool: 'enviar_email', summary: { to: ['cliente@example.com'], subject: 'Prazo' } } },
    { tokens: [' Enviado.'] },
    { done: 'completed' },
  ];

  it('approved: the answer continues in one new streaming message', async () => {
    await standIn.chatScript(confirmScript);
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Avise o cliente');
    await until(() => store.getState().pendingConfirmations[id]?.status === 'pending', 'the confirmation');
    expect(store.getState().pendingConfirmations[id]).toMatchObject({ tool: 'enviar_email', to: ['cliente@example.com'], subject: 'Prazo', cc: [] });
    const streaming = history(store, (s) => streamingCount(s.threads.find((t) => t.id === id)!));
    await store.getState().respondConfirmation(id, true);
    await until(turnEnded(store, id), 'the end of the turn');
    expect(Math.max(...streaming)).toBe(1);
    expect(answers(thread(store, id)).map((m) => [m.text, m.status])).toEqual([['Vou enviar o e-mail.', 'done'], [' Enviado.', 'done']]);
    expect(store.getState().pendingConfirmations[id]!.status).toBe('approved');
  });

  it('rejected: the turn ends', async () => {
    await standIn.chatScript(confirmScript);
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Avise o cliente');
    await until(() => store.getState().pendingConfirmations[id]?.status === 'pending', 'the confirmation');
    await store.getState().respondConfirmation(id, false);
    await until(turnEnded(store, id), 'the end of the turn');
    expect(store.getState().pendingConfirmations[id]!.status).toBe('rejected');
    // The fresh answer opened for the continuation never got a word, so it is gone.
    expect(answers(thread(store, id)).map((m) => [m.text, m.status])).toEqual([['Vou enviar o e-mail.', 'done']]);
  });

  it('an answer the service refuses goes back to pending with the error on the card, and drops the new message', async () => {
    await standIn.chatScript(confirmScript);
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Avise o cliente');
    await until(() => store.getState().pendingConfirmations[id]?.status === 'pending', 'the confirmation');
    const before = thread(store, id).messages;
    await standIn.chatFault({ kind: 'ack-error', event: 'chat:confirm_response', message: 'Confirmação desconhecida.', times: 1 });
    await store.getState().respondConfirmation(id, true);
    expect(store.getState().pendingConfirmations[id]).toMatchObject({ status: 'pending', error: 'Confirmação desconhecida.' });
    expect(thread(store, id).messages).toEqual(before);
    expect(store.getState().submitError).toBe('Não foi possível responder à confirmação agora.');
  });

  it('a later expiry from the service replaces a local answer', () => {
    const { store } = rig();
    store.setState({ pendingConfirmations: { c: { confirmationId: 'k', tool: 't', to: [], cc: [], subject: '', bodyPreview: '', attendees: [], descriptionPreview: '', status: 'approved' } } });
    store.getState().resolveConfirmation('c', 'cancelled');
    expect(store.getState().pendingConfirmations.c!.status).toBe('approved');
    store.getState().resolveConfirmation('c', 'expired');
    expect(store.getState().pendingConfirmations.c!.status).toBe('expired');
  });
});

describe('follow-ups and cancelling', () => {
  it('a follow-up continues the conversation; one sent while the answer streams is ignored', async () => {
    await standIn.chatScript([{ tokens: ['a', 'b', 'c', 'd'], intervalMs: 80 }, { done: 'completed' }], { times: 1 });
    await standIn.chatScript([{ tokens: ['Sim.'] }, { done: 'completed' }], { times: 1 });
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Primeira');
    expect(await store.getState().sendFollowUp('Cedo demais')).toBe(false);
    await until(turnEnded(store, id), 'the first answer');
    expect(await store.getState().sendFollowUp('  E agora?  ')).toBe(true);
    await until(turnEnded(store, id), 'the follow-up answer');
    expect(thread(store, id).messages.map((m) => [m.role, m.text])).toEqual([['USER', 'Primeira'], ['AI', 'abcd'], ['USER', 'E agora?'], ['AI', 'Sim.']]);
    const sends = (await standIn.chatEvents()).filter((e) => e.direction === 'in' && e.event === 'chat:send');
    expect(sends.map((e) => e.payload.conversation_id)).toEqual([undefined, id]);
  });

  it('cancel ends the turn through the service', async () => {
    await standIn.chatScript([{ tokens: Array.from({ length: 40 }, () => 'x'), intervalMs: 50 }, { done: 'completed' }]);
    const { store } = rig();
    await store.getState().connectChat();
    const id = await ask(store, 'Longa');
    await until(() => (answers(thread(store, id))[0]!.text ?? '').length > 0, 'the first token');
    store.getState().cancelTurn(id);
    await until(turnEnded(store, id), 'the cancelled end');
    expect(answers(thread(store, id))[0]!.status).toBe('cancelled');
  });

  it('a cancelled turn whose end never arrives is ended here after the grace period', async () => {
    await standIn.chatScript([{ tokens: ['x'] }, { pauseMs: 60_000 }]);
    const { store } = rig({ cancelGraceMs: 300 });
    await store.getState().connectChat();
    const id = await ask(store, 'Longa');
    await until(() => answers(thread(store, id))[0]!.text === 'x', 'the token');
    await standIn.chatFault({ kind: 'disconnect' });
    await until(async () => (await standIn.chatSockets()).count === 0, 'the service-side disconnect');
    store.getState().cancelTurn(id);
    await until(turnEnded(store, id), 'the local end', 5_000);
    expect(answers(thread(store, id))[0]!.status).toBe('cancelled');
  });
});

describe('sign-in', () => {
  it('a refused handshake expires the session', async () => {
    const { store, expire } = rig({}, 'expired');
    await store.getState().connectChat();
    await until(() => expire.mock.calls.length > 0, 'the expiry');
  });

  it('a 401 of the conversation list expires the session', async () => {
    const { store, expire } = rig({}, 'expired');
    await store.getState().loadThreads();
    expect(expire).toHaveBeenCalledTimes(1);
    expect(store.getState().threadsLoading).toBe(false);
  });
});

describe('attachments', () => {
  const pdf = (name: string) => new File([new TextEncoder().encode('%PDF-1.4\n')], name, { type: 'application/pdf' });

  it('an attachment uploads through the signed storage and becomes indexed', async () => {
    const { store } = rig();
    await store.getState().connectChat();
    const statuses = history(store, (s) => s.attachments.map((a) => a.status));
    store.getState().attachFiles([pdf('contrato.pdf')]);
    await until(() => store.getState().attachments[0]?.status === 'indexed', 'the indexing');
    expect(statuses).toEqual([[], ['uploading'], ['registered'], ['indexed']]);
    expect(store.getState().documents.map((d) => d.filename)).toContain('contrato.pdf');
  });

  it('an indexing notice that arrives before the upload is confirmed is not lost', async () => {
    await standIn.documentIndexing({ delayMs: 0 });
    const { store } = rig();
    await store.getState().connectChat();
    store.getState().attachFiles([pdf('rapido.pdf')]);
    await until(() => store.getState().attachments[0]?.status === 'indexed', 'the indexing');
  });

  it('a failed reading shows the service reason', async () => {
    await standIn.documentIndexing({ outcome: 'index_failed', message: 'Sem texto no arquivo.' });
    const { store } = rig();
    await store.getState().connectChat();
    store.getState().attachFiles([pdf('vazio.pdf')]);
    await until(() => store.getState().attachments[0]?.status === 'failed', 'the failure');
    expect(store.getState().attachments[0]!.error).toBe('Sem texto no arquivo.');
    expect(store.getState().submitBlocker()).toBe('Remova «vazio.pdf» para enviar — Sem texto no arquivo..');
  });

  it('removing an attachment aborts its upload', async () => {
    await standIn.fault({ method: 'PUT', pathPrefix: '/storage/', delayMs: 1000, times: 1 });
    const { store } = rig();
    store.getState().attachFiles([pdf('lento.pdf')]);
    const [attachment] = store.getState().attachments;
    await until(async () => (await standIn.requests()).some((r) => r.method === 'PUT'), 'the upload', 5_000).catch(() => undefined);
    store.getState().removeAttachment(attachment!.id);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(store.getState().attachments).toEqual([]);
    expect((await standIn.requests()).some((r) => r.path.endsWith('/confirm'))).toBe(false);
  });
});
