// Streaming an answer in the real workspace: a conversation that already holds 200 messages is
// opened against the stand-in service, a follow-up is sent, and the scripted answer (2,000 token
// deltas at 100 tokens/s) streams into the page while the page itself measures.
//
// In the page (injected once the conversation is drawn, before the follow-up is sent):
// - frames: a requestAnimationFrame loop logs each frame's start and, from a MessageChannel
//   message posted in the callback, the first task after that frame's rendering update;
// - arrivals: WebSocket.prototype.send is wrapped, so each chat socket's first send (the
//   follow-up, or a reconnection's connect packet) hands us the socket; its onmessage handler is
//   then replaced by one that logs the token's seq and calls the page's handler. A replaced
//   handler keeps its place among the listeners: the time is taken before the page's code runs;
// - commits: a MutationObserver on the message column logs the streamed answer's rendered text
//   length after every change React commits.
// Everything lands in one log in the order it happened, so "the frame that paints the commit
// that holds token i" is exact even where the 1 ms clock cannot tell the events apart: the frame
// whose animation callbacks made the commit, else the first frame after it.
// Outside the page: the WebKit web process's main-thread CPU time (/proc) across the stream.
// The instrumentation costs the main thread too (its animation-frame loop renders every frame,
// its observer reads the answer's text after every commit), so the CPU target is taken from
// as many more streams run without it: nothing is injected, and the end is read by polling.
// Each renderer gets its own start of the app: with shared memory (the program's own choice
// where there is no GPU) WebKit paints on the web process's main thread, with DMA-BUF on workers.
//
//   node bench/workspace_streaming.mjs --app build/norvalesk_dev_identity [--runs 2]
//        [--renderer dmabuf|shm|both] [--tokens 2000] [--interval 10] [--messages 200] [--profile]
//
// --profile adds one stream on the first renderer with heavier instrumentation (React renders
// per component and commit, time in the column's scrolling), holds its turn open after the last token
// and times the pieces of one token's path at full length; its figures are not the targets'.
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { spawnStandIn } from '../tests/service/harness.mjs';
import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { findDescendantRunning, median, percentile } from './lib/measure.mjs';
import { cpuDelta, cpuSnapshot, descendants } from './lib/processes.mjs';
import { chosenRenderers, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    runs: { type: 'string', default: '2' },
    tokens: { type: 'string', default: '2000' },
    interval: { type: 'string', default: '10' },
    messages: { type: 'string', default: '200' },
    renderer: { type: 'string', default: 'both' },
    profile: { type: 'boolean', default: false },
  },
});
if (!options.app) {
  console.error(
    'usage: node bench/workspace_streaming.mjs --app PATH [--runs N] [--renderer dmabuf|shm|both] [--tokens N] [--interval MS] [--messages N] [--profile]',
  );
  process.exit(2);
}
const runs = Number(options.runs);
const tokenCount = Number(options.tokens);
const intervalMs = Number(options.interval);
const messageCount = Number(options.messages);

const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
const CASE_ID = '00000000-0000-4000-8000-000000000003';
const CONVERSATION_ID = 'conv-bench-stream';
const CONVERSATION_TITLE = 'Revisão contratual e prazos do caso piloto';
const FOLLOW_UP = 'Pode resumir os próximos passos do caso em um único parágrafo?';

// ---------------------------------------------------------------- content

const QUESTIONS = [
  'Qual é o prazo para contestar a ação de cobrança proposta contra o cliente?',
  'A cláusula de multa do contrato de locação comercial pode ser reduzida pelo juiz?',
  'Quais documentos preciso reunir para o pedido de tutela de urgência?',
  'O prazo da intimação publicada ontem conta em dias úteis ou corridos?',
  'Há jurisprudência recente do STJ sobre honorários em execução fiscal?',
  'Como devo responder à notificação extrajudicial enviada pelo fornecedor?',
];
const ANSWERS = [
  [
    'O prazo para a **contestação** é de 15 dias úteis, contados da juntada do aviso de recebimento (CPC, art. 335).',
    '',
    'Antes de protocolar, confirme a data da juntada no sistema do tribunal.',
  ],
  [
    'Sim. O juiz pode reduzir a multa de forma equitativa quando ela for **manifestamente excessiva** (CC, art. 413).',
    '',
    'Pontos a considerar:',
    '',
    '- o tempo de contrato já cumprido;',
    '- a boa-fé das partes na execução;',
    '- o prejuízo efetivo do locador.',
  ],
  [
    'Para a tutela de urgência é preciso demonstrar a probabilidade do direito e o perigo de dano (CPC, art. 300).',
    '',
    '1. procuração e documentos pessoais do cliente;',
    '2. contrato e comprovantes de pagamento;',
    '3. provas do risco de dano irreparável.',
    '',
    'Sugiro anexar também as conversas com a outra parte.',
  ],
  [
    'Os prazos processuais contam em **dias úteis** (CPC, art. 219). A intimação publicada ontem começa a correr no primeiro dia útil seguinte ao da publicação.',
    '',
    'Verifique se houve suspensão de expediente no tribunal nesse período.',
  ],
  [
    'O STJ tem precedentes que aplicam o art. 85 do CPC aos honorários na execução fiscal, com percentuais escalonados sobre o valor da causa.',
    '',
    '- Tema 1076: os percentuais do § 3º são obrigatórios;',
    '- a apreciação equitativa fica restrita a valores irrisórios.',
  ],
  [
    'Responda por escrito e dentro do prazo indicado, registrando a data de recebimento. Evite reconhecer a dívida sem analisar os documentos.',
    '',
    'Se houver divergência nos valores, peça a **memória de cálculo** ao fornecedor.',
  ],
];

function seededConversation() {
  const start = Date.parse('2026-11-20T09:00:00.000Z');
  const messages = [];
  for (let i = 0; i < messageCount; i++) {
    const turn = i >> 1;
    const user = i % 2 === 0;
    const body = user ? QUESTIONS[turn % QUESTIONS.length] : ANSWERS[turn % ANSWERS.length].join('\n');
    messages.push({
      id: `m-bench-${i}`,
      role: user ? 'USER' : 'AI',
      createdAt: new Date(start + i * 60_000).toISOString(),
      content: body,
      citations: [],
      requiresHumanReview: false,
      attachments: [],
    });
  }
  const updatedAt = new Date().toISOString();
  return { id: CONVERSATION_ID, title: CONVERSATION_TITLE, caseId: CASE_ID, createdAt: messages[0]?.createdAt ?? updatedAt, updatedAt, messages };
}

const PROFILE = {
  fullName: 'Ana Souza',
  professionalName: null,
  contactEmail: null,
  avatarUrl: null,
  oabNumber: null,
  oabState: null,
  completedAt: '2026-12-01T12:00:00.000Z',
  dismissedAt: null,
};

// Words joined by single spaces in one paragraph, a whole **bold** word every 50 tokens: the
// rendered text is then the joined deltas without the asterisks, and every prefix of the stream
// renders to a prefix of it, so a rendered length names how many tokens are on screen.
const WORDS = (
  'Considerando os documentos juntados aos autos e a intimação publicada no diário oficial, ' +
  'recomendo que o escritório prepare a contestação dentro do prazo legal, verifique a tempestividade ' +
  'do recurso, confirme a data da juntada do aviso de recebimento, reúna os comprovantes de pagamento ' +
  'do contrato de locação, avalie a possibilidade de acordo com a parte contrária e registre na agenda ' +
  'as audiências designadas pelo juízo, observando a jurisprudência do tribunal sobre a redução ' +
  'equitativa da multa contratual e os honorários advocatícios fixados na sentença.'
).split(' ');

function answerTokens(count) {
  const tokens = [];
  for (let i = 0; i < count; i++) {
    const word = WORDS[i % WORDS.length];
    const bold = i % 50 === 25 && /^[\p{L}]+$/u.test(word);
    tokens.push((bold ? `**${word}**` : word) + (i === count - 1 ? '' : ' '));
  }
  return tokens;
}

// What Markdown makes of the joined deltas: the page's own parser (mdast from micromark with
// GFM, as react-markdown uses), when the pages' packages are installed.
async function renderedText(markdown) {
  try {
    const base = new URL('../web/node_modules/', import.meta.url);
    const { fromMarkdown } = await import(new URL('mdast-util-from-markdown/index.js', base));
    const { toString } = await import(new URL('mdast-util-to-string/index.js', base));
    const { gfm } = await import(new URL('micromark-extension-gfm/index.js', base));
    const { gfmFromMarkdown } = await import(new URL('mdast-util-gfm/index.js', base));
    return { text: toString(fromMarkdown(markdown, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] })), how: 'mdast' };
  } catch {
    return { text: markdown.replace(/\*\*/g, '').trim(), how: 'asterisks stripped' };
  }
}

// ---------------------------------------------------------------- processes

function kill(pid, signal) {
  try {
    process.kill(pid, signal);
    return true;
  } catch {
    return false;
  }
}

async function stopPid(pid, timeoutMs = 3000) {
  if (!kill(pid, 'SIGTERM')) return;
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!kill(pid, 0)) return;
    await sleep(50);
  }
  kill(pid, 'SIGKILL');
}

const bounded = (promise, ms) => Promise.race([promise.catch(() => {}), sleep(ms)]);

// ---------------------------------------------------------------- page scripts

// The column holds the messages, in runs, and the end marker.
const findColumn = `
  const marker = document.querySelector('[data-end-marker]');
  const column = marker && marker.parentElement;
  const messagesOf = () => column.querySelectorAll(':scope > [data-message-run] > *');
  const answersOf = () => column.querySelectorAll(':scope > [data-message-run] > article');`;

const messagesDrawn = `${findColumn}
  return !!column && messagesOf().length === arguments[0];`;

// The measuring instrumentation; answers the clock's resolution.
const install = `${findColumn}
  if (!column) throw new Error('no message column');
  const now = () => performance.now();
  const log = [];
  const bench = (window.__streamBench = { log, ended: null, seqs: new Set(), sockets: 0, frames: true, timeOrigin: performance.timeOrigin });
  // Codes: 0 token arrival (seq), 1 commit (rendered length), 2 frame start (rAF timestamp),
  // 3 first task after that frame's rendering update, 4 done arrival, 5 resume missed.
  const bodyOf = () => {
    const articles = answersOf();
    const last = articles[articles.length - 1];
    return last ? last.querySelector('.markdown-answer, .break-words.leading-relaxed') : null;
  };
  bench.bodyOf = bodyOf;
  const baseline = messagesOf().length;
  new MutationObserver(() => {
    if (messagesOf().length <= baseline) return;
    const body = bodyOf();
    log.push(1, body ? body.textContent.length : -1, now());
  }).observe(column, { childList: true, subtree: true, characterData: true });
  const channel = new MessageChannel();
  channel.port1.onmessage = () => log.push(3, 0, now());
  const frame = (stamp) => {
    log.push(2, stamp, now());
    channel.port2.postMessage(0);
    if (bench.frames) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const wrap = (socket) => {
    const handler = socket.onmessage;
    socket.onmessage = function (event) {
      const at = now();
      const data = event.data;
      if (typeof data === 'string') {
        if (data.startsWith('42["chat:token"')) {
          const seq = /"seq":(\\d+)/.exec(data);
          log.push(0, seq ? Number(seq[1]) : -1, at);
          if (seq) bench.seqs.add(seq[1]);
        } else if (data.startsWith('42["chat:done"')) {
          log.push(4, 0, at);
          bench.ended = bench.ended || 'done';
        } else if (data.startsWith('42["chat:resume_missed"')) {
          // A reconnection came too late to pick the turn up again: the answer never finishes.
          log.push(5, 0, at);
          bench.ended = bench.ended || 'resume missed';
        }
      }
      return handler.call(this, event);
    };
  };
  // Every chat socket, a reconnection's too, sends before it receives a notice (its connect packet).
  const wrapped = new WeakSet();
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (...args) {
    if (!wrapped.has(this) && String(this.url).includes('/socket.io/')) {
      wrapped.add(this);
      bench.sockets += 1;
      wrap(this);
    }
    return send.apply(this, args);
  };
  // The clock's step: the smallest change between successive readings.
  let step = Infinity;
  let previous = now();
  for (let changes = 0; changes < 20; ) {
    const t = now();
    if (t !== previous) {
      step = Math.min(step, t - previous);
      previous = t;
      changes += 1;
    }
  }
  return { step, baseline };`;

const collect = `
  const bench = window.__streamBench;
  bench.frames = false;
  const body = bench.bodyOf();
  return { log: bench.log, text: body ? body.textContent : null, sockets: bench.sockets, timeOrigin: bench.timeOrigin };`;

// Profiling only: React renders per component and commit, read from the fiber tree (a function
// component rendered when its hook list is new, or, without hooks, its props), and the time in
// scrolling that keeps the end in view (scrollIntoView calls, or scrollHeight reads and scrollTop
// writes), split into the style and layout they force and the scroll.
const installProfile = `${findColumn}
  const container = document.getElementById('root');
  const key = Object.keys(container).find((name) => name.startsWith('__reactContainer$'));
  if (!key) throw new Error('no React root on #root');
  const fiberRoot = container[key].stateNode;
  const profile = (window.__streamProfile = { commits: 0, renders: {}, seen: new WeakMap(), scrolls: 0, forcedMs: 0, scrollMs: 0, walkMs: 0 });
  const where = (fiber) => {
    let host = fiber.child;
    while (host && typeof host.type !== 'string') host = host.child;
    if (!host) return '-';
    const names = typeof host.memoizedProps?.className === 'string' ? host.memoizedProps.className.split(' ').filter((n) => !n.includes(':')).slice(0, 4) : [];
    return [host.type, ...names].join('.');
  };
  const nameOf = (fiber) => {
    const type = fiber.type;
    const inner = type && (type.render || type.type || type);
    return { name: (inner && (inner.displayName || inner.name)) || 'anonymous', source: typeof inner === 'function' ? String(inner).slice(0, 200) : '' };
  };
  const walk = () => {
    const started = performance.now();
    const stack = [fiberRoot.current];
    while (stack.length) {
      const fiber = stack.pop();
      if (fiber.child) stack.push(fiber.child);
      if (fiber.sibling) stack.push(fiber.sibling);
      // Function components (0), forwardRef (11), memo (14, 15).
      if (![0, 11, 14, 15].includes(fiber.tag)) continue;
      const previous = profile.seen.get(fiber) || (fiber.alternate && profile.seen.get(fiber.alternate));
      const state = fiber.memoizedState;
      const props = fiber.memoizedProps;
      let rendered;
      if (!previous) rendered = false;
      else if (state !== null || previous.state !== null) rendered = state !== previous.state;
      else rendered = fiber.tag !== 14 && fiber.tag !== 15 && props !== previous.props;
      profile.seen.set(fiber, { state, props });
      if (!rendered) continue;
      const { name, source } = nameOf(fiber);
      const label = name + ' <' + where(fiber) + '>';
      const entry = (profile.renders[label] = profile.renders[label] || { count: 0, source });
      entry.count += 1;
    }
    profile.walkMs += performance.now() - started;
  };
  walk();
  profile.reset = () => Object.assign(profile, { commits: 0, renders: {}, scrolls: 0, forcedMs: 0, scrollMs: 0, walkMs: 0 });
  new MutationObserver(() => { profile.commits += 1; walk(); }).observe(column, { childList: true, subtree: true, characterData: true });
  const scroll = Element.prototype.scrollIntoView;
  Element.prototype.scrollIntoView = function (...args) {
    const started = performance.now();
    void this.getBoundingClientRect();
    const forced = performance.now();
    const result = scroll.apply(this, args);
    profile.scrolls += 1;
    profile.forcedMs += forced - started;
    profile.scrollMs += performance.now() - forced;
    return result;
  };
  const height = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollHeight');
  const top = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop');
  Object.defineProperty(Element.prototype, 'scrollHeight', { ...height, get() {
    const started = performance.now();
    const value = height.get.call(this);
    profile.forcedMs += performance.now() - started;
    return value;
  } });
  Object.defineProperty(Element.prototype, 'scrollTop', { ...top, set(value) {
    const started = performance.now();
    top.set.call(this, value);
    profile.scrolls += 1;
    profile.scrollMs += performance.now() - started;
  } });
  return true;`;

// Profiling only: one pass of the page's Markdown component function (react-markdown's, found
// in the fiber tree by its props, on any answer) over growing prefixes of the answer: what a
// whole parse of the streamed text costs.
const probeMarkdown = `
  const [text] = arguments;
  const container = document.getElementById('root');
  const key = Object.keys(container).find((name) => name.startsWith('__reactContainer$'));
  const stack = [container[key].stateNode.current];
  let markdown = null;
  let fibers = 0;
  while (stack.length) {
    const fiber = stack.pop();
    fibers += 1;
    if (fiber.child) stack.push(fiber.child);
    if (fiber.sibling) stack.push(fiber.sibling);
    const props = fiber.memoizedProps;
    if (!markdown && typeof fiber.type === 'function' && props && props.remarkPlugins && typeof props.children === 'string') markdown = fiber;
  }
  const result = { fibers, elements: document.getElementsByTagName('*').length, points: [] };
  if (!markdown) return result;
  // Each call timed alone; the mean of the middle half of 24 (the 1 ms step and preemptions average out).
  const time = (fn) => {
    const samples = [];
    for (let i = 0; i < 24; i++) { const started = performance.now(); fn(); samples.push(performance.now() - started); }
    samples.sort((a, b) => a - b);
    const kept = samples.slice(6, 18);
    return kept.reduce((sum, v) => sum + v, 0) / kept.length;
  };
  for (const share of [0.125, 0.25, 0.5, 1]) {
    const props = { ...markdown.memoizedProps, children: text.slice(0, Math.round(text.length * share)) };
    markdown.type(props);
    result.points.push({ length: props.children.length, ms: time(() => markdown.type(props)) });
  }
  return result;`;

// Profiling only, with the answer still streaming (its turn held open) and at its full length:
// each piece of the page's per-token path timed on its own, from the call to the end of the
// microtasks it queues (React flushes a store change, effects included, in one). Means of the
// middle half of 40 rounds, so neither the clock's 1 ms step nor a stray preemption decides.
const probeTokenPath = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const container = document.getElementById('root');
    const key = Object.keys(container).find((name) => name.startsWith('__reactContainer$'));
    const stack = [container[key].stateNode.current];
    let stores = null;
    let markdown = null;
    while (stack.length) {
      const fiber = stack.pop();
      if (fiber.child) stack.push(fiber.child);
      if (fiber.sibling) stack.push(fiber.sibling);
      const props = fiber.memoizedProps;
      if (!stores && props && props.value && props.value.workspace && typeof props.value.workspace.getState === 'function') stores = props.value;
      if (typeof fiber.type === 'function' && props && props.remarkPlugins && typeof props.children === 'string') {
        if (!markdown || props.children.length > markdown.memoizedProps.children.length) markdown = fiber;
      }
    }
    if (!stores) return done({ error: 'no page stores in the fiber tree' });
    const workspace = stores.workspace;
    const threadId = workspace.getState().activeThreadId;
    const thread = () => workspace.getState().threads.find((item) => item.id === threadId);
    const body = window.__streamBench.bodyOf();
    const task = () => new Promise((resolve) => { const channel = new MessageChannel(); channel.port1.onmessage = resolve; channel.port2.postMessage(0); });
    const trimmedMean = (values) => { const sorted = [...values].sort((a, b) => a - b); const kept = sorted.slice(sorted.length >> 2, sorted.length - (sorted.length >> 2)); return kept.reduce((sum, v) => sum + v, 0) / kept.length; };
    let unflushed = 0;
    const time = async (fn, { rounds = 40, changes = false } = {}) => {
      result.step = String(fn).slice(0, 60);
      const samples = [];
      for (let i = 0; i < rounds; i++) {
        await task();
        const before = body.textContent.length;
        const started = performance.now();
        fn();
        for (let j = 0; j < 4; j++) await null;
        samples.push(performance.now() - started);
        if (changes && body.textContent.length === before) unflushed += 1;
      }
      return trimmedMean(samples);
    };
    const token = () => workspace.getState().applyToken(threadId, 'palavra ', thread().lastSeq ?? 0);
    const answer = () => thread().messages.at(-1).text ?? '';
    // Kept on the page as it fills, so a probe cut short by the driver's deadline still reports.
    const result = (window.__tokenProbe = { length: answer().length, step: 'setup' });
    const empty = await time(() => {});
    result.emptyMs = empty;
    result.tokenMs = (await time(token, { changes: true })) - empty;
    const scroller = document.querySelector('[data-conversation-scroll]');
    const scroll = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function () {};
    if (scroller) Object.defineProperty(scroller, 'scrollTop', { configurable: true, get: () => 0, set: () => {} });
    result.tokenWithoutScrollMs = (await time(token, { changes: true })) - empty;
    Element.prototype.scrollIntoView = scroll;
    if (scroller) delete scroller.scrollTop;
    // A new threads array with the same threads: what re-renders is what follows the whole list.
    result.threadsOnlyMs = (await time(() => workspace.setState({ threads: workspace.getState().threads.slice() }))) - empty;
    if (markdown) {
      // The whole answer parsed once: what every frame cost when the paragraph was parsed whole.
      const props = { ...markdown.memoizedProps, children: answer() };
      result.markdownMs = (await time(() => markdown.type(props))) - empty;
    }
    const marker = document.querySelector('[data-end-marker]');
    // What keeping the end in view forces after one word of text, and the text change's own layout.
    const node = body.querySelector('p').lastChild;
    result.textScrollMs = (await time(() => { node.data += 'x'; if (scroller) scroller.scrollTop = scroller.scrollHeight; })) - empty;
    result.textLayoutMs = (await time(() => { node.data += 'x'; void marker.getBoundingClientRect(); })) - empty;
    // The same in a short paragraph of an older answer: how much of it is the streamed paragraph's length.
    const short = [...document.querySelectorAll('article .break-words p')].find((p) => p.textContent.length > 40 && p.textContent.length < 400);
    if (short) {
      const shortNode = document.createTreeWalker(short, NodeFilter.SHOW_TEXT).nextNode();
      result.shortLayoutMs = (await time(() => { shortNode.data += 'x'; void marker.getBoundingClientRect(); })) - empty;
      result.shortLength = short.textContent.length;
    }
    result.unflushed = unflushed;
    // End the held turn, so the conversation takes a new question.
    workspace.getState().cancelTurn(threadId);
    done(result);
  })().catch((error) => done({ error: String(error) }));`;

// ---------------------------------------------------------------- one stream

async function openConversation(session) {
  await session.execute('location.replace("index.html")');
  await session.waitFor('return document.readyState === "complete" && location.pathname === "/index.html"', { timeoutMs: 20_000, what: 'index.html' });
  // Sidebar "Recentes", then the "Conversas com IA" list.
  const opener = await session.waitFor(
    `const buttons = [...document.querySelectorAll('button')];
     const recent = buttons.find((b) => b.textContent.trim() === arguments[0] && b.closest('aside'));
     if (recent) { recent.setAttribute('data-bench-open', ''); return 'recentes'; }
     return null;`,
    { timeoutMs: 20_000, intervalMs: 100, what: 'the seeded conversation in "Recentes"' },
    CONVERSATION_TITLE,
  ).catch(() => null);
  if (!opener) {
    await session.execute(
      `const item = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Conversas com IA');
       if (item) item.setAttribute('data-bench-open', '');`,
    );
    await session.clickElement(await session.findElement('[data-bench-open]'));
    await session.waitFor(
      `const row = [...document.querySelectorAll('ul[aria-label="Conversas"] button')].find((b) => b.textContent.includes(arguments[0]));
       if (!row) return false; document.querySelectorAll('[data-bench-open]').forEach((e) => e.removeAttribute('data-bench-open'));
       row.setAttribute('data-bench-open', ''); return true;`,
      { timeoutMs: 20_000, what: 'the seeded conversation in "Conversas com IA"' },
      CONVERSATION_TITLE,
    );
  }
  await session.clickElement(await session.findElement('[data-bench-open]'));
  await session.waitFor(messagesDrawn, {
    timeoutMs: 30_000,
    intervalMs: 100,
    what: `${messageCount} messages drawn`,
  }, messageCount);
}

async function sendFollowUp(session) {
  const field = await session.findElement('textarea[aria-label="Pergunta jurídica"]');
  // Typed for real, Enter included (U+E007), so the page gets the key events a keyboard makes.
  await session.driver.request('POST', `/session/${session.id}/element/${field}/value`, { text: `${FOLLOW_UP}\uE007` });
}

// Waits (at most `limitMs`) until the page's main thread spends under 5 % of a 500 ms window.
async function settle(appPid, limitMs = 20_000) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    const before = cpuSnapshot(appPid);
    await sleep(500);
    const delta = cpuDelta(before, cpuSnapshot(appPid));
    if (delta && delta.main < 25) return true;
  }
  return false;
}

async function streamOnce({ app, appPid, standIn, tokens, profile = false }) {
  const { session } = app;
  await standIn.patchState({ conversations: [seededConversation()], profile: PROFILE });
  await standIn.clearChatScripts();
  // The profiled turn stays open after its last token, for the probes of the token path.
  await standIn.chatScript([{ tokens, intervalMs }, profile ? { pauseMs: 600_000 } : { done: 'completed' }]);
  await openConversation(session);
  const settled = await settle(appPid);
  const { step } = await session.execute(install);
  if (profile) await session.execute(installProfile);
  await sleep(1000);
  // The instrumentation's own cost with nothing streaming (the rAF loop, mostly).
  const idleBefore = cpuSnapshot(appPid);
  const idleStarted = performance.now();
  await sleep(2000);
  const idle = cpuDelta(idleBefore, cpuSnapshot(appPid));
  const idleWall = performance.now() - idleStarted;
  if (profile) await session.execute('window.__streamProfile.reset()');

  await standIn.clearChatEvents();
  const before = cpuSnapshot(appPid);
  const sent = performance.now();
  await sendFollowUp(session);
  // Polling runs on the page's main thread too: not at all for most of the stream, then seldom.
  await sleep(Math.max(0, tokens.length * intervalMs - 2000));
  const limitMs = 60_000 + tokens.length * intervalMs * 10;
  const over = profile ? `return window.__streamBench.seqs.size >= ${tokens.length} && 'held'` : 'return window.__streamBench.ended';
  let ended = await session
    .waitFor(over, { timeoutMs: limitMs, intervalMs: 250, what: 'the end of the answer' })
    .catch(() => `not over after ${Math.round(limitMs / 1000)} s`);
  if (ended !== 'done' && ended !== 'held') {
    const seen = await session
      .execute('const b = window.__streamBench; const codes = [0, 0, 0, 0, 0, 0]; for (let i = 0; i < b.log.length; i += 3) codes[b.log[i]] += 1; return codes;')
      .catch(() => null);
    if (seen) ended += ` (${seen[0]} token deliveries seen)`;
  }
  // A few frames for the final render.
  await sleep(100);
  const cpu = cpuDelta(before, cpuSnapshot(appPid));
  if (!cpu) throw new Error('no WebKit web process under the app across the stream');
  const wall = performance.now() - sent;
  const page = await session.execute(collect);
  // When the service sent each token the first time, and why connections ended.
  const events = await standIn.chatEvents();
  const service = { sent: new Map(), disconnects: [] };
  for (const event of events) {
    if (event.direction === 'out' && event.event === 'chat:token' && !service.sent.has(event.payload.seq)) service.sent.set(event.payload.seq, Date.parse(event.at));
    if (event.direction === 'disconnect') service.disconnects.push(event.reason);
  }
  let profiled = null;
  if (profile) {
    profiled = await session.execute(
      'const p = window.__streamProfile; return { commits: p.commits, renders: p.renders, scrolls: p.scrolls, forcedMs: p.forcedMs, scrollMs: p.scrollMs, walkMs: p.walkMs };',
    );
    profiled.markdown = await session.execute(probeMarkdown, tokens.join(''));
    profiled.path = { error: ended };
    if (ended === 'held') {
      profiled.path = await session.executeAsync(probeTokenPath).catch(async (error) => {
        const partial = await session.execute('return window.__tokenProbe || {}').catch(() => ({}));
        return { ...partial, error: `cut short in ${JSON.stringify(partial.step)} (${error.message})` };
      });
    }
  }
  return { step, settled, ended, page, service, cpu, wall, idle: idle && { ...idle, wall: idleWall }, profiled };
}

// A stream with nothing of ours in the page: its main-thread CPU per token, and the final text.
async function streamBare({ appPid, session, standIn, tokens }) {
  await standIn.patchState({ conversations: [seededConversation()], profile: PROFILE });
  await standIn.clearChatScripts();
  await standIn.chatScript([{ tokens, intervalMs }, { done: 'completed' }]);
  await openConversation(session);
  const settled = await settle(appPid);
  const before = cpuSnapshot(appPid);
  await sendFollowUp(session);
  await sleep(Math.max(0, tokens.length * intervalMs - 1000));
  // A finished answer is drawn without the streaming cursor.
  const ended = await session
    .waitFor(`${findColumn}
      const articles = answersOf();
      const body = articles[articles.length - 1]?.querySelector('.markdown-answer, .break-words.leading-relaxed');
      return messagesOf().length > ${messageCount} && !!body && !document.querySelector('[data-cursor]');`, {
      timeoutMs: 60_000 + tokens.length * intervalMs * 10,
      intervalMs: 250,
      what: 'the end of the answer',
    })
    .then(() => 'done', () => 'not over');
  await sleep(100);
  const cpu = cpuDelta(before, cpuSnapshot(appPid));
  if (!cpu) throw new Error('no WebKit web process under the app across the stream');
  const text = await session.execute(`${findColumn}
    const articles = answersOf();
    const body = articles[articles.length - 1]?.querySelector('.markdown-answer, .break-words.leading-relaxed');
    return body ? body.textContent : null;`);
  return { cpu, ended, settled, text };
}

// ---------------------------------------------------------------- analysis

function analyse(page, tokens, service) {
  const { log } = page;
  // Rendered length of the first k tokens: the paragraph drops the last token's trailing blank.
  const lengths = [0];
  for (const token of tokens) lengths.push(lengths[lengths.length - 1] + token.replace(/\*\*/g, '').length);
  const renderedLength = (k) => (k > 0 && tokens[k - 1].endsWith(' ') ? lengths[k] - 1 : lengths[k]);
  const onScreen = (length) => {
    let lo = 0;
    let hi = tokens.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (renderedLength(mid) <= length) lo = mid;
      else hi = mid - 1;
    }
    return { count: lo, exact: renderedLength(lo) === length };
  };
  const arrivals = new Map();
  const commits = new Map(); // token index → time of the commit that first held it
  const painted = new Map(); // token index → the frame that paints that commit
  let committed = 0;
  let inexact = 0;
  let waiting = [];
  let callbacksOnly = false; // since the last frame started, only its callbacks have run
  const frames = [];
  let firstArrival = null;
  let doneAt = null;
  for (let i = 0; i < log.length; i += 3) {
    const [code, value, at] = [log[i], log[i + 1], log[i + 2]];
    if (code !== 1) callbacksOnly = code === 2;
    if (code === 0) {
      if (firstArrival === null) firstArrival = at;
      // A reconnection's resume sends tokens again: the first delivery counts.
      if (!arrivals.has(value)) arrivals.set(value, at);
    } else if (code === 4 || code === 5) {
      doneAt ??= at;
    } else if (code === 1 && value >= 0) {
      const { count, exact } = onScreen(value);
      if (!exact) inexact += 1;
      // A commit made inside a frame's animation callbacks (the page applies tokens there) is
      // painted by that frame's rendering update: nothing a task logs came between them.
      const current = frames[frames.length - 1];
      const inFrame = current !== undefined && callbacksOnly;
      for (let k = committed; k < count; k++) {
        commits.set(k, at);
        if (inFrame) painted.set(k, current);
        else waiting.push(k);
      }
      committed = Math.max(committed, count);
    } else if (code === 2) {
      const frame = { stamp: value, at, after: null };
      frames.push(frame);
      for (const k of waiting) painted.set(k, frame);
      waiting = [];
    } else if (code === 3) {
      const last = frames[frames.length - 1];
      if (last && last.after === null) last.after = at;
    }
  }
  const end = doneAt ?? Infinity;
  const streamFrames = frames.filter((frame) => firstArrival !== null && frame.stamp >= firstArrival && frame.stamp <= end);
  const gaps = (list) => list.slice(1).map((frame, i) => frame.stamp - list[i].stamp);
  const intervals = gaps(streamFrames);
  const idleIntervals = gaps(frames.filter((frame) => firstArrival === null || frame.stamp < firstArrival - 500));
  const toFrame = [];
  const toAfterFrame = [];
  const toCommit = [];
  for (let k = 0; k < tokens.length; k++) {
    const arrived = arrivals.get(k);
    if (arrived === undefined) continue;
    if (commits.has(k)) toCommit.push(commits.get(k) - arrived);
    const frame = painted.get(k);
    if (!frame) continue;
    toFrame.push(frame.at - arrived);
    if (frame.after !== null) toAfterFrame.push(frame.after - arrived);
  }
  // How far the page's handling trailed the service's send (same machine clock, both to 1 ms).
  const lag = [];
  if (service) for (const [seq, at] of arrivals) if (service.sent.has(seq)) lag.push(page.timeOrigin + at - service.sent.get(seq));
  return {
    lag,
    sockets: page.sockets,
    disconnects: service ? service.disconnects.length : 0,
    arrivals: arrivals.size,
    painted: painted.size,
    inexact,
    intervals,
    idleIntervals,
    toFrame,
    toAfterFrame,
    toCommit,
    streamMs: firstArrival !== null && doneAt !== null ? doneAt - firstArrival : NaN,
  };
}

const mean = (values) => (values.length ? values.reduce((sum, value) => sum + value, 0) / values.length : NaN);
const ms = (value, digits = 0) => (Number.isFinite(value) ? `${value.toFixed(digits)} ms` : 'n/a');

// ---------------------------------------------------------------- main

const tokens = answerTokens(tokenCount);
const expected = await renderedText(tokens.join(''));

let standIn;
let app;
let appPid;
async function closeApp() {
  const [closing, pid] = [app, appPid];
  app = undefined;
  appPid = undefined;
  if (closing) await bounded(closing.close(), 15_000);
  if (pid) await stopPid(pid);
}
let cleaning = null;
function cleanUp() {
  cleaning ??= (async () => {
    await closeApp();
    if (standIn) {
      const children = descendants(process.pid).filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('tests/service/main.mjs');
        } catch {
          return false;
        }
      });
      await bounded(standIn.stop(), 5000);
      for (const pid of children) kill(pid, 'SIGKILL');
    }
  })();
  return cleaning;
}
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => void cleanUp().then(() => process.exit(130)));

const chosen = chosenRenderers(options.renderer);
const sets = [];
let profiled = null;
let failure = null;
let lastOutput = '';
try {
  standIn = await spawnStandIn();
  for (const renderer of chosen) {
    app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: rendererEnv(renderer) });
    appPid = findDescendantRunning(app.driver.pid, options.app);
    if (!appPid) throw new Error(`no process of ${options.app} under the driver`);
    await app.session.waitFor('return document.readyState === "complete" && !!window.__NORVALESK__', { timeoutMs: 30_000, what: 'a loaded page' });
    await app.session.execute('localStorage.setItem(arguments[0], arguments[1])', OVERRIDE_KEY, standIn.url);
    // First without instrumentation: nothing of ours has been injected into the page yet.
    const bare = [];
    for (let run = 0; run < runs; run++) {
      const result = await streamBare({ appPid, session: app.session, standIn, tokens });
      bare.push(result);
      process.stderr.write(`${renderer} run ${run + 1}/${runs} without instrumentation: main thread ${(result.cpu.main / tokenCount).toFixed(2)} ms/token, ${result.ended}\n`);
    }
    const results = [];
    for (let run = 0; run < runs; run++) {
      const result = await streamOnce({ app, appPid, standIn, tokens });
      result.figures = analyse(result.page, tokens, result.service);
      results.push(result);
      const f = result.figures;
      process.stderr.write(
        `${renderer} run ${run + 1}/${runs}: frames p95 ${ms(percentile(f.intervals, 0.95))}, max ${ms(Math.max(...f.intervals))}; ` +
          `token to frame p95 ${ms(percentile(f.toFrame, 0.95))}; main thread ${(result.cpu.main / tokenCount).toFixed(2)} ms/token; ` +
          `stream ${ms(f.streamMs)}, ${result.ended}${result.settled ? '' : ' (page never went quiet before the run)'}\n`,
      );
    }
    sets.push({ renderer, results, bare });
    if (options.profile && !profiled) {
      const result = await streamOnce({ app, appPid, standIn, tokens, profile: true });
      profiled = { ...result.profiled, renderer, cpu: result.cpu, figures: analyse(result.page, tokens, result.service) };
    }
    lastOutput = app.driver.output;
    await closeApp();
  }
} catch (error) {
  failure = error;
  lastOutput = app?.driver?.output ?? lastOutput;
} finally {
  await cleanUp();
}

if (failure) {
  console.error(`workspace streaming: ${failure.stack ?? failure}`);
  if (lastOutput) console.error(`--- driver and app output (tail) ---\n${lastOutput.slice(-4000)}`);
  process.exit(1);
}

const FRAME_MS = 1000 / 60;
const verdict = (ok) => (ok ? 'met' : 'NOT met');
const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const cpus = readdirSync('/sys/devices/system/cpu').filter((name) => /^cpu\d+$/.test(name)).length;
console.log(
  `workspace streaming: ${tokenCount} token deltas ${intervalMs} ms apart into a conversation of ${messageCount} messages, ` +
    `${runs} run(s) per renderer (load average ${load} on ${cpus} CPUs at the end):`,
);
for (const { renderer, results, bare } of sets) {
  if (results.length === 0) continue;
  const pooled = (key) => results.flatMap((result) => result.figures[key]);
  const intervals = pooled('intervals');
  const toFrame = pooled('toFrame');
  const toCommit = pooled('toCommit');
  const step = Math.max(...results.map((result) => result.step));
  const p95Frame = percentile(intervals, 0.95);
  const over50 = intervals.filter((value) => value > 50).length;
  const p95Paint = percentile(toFrame, 0.95);
  const perToken = bare.map((result) => result.cpu.main / tokenCount);
  const wholePerToken = median(bare.map((result) => result.cpu.all / tokenCount));
  const perTokenMedian = median(perToken);
  const instrumentedPerToken = results.map((result) => result.cpu.main / tokenCount);
  const idlePerSecond = median(results.map((result) => (result.idle ? (result.idle.main / result.idle.wall) * 1000 : NaN)));
  const identical = [...results.map((result) => result.page.text), ...bare.map((result) => result.text)].map(
    (text) => text !== null && Buffer.from(text, 'utf8').equals(Buffer.from(expected.text, 'utf8')),
  );
  console.log(` ${RENDERERS[renderer].what}:`);
  console.log(
    `  page clock step ${Math.round(step * 1000) / 1000} ms (performance.now() is clamped: every page time is on that grid, each difference to ±1 step); ` +
      `idle frame interval p50 ${ms(median(pooled('idleIntervals')))}`,
  );
  console.log(
    `  frame interval while streaming: p50 ${ms(percentile(intervals, 0.5))}, p95 ${ms(p95Frame)}, max ${ms(Math.max(...intervals))} ` +
      `over ${intervals.length} frames, ${over50} over 50 ms (target p95 <= 20 ms, none over 50: ${verdict(p95Frame <= 20 && over50 === 0)})`,
  );
  console.log(
    `  token arrival to the frame that paints it: p50 ${ms(percentile(toFrame, 0.5))}, p95 ${ms(p95Paint)} ` +
      `(to the end of that frame's update p95 ${ms(percentile(pooled('toAfterFrame'), 0.95))}; target p95 <= one frame, ${FRAME_MS.toFixed(1)} ms: ${verdict(p95Paint <= FRAME_MS)})`,
  );
  console.log(`  arrival to DOM commit (socket, store, React, Markdown, forced layout): mean ${ms(mean(toCommit), 2)}, p95 ${ms(percentile(toCommit, 0.95))}`);
  console.log(
    `  web process main thread, streams without instrumentation: ${perTokenMedian.toFixed(2)} ms CPU per token (runs ${perToken.map((value) => value.toFixed(2)).join(', ')}; ` +
      `target <= 4: ${verdict(perTokenMedian <= 4)}); whole web process ${wholePerToken.toFixed(2)} ms per token; ` +
      `with the instrumentation ${median(instrumentedPerToken).toFixed(2)} ms (runs ${instrumentedPerToken.map((value) => value.toFixed(2)).join(', ')}), ` +
      `which costs ${idlePerSecond.toFixed(0)} ms/s with nothing streaming`,
  );
  const lag = pooled('lag');
  console.log(
    `  the page's handling trailed the service's send by p50 ${ms(percentile(lag, 0.5))}, max ${ms(Math.max(...lag))}; ` +
      `connections dropped during the stream ${results.map((result) => result.figures.disconnects).join('/')} ` +
      `(chat sockets the page used ${results.map((result) => result.figures.sockets).join('/')})`,
  );
  console.log(
    `  stream lasted ${results.map((result) => (result.figures.streamMs / 1000).toFixed(1)).join(', ')} s (${((tokenCount * intervalMs) / 1000).toFixed(0)} s as sent); ` +
      `tokens arrived ${results.map((result) => result.figures.arrivals).join('/')}, painted ${results.map((result) => result.figures.painted).join('/')}, ` +
      `commits off a token boundary ${results.map((result) => result.figures.inexact).join('/')}`,
  );
  if ([...results, ...bare].some((result) => result.ended !== 'done')) {
    console.log(`  answers that did not finish: ${[...results, ...bare].map((result) => result.ended).join('; ')}`);
  }
  console.log(
    `  final answer text byte-identical to the rendered deltas (${expected.how}, ${Buffer.byteLength(expected.text)} bytes): ` +
      `${identical.every(Boolean) ? 'yes' : 'no'}${identical.every(Boolean) ? '' : ` (${identical.map((ok) => (ok ? 'yes' : 'no')).join('/')})`}`,
  );
}
if (profiled) {
  const commits = Math.max(1, profiled.commits);
  console.log(
    ` profile, one more stream on the ${profiled.renderer} renderer with the fiber walk on (its figures are not the targets'): ` +
      `${profiled.commits} commits, main thread ${(profiled.cpu.main / tokenCount).toFixed(2)} ms per token, arrival to commit mean ${ms(mean(profiled.figures.toCommit), 2)}`,
  );
  console.log('  components rendered per commit (minified names; the element each draws first):');
  // lucide's icons are two components each (the icon and its base): one line for all.
  const grouped = {};
  let iconKinds = 0;
  for (const [label, { count }] of Object.entries(profiled.renders)) {
    const icon = label.includes('<svg.lucide');
    if (icon) iconKinds += 1;
    const key = icon ? 'lucide icon components' : label;
    grouped[key] = (grouped[key] ?? 0) + count;
  }
  const top = Object.entries(grouped).sort((a, b) => b[1] - a[1]).slice(0, 30);
  for (const [label, count] of top) {
    console.log(`    ${(count / commits).toFixed(2).padStart(6)}  ${label}${label === 'lucide icon components' ? ` (${iconKinds} kinds)` : ''}`);
  }
  console.log(
    `  keeping the end in view: ${(profiled.scrolls / commits).toFixed(2)} scrolls per commit; the style and layout its reads force ${ms(profiled.forcedMs / commits, 2)} per commit, ` +
      `each scroll itself ${ms(profiled.scrollMs / Math.max(1, profiled.scrolls), 2)}; fiber walk ${ms(profiled.walkMs / commits, 2)} per commit`,
  );
  const path = profiled.path;
  if (path.error) {
    const { error, step: _step, ...partial } = path;
    console.log(`  token path probes: ${error}; timed before that: ${JSON.stringify(partial)}`);
  }
  else {
    console.log(
      `  one token at ${path.length} characters, timed alone (to the end of its microtasks): ${ms(path.tokenMs, 1)} in all, ` +
        `${ms(path.tokenWithoutScrollMs, 1)} with the column's scrolling doing nothing; the whole answer parsed once ${ms(path.markdownMs, 1)}; ` +
        `a new threads array alone (what follows the whole list re-renders) ${ms(path.threadsOnlyMs, 1)}; ` +
        `a word of text then a scroll to the end ${ms(path.textScrollMs, 1)}, then a forced layout instead ${ms(path.textLayoutMs, 1)} ` +
        `(a word in a ${path.shortLength}-character paragraph then a forced layout ${ms(path.shortLayoutMs, 1)})` +
        (path.unflushed ? ` (${path.unflushed} tokens not on screen by the end of their microtasks)` : ''),
    );
  }
  const points = profiled.markdown.points.map((point) => `${point.length} chars ${ms(point.ms, 1)}`).join(', ');
  console.log(`  one pass of the Markdown component over the answer so far: ${points || 'component not found'}; ${profiled.markdown.fibers} fibers, ${profiled.markdown.elements} elements`);
}
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(0);
