// RFC 6455 pieces for the server side: the accept key, frame encoding and an incremental
// decoder for the client's (masked) frames. node: built-ins only.
import { createHash } from 'node:crypto';

const ACCEPT_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

export const Opcode = Object.freeze({ continuation: 0x0, text: 0x1, binary: 0x2, close: 0x8, ping: 0x9, pong: 0xa });

export function acceptKey(key) {
  return createHash('sha1').update(key + ACCEPT_GUID).digest('base64');
}

// A client key is the Base64 of exactly 16 bytes.
export function isValidClientKey(key) {
  if (typeof key !== 'string' || !/^[A-Za-z0-9+/]{22}==$/.test(key)) return false;
  return Buffer.from(key, 'base64').length === 16;
}

// One server frame: never masked. `fin` false starts or continues a fragmented message.
export function encodeFrame(opcode, payload = Buffer.alloc(0), { fin = true } = {}) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload, 'utf8');
  let header;
  if (body.length < 126) {
    header = Buffer.alloc(2);
    header[1] = body.length;
  } else if (body.length < 0x10000) {
    header = Buffer.alloc(4);
    header[1] = 126;
    header.writeUInt16BE(body.length, 2);
  } else {
    header = Buffer.alloc(10);
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(body.length), 2);
  }
  header[0] = (fin ? 0x80 : 0) | opcode;
  return Buffer.concat([header, body]);
}

// The payload of a close frame: nothing without a code, else the code and the UTF-8 reason.
export function closePayload(code, reason = '') {
  if (code === undefined || code === null) return Buffer.alloc(0);
  const text = Buffer.from(reason, 'utf8');
  const payload = Buffer.alloc(2 + text.length);
  payload.writeUInt16BE(code, 0);
  text.copy(payload, 2);
  return payload;
}

export class ProtocolError extends Error {
  constructor(message, closeCode = 1002) {
    super(message);
    this.closeCode = closeCode;
  }
}

// Feeds bytes, yields whole frames { fin, opcode, payload, masked }. Client frames must be
// masked (RFC 6455 5.1); control frames must be whole and at most 125 bytes.
export class FrameDecoder {
  #pending = Buffer.alloc(0);

  push(chunk) {
    this.#pending = this.#pending.length ? Buffer.concat([this.#pending, chunk]) : chunk;
    const frames = [];
    for (;;) {
      const frame = this.#next();
      if (!frame) return frames;
      frames.push(frame);
    }
  }

  #next() {
    const data = this.#pending;
    if (data.length < 2) return null;
    const fin = (data[0] & 0x80) !== 0;
    if ((data[0] & 0x70) !== 0) throw new ProtocolError('reserved bits set without an extension');
    const opcode = data[0] & 0x0f;
    const masked = (data[1] & 0x80) !== 0;
    let length = data[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (data.length < 4) return null;
      length = data.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (data.length < 10) return null;
      const long = data.readBigUInt64BE(2);
      if (long > BigInt(Number.MAX_SAFE_INTEGER)) throw new ProtocolError('frame too long', 1009);
      length = Number(long);
      offset = 10;
    }
    if (!masked) throw new ProtocolError('client frame without a mask');
    if (opcode >= 0x8 && (!fin || length > 125)) throw new ProtocolError('fragmented or long control frame');
    if (data.length < offset + 4 + length) return null;
    const mask = data.subarray(offset, offset + 4);
    const payload = Buffer.from(data.subarray(offset + 4, offset + 4 + length));
    for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
    this.#pending = data.subarray(offset + 4 + length);
    return { fin, opcode, payload, masked };
  }
}
