// The service's Socket.IO chat on the stand-in's own http server: scripted answers streamed as
// turns, document notices, and connection faults on demand, all driven by control endpoints.
import { Server } from 'socket.io';
import { ALLOWED_ORIGINS } from './http-util.mjs';
import { defaultAnswer } from './answers.mjs';
import { newId, now } from './state.mjs';

const DEFAULT_SETTINGS = { tokenIntervalMs: 20, resumeWindowMs: 60_000 };
const DEFAULT_INDEXING = {
  delayMs: 300,
  outcome: 'indexed',
  failureCode: 'parse_failed',
  message: 'O arquivo não pôde ser interpretado.',
  chunks: 3,
  treeNodes: 1,
  treeAvailable: true,
};


const STEP_KINDS = ['tool', 'tokens', 'text', 'citations', 'reviewFlag', 'confirm', 'pauseMs', 'hold', 'done', 'error'];
const ACK_EVENTS = ['case:open', 'chat:send', 'chat:confirm_response'];

/** A script's fault: the message names the first bad step, so a test's typo fails loudly. */
export function checkSteps(steps) {
  if (!Array.isArray(steps) || steps.length === 0) return 'steps must be a non-empty list';
  for (const [index, step] of steps.entries()) {
    const kinds = STEP_KINDS.filter((kind) => step !== null && typeof step === 'object' && kind in step);
    if (kinds.length !== 1) return `step ${index} needs exactly one of ${STEP_KINDS.join(', ')}`;
    const bad = {
      tool: () => typeof step.tool !== 'string',
      tokens: () => !Array.isArray(step.tokens) || step.tokens.some((token) => typeof token !== 'string'),
      text: () => typeof step.text !== 'string',
      citations: () => !Array.isArray(step.citations),
      reviewFlag: () => step.reviewFlag !== true,
      confirm: () => typeof step.confirm?.tool !== 'string',
      pauseMs: () => !Number.isFinite(step.pauseMs),
      hold: () => typeof step.hold !== 'string' || step.hold === '',
      done: () => typeof step.done !== 'string',
      error: () => typeof step.error?.code !== 'string' || typeof step.error?.message !== 'string',
    }[kinds[0]]();
    if (bad) return `step ${index} (${kinds[0]}) is malformed`;
  }
  return null;
}

// The handshake's identity, as the HTTP side reads it from headers: the token is the subject.
function identityOf(auth) {
  if (auth === null || typeof auth !== 'object') return null;
  if (typeof auth.token === 'string') return auth.token !== '' && auth.token !== 'expired' ? auth.token : null;
  if (auth.token !== null || typeof auth.devUserId !== 'string' || auth.devUserId === '') return null;
  if (auth.devOrganizationId !== undefined && typeof auth.devOrganizationId !== 'string') return null;
  return auth.devUserId;
}

const failure = (code, message) => ({ error: { code, message } });

// "Olá mundo" → ["Olá ", "mundo"]: words with their trailing blanks, so the deltas join back.
const splitWords = (text) => text.match(/\s+|\S+\s*/g) ?? [];

function titleOf(question) {
  const words = question.trim().split(/\s+/);
  return words.length > 6 ? `${words.slice(0, 6).join(' ')}…` : words.join(' ');
}

function sleep(ms, signal) {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const stop = () => {
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', stop);
      resolve();
    }, ms);
    signal.addEventListener('abort', stop, { once: true });
  });
}

export function attachChat(httpServer, { basePath, getState }) {
  // The service's address path names the chat's namespace; Socket.IO keeps its own path.
  const io = new Server(httpServer, {
    path: '/socket.io/',
    transports: ['websocket'],
    serveClient: false,
    cors: { origin: ALLOWED_ORIGINS },
    // Browsers send an Origin on WebSocket upgrades; clients outside a browser send none.
    allowRequest: (request, callback) => {
      const origin = request.headers.origin;
      callback(null, origin === undefined || ALLOWED_ORIGINS.some((pattern) => pattern.test(origin)));
    },
  });
  const chat = io.of(basePath === '' ? '/' : basePath);
  const sockets = chat.sockets;
  // Under a base path the main namespace is outside the service: refused like its HTTP side.
  if (basePath !== '') io.of('/').use((_socket, next) => next(new Error(`nothing outside ${basePath}`)));

  let scripts = [];
  // Null: each question gets the scripted assistant's answer to it.
  let defaultScript = null;
  let settings = { ...DEFAULT_SETTINGS };
  let indexing = { ...DEFAULT_INDEXING };
  let faults = [];
  const log = [];
  // Named holds: a turn waits at its hold until a test releases the name (a release that comes
  // first lets the hold pass at once), so a test can look at the page between two steps.
  const holds = new Map();
  const released = new Set();
  /** The last turn of each conversation: running, or kept for "chat:resume". */
  const turns = new Map();
  const timers = new Set();

  const record = (entry) => log.push({ at: now(), ...entry });

  function send(socket, event, payload) {
    record({ direction: 'out', socket: socket.id, event, payload });
    socket.emit(event, payload);
  }

  function later(ms, action) {
    const timer = setTimeout(() => {
      timers.delete(timer);
      action();
    }, ms);
    timers.add(timer);
  }

  // Severs the websocket under Socket.IO: no disconnect packet, so the client reconnects.
  function dropTransports() {
    const all = [...sockets.values()];
    for (const socket of all) {
      const websocket = socket.conn.transport.socket;
      if (typeof websocket?.terminate === 'function') websocket.terminate();
      else socket.conn.close();
    }
    return all.length;
  }

  function disconnectAll() {
    const all = [...sockets.values()];
    for (const socket of all) socket.disconnect(true);
    return all.length;
  }

  const connectionFault = (kind) => (kind === 'drop-transport' ? dropTransports() : disconnectAll());

  function takeFault(predicate) {
    const index = faults.findIndex(predicate);
    if (index < 0) return null;
    const fault = faults[index];
    if ((fault.times -= 1) <= 0) faults.splice(index, 1);
    return fault;
  }

  // The rest of a turn goes to the sockets of its identity that opened its case or joined it.
  function deliver(turn, event, payload) {
    for (const socket of sockets.values()) {
      const { identity, cases, conversations } = socket.data;
      if (identity === turn.identity && (cases.has(turn.caseId) || conversations.has(turn.conversationId))) send(socket, event, payload);
    }
  }

  function findConversation(id) {
    return getState().conversations.find((item) => item.id === id) ?? null;
  }

  function storeAnswer(turn) {
    const conversation = findConversation(turn.conversationId);
    if (!conversation) return;
    const createdAt = now();
    conversation.messages.push({
      id: newId('m'),
      role: 'AI',
      createdAt,
      content: turn.content,
      citations: turn.citations,
      requiresHumanReview: turn.reviewFlag,
      attachments: [],
    });
    conversation.updatedAt = createdAt;
  }

  function finish(turn, event, fields) {
    if (turn.ended) return;
    const payload = { conversation_id: turn.conversationId, ...fields };
    turn.ended = { event, payload };
    turn.endedAt = Date.now();
    turn.awaiting = null;
    turn.controller.abort();
    if (event === 'chat:done') storeAnswer(turn);
    deliver(turn, event, payload);
  }

  // A turn that stops without a word: reset, or a new question over a pending confirmation.
  function abandon(turn) {
    if (turn.ended) return;
    turn.ended = { event: null, payload: null };
    turn.endedAt = Date.now();
    turn.awaiting = null;
    turn.controller.abort();
  }

  function emitToken(turn, delta) {
    if (turn.skipSeq === turn.seq) {
      turn.seq += 1;
      turn.skipSeq = null;
    }
    const payload = { conversation_id: turn.conversationId, delta, seq: turn.seq };
    turn.seq += 1;
    turn.content += delta;
    turn.tokens.push(payload);
    deliver(turn, 'chat:token', payload);
    const count = turn.tokens.length;
    for (const fault of turn.connectionFaults) if (fault.afterTokens === count) connectionFault(fault.kind);
  }

  async function streamTokens(turn, tokens, intervalMs) {
    for (const [index, delta] of tokens.entries()) {
      if (index > 0) await sleep(intervalMs, turn.controller.signal);
      if (turn.ended) return;
      emitToken(turn, delta);
    }
  }

  async function runStep(turn, step) {
    const interval = step.intervalMs ?? settings.tokenIntervalMs;
    const id = turn.conversationId;
    if ('tool' in step) {
      deliver(turn, 'chat:tool', { conversation_id: id, tool: step.tool, args: step.args ?? {}, status: 'started' });
      if (step.finished === false) return;
      await sleep(interval, turn.controller.signal);
      if (!turn.ended) deliver(turn, 'chat:tool', { conversation_id: id, tool: step.tool, args: step.args ?? {}, status: 'finished' });
    } else if ('tokens' in step) {
      await streamTokens(turn, step.tokens, interval);
    } else if ('text' in step) {
      await streamTokens(turn, splitWords(step.text), interval);
    } else if ('citations' in step) {
      turn.citations = step.citations;
      deliver(turn, 'chat:citation', { conversation_id: id, citations: step.citations });
    } else if ('reviewFlag' in step) {
      turn.reviewFlag = true;
      deliver(turn, 'chat:review_flag', { conversation_id: id });
    } else if ('pauseMs' in step) {
      await sleep(step.pauseMs, turn.controller.signal);
    } else if ('hold' in step) {
      await held(step.hold, turn.controller.signal);
    } else if ('confirm' in step) {
      const { tool, summary = {}, confirmationId = newId('cfm'), expireAfterMs } = step.confirm;
      const answered = new Promise((resolve) => {
        turn.awaiting = { confirmationId, resolve };
        turn.controller.signal.addEventListener('abort', () => resolve(null), { once: true });
        if (expireAfterMs !== undefined) later(expireAfterMs, () => resolve('expired'));
      });
      deliver(turn, 'chat:confirm_request', { conversation_id: id, confirmation_id: confirmationId, tool, summary });
      const answer = await answered;
      turn.awaiting = null;
      if (turn.ended || answer === null) return;
      if (answer === 'expired') finish(turn, 'chat:error', { code: 'confirmation_expired', message: 'A confirmação expirou.' });
      else if (!answer.approved) finish(turn, 'chat:done', { reason: 'rejected' });
    } else if ('done' in step) {
      finish(turn, 'chat:done', { reason: step.done });
    } else if ('error' in step) {
      finish(turn, 'chat:error', { code: step.error.code, message: step.error.message });
    }
  }

  function held(name, signal) {
    if (released.delete(name)) return Promise.resolve();
    return new Promise((resolve) => {
      if (signal.aborted) return resolve();
      holds.set(name, resolve);
      signal.addEventListener('abort', () => {
        if (holds.get(name) === resolve) holds.delete(name);
        resolve();
      }, { once: true });
    });
  }

  function release(name) {
    const resolve = holds.get(name);
    holds.delete(name);
    if (resolve) resolve();
    else released.add(name);
  }

  async function runTurn(turn, steps) {
    for (const step of steps) {
      if (turn.ended) return;
      await runStep(turn, step);
    }
    finish(turn, 'chat:done', { reason: 'completed' });
  }

  function takeScript(question) {
    const next = scripts[0];
    if (!next) return defaultScript ?? defaultAnswer(question);
    if ((next.times -= 1) <= 0) scripts.shift();
    return next.steps;
  }

  function startTurn(identity, caseId, conversationId, question) {
    const skip = takeFault((fault) => fault.kind === 'skip-seq');
    const turn = {
      conversationId,
      caseId,
      identity,
      seq: 0,
      skipSeq: skip ? skip.seq : null,
      tokens: [],
      content: '',
      citations: [],
      reviewFlag: false,
      awaiting: null,
      ended: null,
      endedAt: null,
      controller: new AbortController(),
      // Faults armed for "the next turn" belong to this one.
      connectionFaults: faults.filter((fault) => fault.afterTokens !== undefined),
    };
    faults = faults.filter((fault) => fault.afterTokens === undefined);
    turns.set(conversationId, turn);
    const steps = takeScript(question);
    setImmediate(() => runTurn(turn, steps).catch((error) => console.error(error)));
  }

  const handlers = {
    'case:open'(socket, payload) {
      const caseId = payload.case_id;
      if (!getState().cases.some((item) => item.id === caseId)) return failure('case_not_found', 'Caso não encontrado.');
      socket.data.cases.add(caseId);
      return {};
    },
    'chat:send'(socket, payload) {
      const content = payload.content;
      if (typeof content !== 'string' || content.trim() === '') return failure('validation_error', 'content is required');
      const caseId = payload.case_id;
      const state = getState();
      if (!state.cases.some((item) => item.id === caseId)) return failure('case_not_found', 'Caso não encontrado.');
      const follows = payload.conversation_id !== undefined && payload.conversation_id !== null;
      let conversation;
      if (follows) {
        conversation = findConversation(payload.conversation_id);
        if (!conversation) return failure('conversation_not_found', 'Conversa não encontrada.');
        const running = turns.get(conversation.id);
        if (running && !running.ended) {
          if (!running.awaiting) return failure('turn_in_progress', 'Aguarde a resposta em andamento terminar.');
          abandon(running);
        }
      } else {
        conversation = { id: newId('conv'), title: titleOf(content), caseId, createdAt: now(), updatedAt: now(), messages: [] };
        state.conversations.unshift(conversation);
      }
      const documents = state.caseDocuments.get(caseId) ?? [];
      const attachments = (Array.isArray(payload.document_ids) ? payload.document_ids : [])
        .map((id) => documents.find((document) => document.id === id))
        .filter(Boolean)
        .map((document) => ({ documentId: document.id, filename: document.filename, kind: document.contentType?.startsWith('image/') ? 'image' : 'document' }));
      const createdAt = now();
      conversation.messages.push({ id: newId('m'), role: 'USER', createdAt, content, citations: [], requiresHumanReview: false, attachments });
      conversation.updatedAt = createdAt;
      socket.data.conversations.add(conversation.id);
      // The acknowledgement goes out first: the turn starts on a later tick.
      startTurn(socket.data.identity, caseId, conversation.id, content);
      return follows ? { conversation_id: conversation.id } : { conversation_id: conversation.id, title: conversation.title };
    },
    'chat:confirm_response'(socket, payload) {
      const turn = turns.get(payload.conversation_id);
      if (!turn || turn.ended || turn.identity !== socket.data.identity || turn.awaiting?.confirmationId !== payload.confirmation_id) {
        return failure('confirmation_not_found', 'Confirmação não encontrada.');
      }
      turn.awaiting.resolve({ approved: payload.approved === true });
      return {};
    },
    'chat:cancel'(socket, payload) {
      const turn = turns.get(payload.conversation_id);
      if (turn && turn.identity === socket.data.identity) finish(turn, 'chat:done', { reason: 'cancelled' });
    },
    'chat:resume'(socket, payload) {
      const id = payload.conversation_id;
      const turn = turns.get(id);
      const running = turn && !turn.ended;
      const recent = turn?.ended?.event && Date.now() - turn.endedAt <= settings.resumeWindowMs;
      if (!turn || turn.identity !== socket.data.identity || !(running || recent)) {
        return void send(socket, 'chat:resume_missed', { conversation_id: id });
      }
      const from = Number.isInteger(payload.last_seq) ? payload.last_seq : 0;
      for (const token of turn.tokens) if (token.seq >= from) send(socket, 'chat:token', token);
      if (turn.ended) send(socket, turn.ended.event, turn.ended.payload);
      else socket.data.conversations.add(id);
    },
  };

  chat.use((socket, next) => {
    const auth = socket.handshake.auth;
    const identity = identityOf(auth);
    record({ direction: 'connect', socket: socket.id, auth, refused: identity === null ? 'unauthenticated' : null });
    if (identity === null) return next(Object.assign(new Error('unauthenticated'), { data: { code: 'unauthenticated' } }));
    socket.data = { identity, auth, cases: new Set(), conversations: new Set() };
    next();
  });

  chat.on('connection', (socket) => {
    socket.onAny((event, ...args) => {
      record({ direction: 'in', socket: socket.id, event, payload: args.find((arg) => typeof arg !== 'function') ?? null, auth: socket.data.auth });
    });
    socket.on('disconnect', (reason) => record({ direction: 'disconnect', socket: socket.id, reason }));
    for (const [event, handler] of Object.entries(handlers)) {
      socket.on(event, (payload, ack) => {
        const respond = (answer) => {
          if (typeof ack !== 'function' || !ACK_EVENTS.includes(event)) return;
          record({ direction: 'ack', socket: socket.id, event, payload: answer });
          ack(answer);
        };
        const fault = takeFault((item) => item.event === event && (item.kind === 'withhold-ack' || item.kind === 'ack-error'));
        if (fault?.kind === 'ack-error') return respond(failure(fault.code, fault.message));
        const answer = handler(socket, payload !== null && typeof payload === 'object' ? payload : {});
        if (fault?.kind !== 'withhold-ack') respond(answer ?? {});
      });
    }
  });

  // The confirmed document of a case: registered now, indexed (or failed) after a while.
  function documentConfirmed(identity, caseId, document) {
    const toIdentity = (event, payload) => {
      for (const socket of sockets.values()) if (socket.data.identity === identity) send(socket, event, payload);
    };
    toIdentity('document:registered', { document_id: document.id, case_id: caseId, filename: document.filename });
    const outcome = { ...indexing };
    later(outcome.delayMs, () => {
      if (document.indexStatus !== 'registered') return;
      if (outcome.outcome === 'index_failed') {
        Object.assign(document, { indexStatus: 'index_failed', failureCode: outcome.failureCode });
        toIdentity('document:index_failed', { document_id: document.id, case_id: caseId, code: outcome.failureCode, message: outcome.message });
      } else {
        Object.assign(document, { indexStatus: 'indexed', indexedAt: now(), failureCode: null });
        toIdentity('document:indexed', {
          document_id: document.id, case_id: caseId, chunks: outcome.chunks, tree_nodes: outcome.treeNodes, tree_available: outcome.treeAvailable,
        });
      }
    });
  }

  /** Sends a notice to every connected socket of one identity; answers how many got it. */
  function notify(identity, event, payload) {
    let count = 0;
    for (const socket of sockets.values()) {
      if (socket.data.identity !== identity) continue;
      send(socket, event, payload);
      count += 1;
    }
    return count;
  }

  function addFault(fault) {
    if (fault.kind === 'drop-transport' || fault.kind === 'disconnect') {
      if (fault.afterTokens === undefined) return { status: 200, body: { affected: connectionFault(fault.kind) } };
      if (!Number.isInteger(fault.afterTokens) || fault.afterTokens < 1) return { status: 400, body: { message: 'afterTokens must be a positive integer' } };
      faults.push({ kind: fault.kind, afterTokens: fault.afterTokens, times: 1 });
    } else if (fault.kind === 'withhold-ack' || fault.kind === 'ack-error') {
      if (!ACK_EVENTS.includes(fault.event)) return { status: 400, body: { message: `event must be one of ${ACK_EVENTS.join(', ')}` } };
      faults.push({ kind: fault.kind, event: fault.event, code: fault.code ?? 'internal', message: fault.message ?? 'falha simulada', times: fault.times ?? 1 });
    } else if (fault.kind === 'skip-seq') {
      faults.push({ kind: 'skip-seq', seq: fault.seq ?? 2, times: 1 });
    } else if (fault.kind === 'unscoped-error') {
      // A failure of the connection itself: its "chat:error" names no conversation.
      const all = [...sockets.values()];
      for (const socket of all) send(socket, 'chat:error', { code: fault.code ?? 'internal', message: fault.message ?? 'falha simulada' });
      return { status: 200, body: { affected: all.length } };
    } else {
      return { status: 400, body: { message: 'unknown fault kind' } };
    }
    return { status: 204 };
  }

  /** Answers a control request under /__stand-in/chat, or null when the path is not one. */
  function control(method, path, body) {
    const route = `${method} ${path}`;
    if (route === 'POST /script' || route === 'PUT /default-script') {
      const problem = checkSteps(body?.steps);
      if (problem) return { status: 400, body: { message: problem } };
      if (route === 'PUT /default-script') defaultScript = body.steps;
      else scripts.push({ steps: body.steps, times: Number.isInteger(body.times) && body.times > 0 ? body.times : 1 });
      return { status: 204 };
    }
    if (route === 'DELETE /script') {
      scripts = [];
      return { status: 204 };
    }
    if (route === 'POST /settings') {
      settings = { ...settings, ...body };
      return { status: 204 };
    }
    if (route === 'POST /faults') return addFault(body ?? {});
    if (route === 'POST /release') {
      if (typeof body?.name !== 'string' || body.name === '') return { status: 400, body: { message: 'name must be a non-empty string' } };
      release(body.name);
      return { status: 204 };
    }
    if (route === 'POST /indexing') {
      indexing = { ...indexing, ...body };
      return { status: 204 };
    }
    if (route === 'GET /events') return { status: 200, body: log };
    if (route === 'DELETE /events') {
      log.length = 0;
      return { status: 204 };
    }
    if (route === 'GET /sockets') {
      const list = [...sockets.values()].map((socket) => ({
        id: socket.id,
        identity: socket.data.identity,
        auth: socket.data.auth,
        cases: [...socket.data.cases],
        conversations: [...socket.data.conversations],
      }));
      return { status: 200, body: { count: list.length, sockets: list } };
    }
    return null;
  }

  // Connections and their opened cases stay; everything the tests set, and every turn, goes.
  function reset() {
    for (const turn of turns.values()) abandon(turn);
    turns.clear();
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
    scripts = [];
    defaultScript = null;
    settings = { ...DEFAULT_SETTINGS };
    indexing = { ...DEFAULT_INDEXING };
    faults = [];
    holds.clear();
    released.clear();
    log.length = 0;
  }

  return {
    control,
    reset,
    documentConfirmed,
    notify,
    close: async () => {
      reset();
      await io.close();
    },
  };
}
