// The stand-in's chat, driven by the pages' own Socket.IO client.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { spawnStandIn } from './harness.mjs';

// Resolved from the pages' folder, so the tests speak the exact client version the pages ship.
const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'package.json');
const { io } = createRequire(web)('socket.io-client');

const PILOT = '00000000-0000-4000-8000-000000000003';
const TIMEOUT = { timeout: 15_000 };
const WAIT_MS = 3_000;
const ANA = { token: 'ana' };
const DEV = { token: null, devUserId: 'dev-user', devOrganizationId: 'org-dev' };

function within(promise, label, ms = WAIT_MS) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${label}`)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A client socket that records every notice in arrival order. */
function client(service, auth, { namespace = service.basePath, ...options } = {}) {
  // The address's path is the namespace, as the pages connect.
  const socket = io(`${service.origin}${namespace}`, {
    path: '/socket.io/',
    transports: ['websocket'],
    auth,
    reconnectionDelay: 50,
    reconnectionDelayMax: 100,
    ...options,
  });
  const notices = [];
  const waiters = new Set();
  socket.onAny((event, payload) => {
    notices.push({ event, payload });
    for (const waiter of waiters) waiter();
  });
  /** Resolves with the first recorded notice (from `from` on) of `events` (one or a list) that passes `test`. */
  const next = (events, test = () => true, from = 0) =>
    within(new Promise((resolve) => {
      const look = () => {
        const found = notices.slice(from).find((notice) => [events].flat().includes(notice.event) && test(notice.payload));
        if (!found) return;
        waiters.delete(look);
        resolve(found.payload);
      };
      waiters.add(look);
      look();
    }), `"${events}"`);
  const connected = () => within(new Promise((resolve, reject) => {
    if (socket.connected) return resolve();
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  }), 'the connection');
  const ack = (event, payload, ms = WAIT_MS) => socket.timeout(ms).emitWithAck(event, payload);
  return { socket, notices, next, connected, ack, of: (event) => notices.filter((notice) => notice.event === event).map((notice) => notice.payload) };
}

const clients = new Set();
async function connected(service, auth = ANA, options) {
  const peer = client(service, auth, options);
  clients.add(peer);
  await peer.connected();
  return peer;
}

/** Asks a question and waits for the end of its turn; answers the ack and the turn's notices. */
async function ask(peer, content, conversationId) {
  const from = peer.notices.length;
  const answer = await peer.ack('chat:send', { case_id: PILOT, content, ...(conversationId ? { conversation_id: conversationId } : {}) });
  const id = answer.conversation_id;
  await peer.next(['chat:done', 'chat:error'], (payload) => payload.conversation_id === id, from);
  return { answer, turn: peer.notices.slice(from).filter((notice) => notice.payload?.conversation_id === id) };
}

const seqs = (notices) => notices.filter((notice) => notice.event === 'chat:token').map((notice) => notice.payload.seq);

async function api(service, path, init = {}) {
  const response = await fetch(`${service.url}${path}`, { ...init, headers: { 'X-Dev-User-Id': 'dev-user', 'Content-Type': 'application/json', ...init.headers } });
  return { status: response.status, body: response.status === 204 ? null : await response.json() };
}

function closeClients() {
  for (const peer of clients) peer.socket.disconnect();
  clients.clear();
}

let service;
before(async () => {
  service = await spawnStandIn();
});
// Clients first: a client left open would retry its connection forever.
after(async () => {
  closeClients();
  await service?.stop();
});
beforeEach(async () => {
  closeClients();
  await service.reset();
  await service.chatSettings({ tokenIntervalMs: 2 });
});

describe('handshake', () => {
  const refused = [
    ['no auth', undefined],
    ['an empty token', { token: '' }],
    ['the expired token', { token: 'expired' }],
    ['nobody signed in', { token: null }],
    ['an empty development user', { token: null, devUserId: '' }],
    ['a development user without token:null', { devUserId: 'dev-user' }],
    ['a token that is not text', { token: 42 }],
  ];
  for (const [name, auth] of refused) {
    test(`${name} is refused as unauthenticated`, TIMEOUT, async () => {
      const peer = client(service, auth, { reconnection: false });
      clients.add(peer);
      const error = await peer.connected().then(() => null, (failure) => failure);
      assert.ok(error, 'the handshake succeeded');
      assert.equal(error.message, 'unauthenticated');
      assert.deepEqual(error.data, { code: 'unauthenticated' });
    });
  }

  test('a token and the development identity are accepted, logged with their auth', TIMEOUT, async () => {
    const devOnly = { token: null, devUserId: 'solo' };
    for (const auth of [ANA, DEV, devOnly]) await connected(service, auth);
    const { count, sockets } = await service.chatSockets();
    assert.equal(count, 3);
    assert.deepEqual(sockets.map((socket) => socket.identity).sort(), ['ana', 'dev-user', 'solo']);
    const connects = (await service.chatEvents()).filter((entry) => entry.direction === 'connect');
    assert.deepEqual(connects.map((entry) => [entry.auth, entry.refused]), [[ANA, null], [DEV, null], [devOnly, null]]);
  });

  test('websocket upgrades are refused from origins the service does not serve', TIMEOUT, async () => {
    for (const [origin, accepted] of [['norvalesk://localhost', true], ['http://127.0.0.1:5173', true], ['https://pages.example', false]]) {
      const peer = client(service, ANA, { reconnection: false, extraHeaders: { Origin: origin } });
      clients.add(peer);
      const outcome = await peer.connected().then(() => true, () => false);
      assert.equal(outcome, accepted, origin);
    }
  });

  test('long-polling is not offered', TIMEOUT, async () => {
    const response = await fetch(`${service.origin}/socket.io/?EIO=4&transport=polling`);
    assert.equal(response.status, 400);
  });
});

describe('acknowledgements', () => {
  test('each acknowledged event answers its shape', TIMEOUT, async () => {
    await service.chatScript([{ pauseMs: 5_000 }]);
    const peer = await connected(service);
    const first = await peer.ack('chat:send', { case_id: PILOT, content: 'Qual é o prazo para contestar a ação de cobrança?' });
    assert.deepEqual(Object.keys(first).sort(), ['conversation_id', 'title']);
    assert.equal(first.title, 'Qual é o prazo para contestar…');
    const id = first.conversation_id;
    const rows = [
      ['case:open of the pilot', 'case:open', { case_id: PILOT }, {}],
      ['case:open of an unknown case', 'case:open', { case_id: 'nope' }, 'case_not_found'],
      ['a question for an unknown case', 'chat:send', { case_id: 'nope', content: 'Oi' }, 'case_not_found'],
      ['an empty question', 'chat:send', { case_id: PILOT, content: '  ' }, 'validation_error'],
      ['a follow-up of an unknown conversation', 'chat:send', { case_id: PILOT, conversation_id: 'conv-x', content: 'Oi' }, 'conversation_not_found'],
      ['a follow-up while the answer streams', 'chat:send', { case_id: PILOT, conversation_id: id, content: 'E agora?' }, 'turn_in_progress'],
      ['an unknown confirmation', 'chat:confirm_response', { conversation_id: id, confirmation_id: 'cfm-x', approved: true }, 'confirmation_not_found'],
    ];
    for (const [name, event, payload, expected] of rows) {
      const answer = await peer.ack(event, payload);
      if (typeof expected === 'string') {
        assert.equal(answer.error?.code, expected, name);
        assert.equal(typeof answer.error.message, 'string', name);
        assert.deepEqual(Object.keys(answer), ['error'], name);
      } else {
        assert.deepEqual(answer, expected, name);
      }
    }
    peer.socket.emit('chat:cancel', { conversation_id: id });
    await peer.next('chat:done', (payload) => payload.conversation_id === id);
    const followUp = await peer.ack('chat:send', { case_id: PILOT, conversation_id: id, content: 'E agora?' });
    assert.deepEqual(followUp, { conversation_id: id });
  });

  test('chat:cancel and chat:resume are never acknowledged', TIMEOUT, async () => {
    const peer = await connected(service);
    const { answer } = await ask(peer, 'Oi');
    const answered = [];
    peer.socket.emit('chat:cancel', { conversation_id: answer.conversation_id }, () => answered.push('cancel'));
    peer.socket.emit('chat:resume', { conversation_id: answer.conversation_id }, () => answered.push('resume'));
    await peer.next('chat:done', () => true, peer.notices.length);
    await pause(100);
    assert.deepEqual(answered, []);
    const acks = (await service.chatEvents()).filter((entry) => entry.direction === 'ack').map((entry) => entry.event);
    assert.deepEqual(acks, ['chat:send']);
  });
});

describe('scripted turns', () => {
  test('a scripted turn streams in order and is stored with the conversation', TIMEOUT, async () => {
    const citations = [{ label: 'CPC art. 231', sourceRef: 'https://www.planalto.gov.br/ccivil_03/_ato2015-2018/2015/lei/l13105.htm' }];
    await service.chatScript([
      { tool: 'consultar_processo', args: { cnj: '00008323520184013202' } },
      { tokens: ['Olá', ' mundo'], intervalMs: 10 },
      { citations },
      { reviewFlag: true },
      { done: 'completed' },
    ]);
    const peer = await connected(service, DEV);
    const { answer, turn } = await ask(peer, 'Qual o andamento do processo?');
    const id = answer.conversation_id;
    assert.deepEqual(turn, [
      { event: 'chat:tool', payload: { conversation_id: id, tool: 'consultar_processo', args: { cnj: '00008323520184013202' }, status: 'started' } },
      { event: 'chat:tool', payload: { conversation_id: id, tool: 'consultar_processo', args: { cnj: '00008323520184013202' }, status: 'finished' } },
      { event: 'chat:token', payload: { conversation_id: id, delta: 'Olá', seq: 0 } },
      { event: 'chat:token', payload: { conversation_id: id, delta: ' mundo', seq: 1 } },
      { event: 'chat:citation', payload: { conversation_id: id, citations } },
      { event: 'chat:review_flag', payload: { conversation_id: id } },
      { event: 'chat:done', payload: { conversation_id: id, reason: 'completed' } },
    ]);

    const list = await api(service, '/conversations');
    assert.deepEqual(list.body[0], { ...list.body[0], id, title: answer.title, caseId: PILOT });
    const stored = await api(service, `/conversations/${id}`);
    const [question, reply] = stored.body.messages;
    assert.deepEqual([question.role, question.content, reply.role, reply.content], ['USER', 'Qual o andamento do processo?', 'AI', 'Olá mundo']);
    assert.deepEqual(reply.citations, citations);
    assert.equal(reply.requiresHumanReview, true);
    assert.equal(new Date(reply.createdAt).toISOString(), reply.createdAt);
  });

  test('scripts serve the next questions, then the default answer; follow-ups count seq from 0', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a', 'b'] }], { times: 2 });
    await service.chatScript([{ tokens: ['x'] }, { error: { code: 'model_unavailable', message: 'Indisponível.' } }]);
    const peer = await connected(service);
    const first = await ask(peer, 'Primeira');
    const id = first.answer.conversation_id;
    const second = await ask(peer, 'Segunda', id);
    const third = await ask(peer, 'Terceira', id);
    const fourth = await ask(peer, 'Quarta', id);
    assert.deepEqual([seqs(first.turn), seqs(second.turn)], [[0, 1], [0, 1]]);
    assert.deepEqual(third.turn.at(-1), { event: 'chat:error', payload: { conversation_id: id, code: 'model_unavailable', message: 'Indisponível.' } });

    const [tool, ...rest] = fourth.turn;
    assert.deepEqual(tool.payload, { conversation_id: id, tool: 'consultar_processo', args: { cnj: '00008323520184013202' }, status: 'started' });
    const text = rest.filter((notice) => notice.event === 'chat:token').map((notice) => notice.payload.delta).join('');
    assert.match(text, /\*\*[^*]+\*\*/);
    assert.match(text, /\n- /);
    assert.match(text, /\n\n/);
    assert.deepEqual(seqs(fourth.turn), [...seqs(fourth.turn).keys()]);
    const citation = rest.find((notice) => notice.event === 'chat:citation').payload.citations;
    assert.equal(citation.length, 1);
    assert.match(citation[0].sourceRef, /^https:\/\//);
    assert.deepEqual(fourth.turn.at(-1).payload, { conversation_id: id, reason: 'completed' });

    // The errored turn left no answer behind; the others did.
    const stored = await api(service, `/conversations/${id}`);
    assert.deepEqual(stored.body.messages.map((message) => message.role), ['USER', 'AI', 'USER', 'AI', 'USER', 'USER', 'AI']);
  });

  test('the default answers differ with what the question is about', TIMEOUT, async () => {
    const peer = await connected(service);
    const answerTo = async (question) => {
      const { turn } = await ask(peer, question);
      return turn.filter((notice) => notice.event === 'chat:token').map((notice) => notice.payload.delta).join('');
    };
    const answers = [];
    for (const question of ['Qual o prazo da réplica?', 'Quando é a próxima audiência?', 'Redija a contestação', 'Resuma o processo']) {
      answers.push(await answerTo(question));
    }
    assert.equal(new Set(answers).size, answers.length, answers.join('\n---\n'));
    // The process number reads as courts print it.
    assert.match(answers[3], /0000832-35\.2018\.4\.01\.3202/);
    assert.equal(await answerTo('Qual o prazo da réplica?'), answers[0]);
  });

  test('a hold waits for its release; a release that comes first lets it pass', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a'] }, { hold: 'first' }, { tokens: ['b'] }, { hold: 'second' }, { done: 'completed' }]);
    await service.chatRelease('second');
    const peer = await connected(service);
    const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Oi' });
    await peer.next('chat:token', (payload) => payload.seq === 0);
    await pause(200);
    assert.deepEqual(peer.notices.map((notice) => notice.event), ['chat:token'], 'nothing passes the hold');
    await service.chatRelease('first');
    assert.deepEqual(await peer.next('chat:done'), { conversation_id: id, reason: 'completed' });
    assert.deepEqual(peer.of('chat:token').map((token) => token.delta), ['a', 'b']);
  });

  test('a malformed script is refused', TIMEOUT, async () => {
    for (const steps of [[], [{ tokens: 'Olá' }], [{ tool: 'x', done: 'completed' }], [{ speak: 'x' }], [{ hold: '' }]]) {
      await assert.rejects(service.chatScript(steps), /answered 400/, JSON.stringify(steps));
    }
  });
});

describe('resume', () => {
  test('a finished turn is replayed from last_seq, with its end', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a', 'b', 'c', 'd'] }]);
    const peer = await connected(service);
    const { answer } = await ask(peer, 'Oi');
    const id = answer.conversation_id;
    const rows = [[{ conversation_id: id, last_seq: 2 }, [2, 3]], [{ conversation_id: id }, [0, 1, 2, 3]], [{ conversation_id: id, last_seq: 9 }, []]];
    for (const [payload, expected] of rows) {
      const other = await connected(service);
      other.socket.emit('chat:resume', payload);
      await other.next('chat:done');
      assert.deepEqual(other.notices.map((notice) => notice.event), [...expected.map(() => 'chat:token'), 'chat:done'], JSON.stringify(payload));
      assert.deepEqual(seqs(other.notices), expected);
      assert.deepEqual(other.of('chat:token').map((token) => token.delta), expected.map((seq) => 'abcd'[seq]));
    }
  });

  test('a running turn is replayed so far, then continues live without repeats', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a', 'b'] }, { pauseMs: 300 }, { tokens: ['c', 'd'] }]);
    const peer = await connected(service);
    const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Oi' });
    await peer.next('chat:token', (payload) => payload.seq === 1);
    const other = await connected(service);
    other.socket.emit('chat:resume', { conversation_id: id, last_seq: 0 });
    await other.next('chat:done');
    assert.deepEqual(seqs(other.notices), [0, 1, 2, 3]);
  });

  test('nothing known for the conversation answers resume_missed', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a'] }]);
    const peer = await connected(service);
    const { answer } = await ask(peer, 'Oi');
    const stranger = await connected(service, { token: 'bruno' });
    const cases = [
      ['a conversation without turns', peer, 'conv-1'],
      ['an unknown conversation', peer, 'conv-nope'],
      ["another identity's conversation", stranger, answer.conversation_id],
    ];
    for (const [name, who, id] of cases) {
      who.socket.emit('chat:resume', { conversation_id: id, last_seq: 0 });
      assert.deepEqual(await who.next('chat:resume_missed', (payload) => payload.conversation_id === id), { conversation_id: id }, name);
    }
    assert.equal(stranger.of('chat:token').length, 0);

    await service.chatSettings({ resumeWindowMs: 0 });
    await pause(10);
    peer.socket.emit('chat:resume', { conversation_id: answer.conversation_id });
    await peer.next('chat:resume_missed', (payload) => payload.conversation_id === answer.conversation_id);

    await service.chatSettings({ resumeWindowMs: 60_000 });
    await service.reset();
    const from = peer.notices.length;
    peer.socket.emit('chat:resume', { conversation_id: answer.conversation_id });
    await peer.next('chat:resume_missed', () => true, from);
  });
});

describe('confirmations and cancelling', () => {
  const summary = { to: ['cliente@example.com'], cc: [], subject: 'Prazo', body_preview: 'Segue o prazo.' };
  const script = [{ tokens: ['Vou enviar.'] }, { confirm: { tool: 'enviar_email', summary, expireAfterMs: 400 } }, { tokens: [' Enviado.', ' Pronto.'] }];
  const rows = [
    ['approved', true, [0, 1, 2], { reason: 'completed' }],
    ['rejected', false, [0], { reason: 'rejected' }],
    ['left unanswered', null, [0], { code: 'confirmation_expired' }],
  ];
  for (const [name, approved, expectedSeqs, end] of rows) {
    test(`a confirmation ${name}`, TIMEOUT, async () => {
      await service.chatScript(script);
      const peer = await connected(service);
      const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Envie o prazo ao cliente' });
      const request = await peer.next('chat:confirm_request');
      assert.deepEqual(request, { conversation_id: id, confirmation_id: request.confirmation_id, tool: 'enviar_email', summary });
      assert.equal(typeof request.confirmation_id, 'string');
      if (approved !== null) {
        assert.deepEqual(await peer.ack('chat:confirm_response', { conversation_id: id, confirmation_id: 'cfm-other', approved }), {
          error: { code: 'confirmation_not_found', message: 'Confirmação não encontrada.' },
        });
        assert.deepEqual(await peer.ack('chat:confirm_response', { conversation_id: id, confirmation_id: request.confirmation_id, approved }), {});
      }
      const last = await peer.next(end.reason ? 'chat:done' : 'chat:error');
      assert.deepEqual(last, { ...last, conversation_id: id, ...end });
      assert.deepEqual(seqs(peer.notices), expectedSeqs);
      const again = await peer.ack('chat:confirm_response', { conversation_id: id, confirmation_id: request.confirmation_id, approved: true });
      assert.equal(again.error?.code, 'confirmation_not_found');
    });
  }

  test('cancelling stops the turn mid-stream and keeps what was said', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['um', ' dois', ' três', ' quatro', ' cinco', ' seis'], intervalMs: 50 }]);
    const peer = await connected(service);
    const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Conte' });
    await peer.next('chat:token', (payload) => payload.seq === 1);
    peer.socket.emit('chat:cancel', { conversation_id: id });
    assert.deepEqual(await peer.next('chat:done'), { conversation_id: id, reason: 'cancelled' });
    await pause(150);
    const spoken = peer.of('chat:token').map((token) => token.delta).join('');
    assert.ok(peer.of('chat:token').length < 6, 'the turn ran to its end');
    assert.equal(peer.notices.at(-1).event, 'chat:done');
    const stored = await api(service, `/conversations/${id}`);
    assert.equal(stored.body.messages.at(-1).content, spoken);
  });

  test('cancelling a turn that waits for a confirmation ends it', TIMEOUT, async () => {
    await service.chatScript(script);
    const peer = await connected(service);
    const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Envie' });
    const request = await peer.next('chat:confirm_request');
    peer.socket.emit('chat:cancel', { conversation_id: id });
    assert.deepEqual(await peer.next('chat:done'), { conversation_id: id, reason: 'cancelled' });
    const late = await peer.ack('chat:confirm_response', { conversation_id: id, confirmation_id: request.confirmation_id, approved: true });
    assert.equal(late.error?.code, 'confirmation_not_found');
  });
});

describe('faults', () => {
  const connectionRows = [
    ['dropping the transport', 'drop-transport', 'transport close', true],
    ['a disconnect by the service', 'disconnect', 'io server disconnect', false],
  ];
  for (const [name, kind, reason, reconnects] of connectionRows) {
    test(`${name} now`, TIMEOUT, async () => {
      const peer = await connected(service);
      const firstId = peer.socket.id;
      const gone = within(new Promise((resolve) => peer.socket.once('disconnect', resolve)), 'the disconnect');
      assert.deepEqual(await service.chatFault({ kind }), { affected: 1 });
      assert.equal(await gone, reason);
      if (reconnects) {
        await peer.connected();
        assert.notEqual(peer.socket.id, firstId);
      } else {
        await pause(300);
        assert.equal(peer.socket.active, false);
      }
      assert.equal((await service.chatSockets()).count, reconnects ? 1 : 0);
    });
  }

  test('the transport drops after N tokens; resuming fills the gap', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a', 'b', 'c', 'd', 'e'], intervalMs: 40 }]);
    await service.chatFault({ kind: 'drop-transport', afterTokens: 2 });
    const peer = await connected(service);
    const firstId = peer.socket.id;
    const reasons = [];
    peer.socket.on('disconnect', (reason) => reasons.push(reason));
    // As the page does: ask from the sequence number after the last one seen.
    peer.socket.on('connect', () => peer.socket.emit('chat:resume', { conversation_id: id, last_seq: Math.max(-1, ...seqs(peer.notices)) + 1 }));
    const { conversation_id: id } = await peer.ack('chat:send', { case_id: PILOT, content: 'Oi' });
    await peer.next('chat:done');
    assert.deepEqual(reasons, ['transport close']);
    assert.deepEqual(seqs(peer.notices), [0, 1, 2, 3, 4]);
    const log = await service.chatEvents();
    const dropped = log.findIndex((entry) => entry.direction === 'disconnect' && entry.socket === firstId);
    assert.equal(log.slice(0, dropped).filter((entry) => entry.event === 'chat:token').length, 2);
  });

  test('an acknowledgement is withheld as often as asked, the event still handled', TIMEOUT, async () => {
    await service.chatFault({ kind: 'withhold-ack', event: 'case:open', times: 2 });
    const peer = await connected(service);
    for (const attempt of [1, 2]) await assert.rejects(peer.ack('case:open', { case_id: PILOT }, 200), /timed out/, `attempt ${attempt}`);
    assert.deepEqual(await peer.ack('case:open', { case_id: PILOT }), {});
    assert.deepEqual((await service.chatSockets()).sockets[0].cases, [PILOT]);
  });

  test('an acknowledgement answers a given error once, and the event is not handled', TIMEOUT, async () => {
    await service.chatFault({ kind: 'ack-error', event: 'chat:send', code: 'rate_limited', message: 'Muitas perguntas.' });
    const peer = await connected(service);
    assert.deepEqual(await peer.ack('chat:send', { case_id: PILOT, content: 'Oi' }), { error: { code: 'rate_limited', message: 'Muitas perguntas.' } });
    const before = await api(service, '/conversations');
    assert.equal(before.body[0].id, 'conv-1');
    assert.ok((await peer.ack('chat:send', { case_id: PILOT, content: 'Oi' })).conversation_id);
  });

  test('the next turn skips a sequence number, the one after does not', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a', 'b', 'c', 'd'] }], { times: 2 });
    await service.chatFault({ kind: 'skip-seq', seq: 2 });
    const peer = await connected(service);
    const first = await ask(peer, 'Oi');
    const second = await ask(peer, 'Oi', first.answer.conversation_id);
    assert.deepEqual([seqs(first.turn), seqs(second.turn)], [[0, 1, 3, 4], [0, 1, 2, 3]]);
  });

  test('an unscoped error reaches every socket without a conversation, and the running turn goes on', TIMEOUT, async () => {
    await service.chatScript([{ tokens: ['a'] }, { hold: 'after-a' }, { tokens: ['b'] }, { done: 'completed' }]);
    const [asker, other] = [await connected(service), await connected(service, DEV)];
    const { conversation_id: id } = await asker.ack('chat:send', { case_id: PILOT, content: 'Oi' });
    await asker.next('chat:token', (payload) => payload.seq === 0);
    assert.deepEqual(await service.chatFault({ kind: 'unscoped-error', code: 'rate_limited', message: 'Muitas perguntas.' }), { affected: 2 });
    for (const peer of [asker, other]) assert.deepEqual(await peer.next('chat:error'), { code: 'rate_limited', message: 'Muitas perguntas.' });
    await service.chatRelease('after-a');
    assert.deepEqual(await asker.next('chat:done'), { conversation_id: id, reason: 'completed' });
    assert.deepEqual(asker.of('chat:token').map((token) => token.delta), ['a', 'b']);
  });

  test('an unknown fault is refused', TIMEOUT, async () => {
    for (const fault of [{ kind: 'explode' }, { kind: 'withhold-ack', event: 'chat:cancel' }, { kind: 'disconnect', afterTokens: 0 }]) {
      await assert.rejects(service.chatFault(fault), /answered 400/, JSON.stringify(fault));
    }
  });
});

describe('document notices', () => {
  async function upload(filename) {
    const credential = await api(service, `/cases/${PILOT}/documents/upload-credential`, {
      method: 'POST',
      body: JSON.stringify({ filename, size_bytes: 3, content_type: 'application/pdf' }),
    });
    const put = await fetch(credential.body.uploadUrl, { method: 'PUT', headers: credential.body.headers, body: 'PDF' });
    assert.equal(put.status, 200);
    const confirmed = await api(service, `/cases/${PILOT}/documents/${credential.body.documentId}/confirm`, { method: 'POST', body: '{}' });
    assert.equal(confirmed.status, 200);
    return confirmed.body.document;
  }

  const rows = [
    ['indexed', {}, 'document:indexed', (id) => ({ document_id: id, case_id: PILOT, chunks: 3, tree_nodes: 1, tree_available: true }), { indexStatus: 'indexed', failureCode: null }],
    [
      'failed',
      { outcome: 'index_failed', failureCode: 'no_text_found', message: 'Sem texto.' },
      'document:index_failed',
      (id) => ({ document_id: id, case_id: PILOT, code: 'no_text_found', message: 'Sem texto.' }),
      { indexStatus: 'index_failed', failureCode: 'no_text_found' },
    ],
  ];
  for (const [name, indexing, event, expected, listed] of rows) {
    test(`a confirmed upload is registered, then ${name}, told to its identity only`, TIMEOUT, async () => {
      await service.documentIndexing({ delayMs: 150, ...indexing });
      const own = await connected(service, DEV);
      const stranger = await connected(service, ANA);
      const confirmedAt = Date.now();
      const document = await upload('Contrato.pdf');
      assert.equal(document.indexStatus, 'registered');
      assert.deepEqual(await own.next('document:registered'), { document_id: document.id, case_id: PILOT, filename: 'Contrato.pdf' });
      const listedEarly = (await api(service, `/cases/${PILOT}/documents`)).body.documents.find((item) => item.id === document.id);
      assert.equal(listedEarly.indexStatus, 'registered');
      assert.deepEqual(await own.next(event), expected(document.id));
      assert.ok(Date.now() - confirmedAt >= 130, 'the outcome came before the indexing delay');
      const listedLate = (await api(service, `/cases/${PILOT}/documents`)).body.documents.find((item) => item.id === document.id);
      assert.deepEqual({ indexStatus: listedLate.indexStatus, failureCode: listedLate.failureCode }, listed);
      assert.deepEqual(stranger.notices, []);
    });
  }
});

describe('under a base path', () => {
  let proxied;
  before(async () => {
    proxied = await spawnStandIn({ basePath: '/api/' });
  });
  after(async () => {
    await proxied?.stop();
  });

  test('HTTP and Socket.IO live under the base path only', TIMEOUT, async () => {
    assert.equal(proxied.url, `${proxied.origin}/api`);
    assert.equal((await fetch(`${proxied.origin}/api/health`)).status, 200);
    assert.equal((await fetch(`${proxied.origin}/health`)).status, 404);
    const credential = await api(proxied, `/cases/${PILOT}/documents/upload-credential`, { method: 'POST', body: JSON.stringify({ filename: 'a.pdf', size_bytes: 1 }) });
    assert.ok(credential.body.uploadUrl.startsWith(`${proxied.origin}/api/storage/`), credential.body.uploadUrl);

    await proxied.chatScript([{ tokens: ['ok'] }]);
    const peer = await connected(proxied);
    assert.deepEqual(await peer.ack('case:open', { case_id: PILOT }), {});
    const { turn } = await ask(peer, 'Oi');
    assert.deepEqual(seqs(turn), [0]);

    // Outside the base path there is no chat: neither its main namespace nor a prefixed path.
    const root = client(proxied, ANA, { namespace: '', reconnection: false });
    clients.add(root);
    await assert.rejects(root.connected(), /nothing outside \/api/);
    const prefixed = client(proxied, ANA, { path: '/api/socket.io/', reconnection: false });
    clients.add(prefixed);
    await assert.rejects(prefixed.connected());
  });
});
