// Small HTTP helpers of the stand-in: CORS, body reading, answers.

export const ALLOWED_ORIGINS = [/^norvalesk:\/\/localhost$/, /^http:\/\/localhost(:\d+)?$/, /^http:\/\/127\.0\.0\.1(:\d+)?$/];

export function applyCors(request, response) {
  const origin = request.headers.origin;
  if (typeof origin !== 'string' || !ALLOWED_ORIGINS.some((pattern) => pattern.test(origin))) return;
  response.setHeader('Access-Control-Allow-Origin', origin);
  response.setHeader('Vary', 'Origin');
  response.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, DELETE, OPTIONS');
  // Storage PUTs carry whatever headers their credential named, so echo what is asked.
  response.setHeader(
    'Access-Control-Allow-Headers',
    request.headers['access-control-request-headers'] ??
      'Accept, Content-Type, Authorization, X-App-Version, X-Dev-User-Id, X-Dev-Organization-Id',
  );
  response.setHeader('Access-Control-Expose-Headers', 'Content-Type, Content-Length, Content-Disposition');
  response.setHeader('Access-Control-Max-Age', '600');
}

export function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });
}

export function sendJson(response, status, body) {
  if (status === 204 || body === undefined) {
    response.writeHead(status);
    response.end();
    return;
  }
  const text = JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  response.end(text);
}

export function sendBytes(response, status, bytes, contentType) {
  response.writeHead(status, { 'Content-Type': contentType, 'Content-Length': bytes.length });
  response.end(bytes);
}

/** A failure the routes throw: answered as {code, message}. */
export class Failure extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

export const fail = (status, code, message) => {
  throw new Failure(status, code, message);
};

export function requireText(body, key) {
  const value = body?.[key];
  if (typeof value !== 'string' || value.trim() === '') fail(422, 'validation_error', `${key} is required`);
  return value;
}

/** A CNJ number's 20 digits as courts print them: NNNNNNN-DD.AAAA.J.TR.OOOO. */
export const formatCnj = (d) => `${d.slice(0, 7)}-${d.slice(7, 9)}.${d.slice(9, 13)}.${d.slice(13, 14)}.${d.slice(14, 16)}.${d.slice(16)}`;

export function isValidCnj(text) {
  if (typeof text !== 'string') return false;
  const digits = text.replace(/\D/g, '');
  if (digits.length !== 20) return false;
  const rest = BigInt(digits.slice(0, 7) + digits.slice(9));
  return 98n - ((rest * 100n) % 97n) === BigInt(digits.slice(7, 9));
}

const REPLY = Symbol('reply');

/** A route answer with a status other than 200. */
export const reply = (status, body) => ({ [REPLY]: true, status, body });
export const isReply = (value) => typeof value === 'object' && value !== null && value[REPLY] === true;
