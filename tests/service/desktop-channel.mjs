// The service's end of the computer-use command channel: a WebSocket endpoint at
// "/desktop/channel" (plain or TLS) that a test scripts as the service would. node: built-ins
// only; the handshake and the framing are done here (websocket-frames.mjs).
import { once } from 'node:events';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { randomUUID } from 'node:crypto';

import { FrameDecoder, Opcode, ProtocolError, acceptKey, closePayload, encodeFrame, isValidClientKey } from './websocket-frames.mjs';

export const CHANNEL_PATH = '/desktop/channel';

// A FIFO whose readers wait, with a time limit, for the next item.
class Inbox {
  #items = [];
  #waiters = [];

  put(item) {
    const waiter = this.#waiters.shift();
    if (waiter) waiter.resolve(item);
    else this.#items.push(item);
  }

  take(timeoutMs, what) {
    if (this.#items.length) return Promise.resolve(this.#items.shift());
    return new Promise((resolve, reject) => {
      const waiter = { resolve: (item) => (clearTimeout(timer), resolve(item)) };
      const timer = setTimeout(() => {
        this.#waiters.splice(this.#waiters.indexOf(waiter), 1);
        reject(new Error(`no ${what} within ${timeoutMs} ms`));
      }, timeoutMs);
      this.#waiters.push(waiter);
    });
  }

  drain() {
    return this.#items.splice(0);
  }
}

/**
 * One accepted connection, seen from the service.
 * `upgrade` is the request that opened it; `ended` settles when the TCP connection is gone,
 * with the close frames the client sent (the program sends none of its own) and how it ended.
 */
export class ChannelPeer {
  #socket;
  #decoder = new FrameDecoder();
  #texts = new Inbox();
  #fragments = null;
  #nextId = 1;

  constructor(socket, upgrade, head) {
    this.#socket = socket;
    this.upgrade = upgrade;
    this.binaries = [];
    this.pongs = [];
    this.closeFrames = [];
    this.protocolErrors = [];
    this.closing = false;
    this.ended = new Promise((resolve) => {
      let how = 'end';
      socket.on('error', (error) => (how = `error: ${error.code ?? error.message}`));
      socket.on('close', () => resolve({ how, closeFrames: this.closeFrames }));
    });
    // The upgraded socket is half-open capable: finish our side when the client finishes its.
    socket.on('end', () => socket.end());
    socket.on('data', (chunk) => this.#receive(chunk));
    if (head?.length) this.#receive(head);
  }

  get open() {
    return !this.#socket.destroyed;
  }

  #receive(chunk) {
    let frames;
    try {
      frames = this.#decoder.push(chunk);
    } catch (error) {
      this.protocolErrors.push(error.message);
      this.#write(encodeFrame(Opcode.close, closePayload(error instanceof ProtocolError ? error.closeCode : 1002)));
      this.#socket.destroy();
      return;
    }
    for (const frame of frames) this.#frame(frame);
  }

  #frame({ fin, opcode, payload }) {
    switch (opcode) {
      case Opcode.ping:
        return this.#write(encodeFrame(Opcode.pong, payload));
      case Opcode.pong:
        return void this.pongs.push(payload);
      case Opcode.close: {
        const code = payload.length >= 2 ? payload.readUInt16BE(0) : null;
        this.closeFrames.push({ code, reason: payload.subarray(2).toString('utf8') });
        // Answer a close the client started; after our own close the client's reply ends it.
        if (!this.closing) this.#write(encodeFrame(Opcode.close, payload.subarray(0, 2)));
        return void this.#socket.end();
      }
      case Opcode.text:
      case Opcode.binary:
        if (this.#fragments) return this.#fail('new message inside a fragmented one');
        this.#fragments = { opcode, parts: [payload] };
        break;
      case Opcode.continuation:
        if (!this.#fragments) return this.#fail('continuation without a message');
        this.#fragments.parts.push(payload);
        break;
      default:
        return this.#fail(`unknown opcode ${opcode}`);
    }
    if (!fin) return;
    const message = Buffer.concat(this.#fragments.parts);
    const kind = this.#fragments.opcode;
    this.#fragments = null;
    if (kind === Opcode.binary) this.binaries.push(message);
    else this.#texts.put(message.toString('utf8'));
  }

  #fail(message) {
    this.protocolErrors.push(message);
    this.#write(encodeFrame(Opcode.close, closePayload(1002)));
    this.#socket.destroy();
  }

  #write(bytes) {
    if (!this.#socket.destroyed && this.#socket.writable) this.#socket.write(bytes);
  }

  // --- scripting -------------------------------------------------------------------------

  sendText(text, { fragments = 1 } = {}) {
    const bytes = Buffer.from(text, 'utf8');
    const size = Math.ceil(bytes.length / fragments) || 1;
    for (let start = 0, first = true; first || start < bytes.length; start += size, first = false) {
      const last = start + size >= bytes.length;
      this.#write(encodeFrame(first ? Opcode.text : Opcode.continuation, bytes.subarray(start, start + size), { fin: last }));
    }
  }

  sendBinary(bytes) {
    this.#write(encodeFrame(Opcode.binary, bytes));
  }

  ping(data = '') {
    this.#write(encodeFrame(Opcode.ping, data));
  }

  // A tool request as the service sends it; `tool` or `args` undefined leave the member out.
  send({ id = `r${this.#nextId++}`, tool, args } = {}) {
    const message = { id };
    if (tool !== undefined) message.tool = tool;
    if (args !== undefined) message.args = args;
    this.sendText(JSON.stringify(message));
    return id;
  }

  // The next text message the program sent, as received.
  nextText({ timeoutMs = 15_000 } = {}) {
    return this.#texts.take(timeoutMs, 'answer from the program');
  }

  // Sends one request and reads the next answer: { id, text, answer }.
  async request(tool, args, { id, timeoutMs } = {}) {
    const sent = this.send({ id, tool, args });
    const text = await this.nextText({ timeoutMs });
    return { id: sent, text, answer: JSON.parse(text) };
  }

  // The text messages that arrive within `ms` (none expected, usually).
  async quiet(ms) {
    await new Promise((resolve) => setTimeout(resolve, ms));
    return this.#texts.drain();
  }

  // A close message with `code` (none: a close without a code); the client's reply or its
  // dropping the connection ends it.
  close(code, reason = '') {
    this.closing = true;
    this.#write(encodeFrame(Opcode.close, closePayload(code, reason)));
  }

  // Ends the stream without a close message (FIN).
  end() {
    this.#socket.end();
  }

  // Drops the TCP connection at once (RST when the kernel can).
  drop() {
    if (typeof this.#socket.resetAndDestroy === 'function' && !this.#socket.encrypted) this.#socket.resetAndDestroy();
    else this.#socket.destroy();
  }

  // Stops reading: the client's writes back up once the socket buffers are full.
  stall() {
    this.#socket.pause();
  }

  resume() {
    this.#socket.resume();
  }
}

// node hands header bytes over as Latin-1; the channel sends UTF-8.
function headerPairs(rawHeaders) {
  const pairs = [];
  const utf8 = (text) => Buffer.from(text, 'latin1').toString('utf8');
  for (let i = 0; i + 1 < rawHeaders.length; i += 2) pairs.push([utf8(rawHeaders[i]), utf8(rawHeaders[i + 1])]);
  return pairs;
}

function reject(socket, status, text) {
  const body = `${text}\n`;
  socket.end(`HTTP/1.1 ${status} ${text}\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
}

/**
 * Starts the endpoint on 127.0.0.1. `tls`: { key, cert } in PEM for wss, else plain ws.
 * Every upgrade request is kept in `upgrades` (headers as [name, value] pairs, in the order
 * and spelling received), accepted or not.
 */
export async function startDesktopChannel({ tls = null, host = '127.0.0.1', port = 0, path = CHANNEL_PATH } = {}) {
  const upgrades = [];
  const peers = new Inbox();
  const live = new Set();
  const refusals = [];

  const onRequest = (request, response) => {
    response.writeHead(426, { 'Content-Type': 'text/plain', Upgrade: 'websocket' });
    response.end('upgrade required\n');
  };
  const server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }, onRequest) : createHttpServer(onRequest);

  server.on('upgrade', (request, socket, head) => {
    const headers = headerPairs(request.rawHeaders);
    const record = { id: randomUUID(), method: request.method, target: request.url, httpVersion: request.httpVersion, headers };
    upgrades.push(record);
    socket.on('error', () => {});
    const refusal = refusals.shift();
    if (refusal) return reject(socket, refusal, refusal === 401 ? 'Unauthorized' : 'Refused');
    const target = new URL(request.url ?? '/', 'http://channel');
    if (target.pathname !== path) return reject(socket, 404, 'Not Found');
    const key = request.headers['sec-websocket-key'];
    const wantsWebSocket = (request.headers.upgrade ?? '').toLowerCase() === 'websocket' &&
      (request.headers.connection ?? '').toLowerCase().split(/\s*,\s*/).includes('upgrade');
    if (request.method !== 'GET' || !wantsWebSocket || request.headers['sec-websocket-version'] !== '13' || !isValidClientKey(key)) {
      return reject(socket, 400, 'Bad Request');
    }
    socket.setNoDelay(true);
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${acceptKey(key)}\r\n\r\n`);
    const peer = new ChannelPeer(socket, record, head);
    live.add(socket);
    socket.on('close', () => live.delete(socket));
    peers.put(peer);
  });

  server.listen(port, host);
  await once(server, 'listening');
  const chosen = server.address().port;
  return {
    port: chosen,
    url: `${tls ? 'wss' : 'ws'}://${host}:${chosen}${path}`,
    upgrades,
    // The next connection whose upgrade was accepted.
    nextPeer: ({ timeoutMs = 15_000 } = {}) => peers.take(timeoutMs, 'channel connection'),
    // The next upgrade request is answered with this HTTP status instead of 101.
    refuseNext: (status) => void refusals.push(status),
    close: () => {
      for (const socket of live) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
