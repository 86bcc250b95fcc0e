// @vitest-environment node
// The chat socket against the stand-in's real Socket.IO server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../tests/service/harness.mjs';
import { until } from '../../shared/test-until';
import type { ChatAuthPayload } from '../../shared/session';
import { ChatSocket, chatEndpoint, NOT_ACTIVE, NOT_CONNECTED } from './chat-socket';
import type { ChatHandlers } from './records';

// Each case waits on a real server; a failing wait reports itself well before this.
vi.setConfig({ testTimeout: 30_000 });

const PILOT = '00000000-0000-4000-8000-000000000003';
const DEV: ChatAuthPayload = { token: null, devUserId: 'dev-user' };

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const sockets: ChatSocket[] = [];
afterEach(() => {
  for (const socket of sockets.splice(0)) socket.disconnect();
});

interface Seen {
  events: string[];
  handlers: ChatHandlers;
}

function recordingHandlers(extra: Partial<ChatHandlers> = {}): Seen {
  const events: string[] = [];
  const note = (name: string) => (notice?: unknown) => events.push(notice === undefined ? name : `${name} ${JSON.stringify(notice)}`);
  const handlers: ChatHandlers = {
    onToken: note('token'), onTool: note('tool'), onCitation: note('citation'), onReviewFlag: note('review'),
    onDone: note('done'), onError: note('error'), onResumeMissed: note('resume-missed'),
    onUnauthenticated: note('unauthenticated'), onDisconnect: note('disconnect'), onConnected: note('connected'),
    ...extra,
  };
  return { events, handlers };
}

function chatSocket(auth: () => ChatAuthPayload = () => DEV, options = {}, address = () => standIn.url): ChatSocket {
  const socket = new ChatSocket({ get apiBaseUrl() { return address(); } }, { chatAuthPayload: async () => auth() }, options);
  sockets.push(socket);
  return socket;
}


const inbound = async (event?: string) =>
  (await standIn.chatEvents()).filter((e) => e.direction === 'in' && (event === undefined || e.event === event));

describe('connection', () => {
  it('connect twice makes one connection; emits made before the handshake go first, before the connected handler', async () => {
    const socket = chatSocket();
    const seen = recordingHandlers({ onConnected: () => socket.resume('after-connect') });
    socket.setHandlers(seen.handlers);
    expect(() => socket.resume('x')).toThrow(NOT_CONNECTED);
    socket.connect();
    socket.connect();
    socket.resume('queued', 0);
    socket.cancel('queued');
    await until(async () => (await inbound('chat:resume')).length === 2, 'both resumes');
    expect((await standIn.chatSockets()).count).toBe(1);
    expect((await inbound()).map((e) => [e.event, e.payload])).toEqual([
      ['chat:resume', { conversation_id: 'queued', last_seq: 0 }],
      ['chat:cancel', { conversation_id: 'queued' }],
      ['chat:resume', { conversation_id: 'after-connect' }],
    ]);
  });

  it.each<[string, ChatAuthPayload]>([
    ['an expired token', { token: 'expired' }],
    ['nobody signed in', { token: null }],
  ])('a refused handshake with %s reaches onUnauthenticated once, and later acknowledged emits fail at once', async (_case, auth) => {
    const socket = chatSocket(() => auth);
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    await until(() => seen.events.includes('unauthenticated'), 'the refusal');
    await expect(socket.send({ caseId: PILOT, content: 'oi' })).rejects.toThrow(NOT_ACTIVE);
    expect(seen.events.filter((e) => e === 'unauthenticated')).toHaveLength(1);
  });

  it('the auth payload is asked anew at every attempt: a reconnection carries the new token', async () => {
    let token = 'ana';
    const socket = chatSocket(() => ({ token }));
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    await until(() => seen.events.includes('connected'), 'the first connection');
    token = 'ana-refreshed';
    await standIn.chatFault({ kind: 'drop-transport' });
    await until(() => seen.events.filter((e) => e === 'connected').length === 2, 'the reconnection', 15_000);
    const auths = (await standIn.chatEvents()).filter((e) => e.direction === 'connect').map((e) => e.auth?.token);
    expect(auths).toEqual(['ana', 'ana-refreshed']);
  });

  it.each([
    ['https://servico.example', '/'],
    ['https://servico.example/', '/'],
    ['https://servico.example:8443/api', '/api'],
    ['https://servico.example/api/v2/', '/api/v2'],
  ])('%s: Socket.IO at its default path, the address\'s path as the namespace (%s)', (address, namespace) => {
    expect(chatEndpoint(address)).toEqual({ origin: new URL(address).origin, path: '/socket.io/', namespace });
  });

  it('a service address with a path speaks the chat on that namespace', async () => {
    const prefixed = await spawnStandIn({ basePath: '/api' });
    try {
      const socket = chatSocket(() => DEV, {}, () => prefixed.url);
      socket.setHandlers(recordingHandlers().handlers);
      socket.connect();
      expect(await socket.openCase(PILOT)).toEqual({});
    } finally {
      await prefixed.stop();
    }
  });
});

describe('acknowledged emits', () => {
  it('send leaves out the keys it was not given; an empty document list is no key', async () => {
    const socket = chatSocket();
    socket.setHandlers(recordingHandlers().handlers);
    socket.connect();
    const ack = await socket.send({ caseId: PILOT, content: 'Qual o prazo?', documentIds: [] });
    expect(typeof ack.conversation_id).toBe('string');
    await socket.send({ caseId: PILOT, conversationId: ack.conversation_id!, content: 'E depois?', documentIds: ['d1'], contextMode: 'office' });
    expect((await inbound('chat:send')).map((e) => e.payload)).toEqual([
      { case_id: PILOT, content: 'Qual o prazo?' },
      { case_id: PILOT, conversation_id: ack.conversation_id, content: 'E depois?', document_ids: ['d1'], context_mode: 'office' },
    ]);
  });

  it('a case whose opening failed is not opened again after a reconnection; an opened one is', async () => {
    const socket = chatSocket();
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    expect(await socket.openCase('no-such-case')).toHaveProperty('error');
    expect(socket.openCaseId).toBeNull();
    await standIn.chatFault({ kind: 'drop-transport' });
    await until(() => seen.events.filter((e) => e === 'connected').length === 2, 'the reconnection', 15_000);
    expect((await inbound('case:open')).map((e) => e.payload)).toEqual([{ case_id: 'no-such-case' }]);

    expect(await socket.openCase(PILOT)).toEqual({});
    await standIn.chatFault({ kind: 'drop-transport' });
    await until(async () => (await inbound('case:open')).length === 3, 'the re-open after the second reconnection', 15_000);
    expect((await inbound('case:open')).at(-1)?.payload).toEqual({ case_id: PILOT });

    socket.disconnect();
    socket.connect();
    socket.setHandlers(recordingHandlers().handlers);
    await until(async () => (await standIn.chatSockets()).count === 1, 'the new connection');
    expect(await inbound('case:open')).toHaveLength(3);
  });

  it('a withheld acknowledgement fails at the deadline', async () => {
    const socket = chatSocket(() => DEV, { ackDeadlineMs: 300 });
    socket.setHandlers(recordingHandlers().handlers);
    socket.connect();
    await standIn.chatFault({ kind: 'withhold-ack', event: 'chat:send', times: 1 });
    await expect(socket.send({ caseId: PILOT, content: 'oi' })).rejects.toThrow(/timed out/);
  });

  it('a packet queued while reconnecting is dropped at its deadline and never sent late', async () => {
    const socket = chatSocket(() => DEV, { ackDeadlineMs: 200 });
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    await until(() => seen.events.includes('connected'), 'the first connection');
    await standIn.chatFault({ kind: 'drop-transport' });
    await until(() => seen.events.includes('disconnect'), 'the drop');
    await expect(socket.confirmResponse({ conversationId: 'c', confirmationId: 'k', approved: true })).rejects.toThrow(/timed out/);
    await until(() => seen.events.filter((e) => e === 'connected').length === 2, 'the reconnection', 15_000);
    socket.resume('marker');
    await until(async () => (await inbound('chat:resume')).length === 1, 'the marker');
    expect(await inbound('chat:confirm_response')).toEqual([]);
  });

  it('after the service ends the session, acknowledged emits fail at once', async () => {
    const socket = chatSocket();
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    await until(() => seen.events.includes('connected'), 'the connection');
    await standIn.chatFault({ kind: 'disconnect' });
    await until(() => seen.events.includes('disconnect'), 'the disconnect');
    const started = Date.now();
    await expect(socket.openCase(PILOT)).rejects.toThrow(NOT_ACTIVE);
    expect(Date.now() - started).toBeLessThan(100);
  });
});

describe('inbound notices', () => {
  it('a scripted turn arrives in order as camelCase records', async () => {
    await standIn.chatScript([
      { tool: 'consultar_processo' },
      { tokens: ['Olá', ' mundo'] },
      { citations: [{ label: 'CPC', sourceRef: 'https://x.example/cpc' }] },
      { reviewFlag: true },
      { done: 'completed' },
    ]);
    const socket = chatSocket();
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.connect();
    const { conversation_id: id } = await socket.send({ caseId: PILOT, content: 'oi' });
    await until(() => seen.events.some((e) => e.startsWith('done')), 'the end of the turn');
    expect(seen.events.filter((e) => e !== 'connected')).toEqual([
      `tool ${JSON.stringify({ conversationId: id, tool: 'consultar_processo', args: {}, status: 'started' })}`,
      `tool ${JSON.stringify({ conversationId: id, tool: 'consultar_processo', args: {}, status: 'finished' })}`,
      `token ${JSON.stringify({ conversationId: id, delta: 'Olá', seq: 0 })}`,
      `token ${JSON.stringify({ conversationId: id, delta: ' mundo', seq: 1 })}`,
      `citation ${JSON.stringify({ conversationId: id, citations: [{ label: 'CPC', sourceRef: 'https://x.example/cpc' }] })}`,
      `review ${JSON.stringify({ conversationId: id })}`,
      `done ${JSON.stringify({ conversationId: id, reason: 'completed' })}`,
    ]);
  });

  it('notices arriving before any handler set is installed are dropped', async () => {
    await standIn.chatScript([{ tokens: ['um', ' dois'] }, { done: 'completed' }]);
    const socket = chatSocket();
    socket.connect();
    const { conversation_id: id } = await socket.send({ caseId: PILOT, content: 'oi' });
    await until(async () => (await standIn.chatEvents()).some((e) => e.direction === 'out' && e.event === 'chat:done'), 'the turn');
    const seen = recordingHandlers();
    socket.setHandlers(seen.handlers);
    socket.resume(id!, 0);
    await until(() => seen.events.some((e) => e.startsWith('done')), 'the replay');
    expect(seen.events[0]).toMatch(/^token .*"seq":0/);
  });
});
