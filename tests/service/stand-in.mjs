// An in-memory stand-in for the product's HTTP service and its Socket.IO chat.
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { normalizeBasePath } from './base-path.mjs';
import { applyCors, Failure, isReply, readBody, sendBytes, sendJson } from './http-util.mjs';
import { attachChat } from './chat.mjs';
import { officeSeed } from './office-seed.mjs';
import { seed } from './state.mjs';
import { caseRoutes, casesControl } from './routes/cases.mjs';
import { deadlineControl, deadlineRoutes } from './routes/deadlines.mjs';
import { desktopControl, desktopRoutes } from './desktop-sessions.mjs';
import { healthAnswer } from './routes/health.mjs';
import { documentRoutes, officeDocumentControl } from './routes/documents.mjs';
import { knowledgeRoutes } from './routes/knowledge.mjs';
import { meetingRoutes } from './routes/meetings.mjs';
import { officeControl, officeRoutes } from './routes/office.mjs';
import { organizationRoutes } from './routes/organization.mjs';
import { settingsRoutes } from './routes/settings.mjs';
import { signatureControl, signatureRoutes } from './routes/signatures.mjs';

const CONTROL = '/__stand-in';
// The version this tree builds. "/version" names it as the latest, so a first start offers no update
// that nothing could deliver; a test asks for a newer one (patchState({ latestVersion })), and so does
// `make run OFFER_VERSION=…` (through NORVALESK_STAND_IN_LATEST_VERSION).
export const BUILT_VERSION =
  /project\(norvalesk VERSION (\d+\.\d+\.\d+)/.exec(readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8'))?.[1] ?? '0.0.0';
export const versionInfo = (latestVersion) =>
  ({ latestVersion, minVersion: '0.2.0', downloadUrl: `https://downloads.example.com/norvalesk_${latestVersion}_amd64.deb` });
const latestVersionOf = (state) => state.latestVersion ?? (process.env.NORVALESK_STAND_IN_LATEST_VERSION || BUILT_VERSION);

// Literal segments first, so "/cases/parties" wins over "/cases/:id".
const ROUTES = [...caseRoutes, ...organizationRoutes, ...knowledgeRoutes, ...signatureRoutes, ...documentRoutes, ...settingsRoutes, ...officeRoutes, ...meetingRoutes, ...deadlineRoutes, ...desktopRoutes]
  .map(([method, pattern, handler]) => ({ method, segments: pattern.split('/').slice(1), handler }))
  .sort((a, b) => a.segments.filter((s) => s.startsWith(':')).length - b.segments.filter((s) => s.startsWith(':')).length);

// Path parameters are decoded once, per segment: an encoded "/" stays inside its parameter.
function match(route, method, segments) {
  if (route.method !== method || route.segments.length !== segments.length) return null;
  const params = {};
  for (const [index, part] of route.segments.entries()) {
    const actual = segments[index];
    if (part.startsWith(':')) params[part.slice(1)] = decodeURIComponent(actual);
    else if (part !== actual) return null;
  }
  return params;
}

function identityOf(headers) {
  const bearer = /^Bearer (\S+)$/.exec(headers.authorization ?? '');
  if (bearer) return bearer[1] === 'expired' ? null : bearer[1];
  const devUser = headers['x-dev-user-id'];
  return typeof devUser === 'string' && devUser !== '' ? devUser : null;
}

// Tests read back the text they sent; a large body that is not text (a photo, a PDF, a form with
// a file) is logged by its size alone, or every read of the log would carry it again.
const LOGGED_TEXT_TYPES = /^(text\/|application\/(json|x-www-form-urlencoded)\b)/;
const LOGGED_BINARY_BYTES = 64 * 1024;

function loggedText(request, raw) {
  const type = request.headers['content-type'] ?? '';
  return raw.length <= LOGGED_BINARY_BYTES || LOGGED_TEXT_TYPES.test(type) ? raw.toString('utf8') : null;
}

async function parseBody(request, raw) {
  const type = request.headers['content-type'] ?? '';
  if (type.startsWith('multipart/form-data')) {
    return { form: await new Request('http://stand-in/', { method: 'POST', headers: { 'content-type': type }, body: raw }).formData() };
  }
  if (raw.length === 0) return { body: undefined };
  try {
    return { body: JSON.parse(raw.toString('utf8')) };
  } catch {
    return { body: undefined, invalidJson: true };
  }
}

// `seed` "office" starts from the small office of local runs instead of the tests' records.
export async function startStandIn({ port = 0, basePath: requestedBasePath = '', seed: seedName = 'tests' } = {}) {
  const basePath = normalizeBasePath(requestedBasePath);
  const fresh = seedName === 'office' ? officeSeed : seed;
  let state = fresh();
  let chat = null;
  let faults = [];
  const log = [];
  let baseUrl = '';

  // Named holds of HTTP faults: a request waits at its hold until a test releases the name (a
  // release that comes first lets it pass at once); a reset lets every waiting request go.
  const holds = new Map();
  const released = new Set();
  const held = (name) =>
    released.has(name) ? Promise.resolve() : new Promise((resolve) => holds.set(name, [...(holds.get(name) ?? []), resolve]));
  const release = (name) => {
    released.add(name);
    for (const resolve of holds.get(name) ?? []) resolve();
    holds.delete(name);
  };
  const releaseAll = () => {
    for (const waiting of holds.values()) for (const resolve of waiting) resolve();
    holds.clear();
    released.clear();
  };

  const takeFault = (method, path) => {
    const index = faults.findIndex((fault) => (!fault.method || fault.method === method) && (!fault.path || fault.path === path) &&
        (!fault.pathPrefix || path.startsWith(fault.pathPrefix)));
    if (index < 0) return null;
    const fault = faults[index];
    if (fault.times !== undefined && (fault.times -= 1) <= 0) faults.splice(index, 1);
    return fault;
  };

  async function control(request, response, path, raw) {
    if (path.startsWith(`${CONTROL}/chat/`)) {
      let body;
      try {
        body = raw.length ? JSON.parse(raw.toString('utf8')) : undefined;
      } catch {
        return sendJson(response, 400, { message: 'body is not JSON' });
      }
      const answer = chat.control(request.method, path.slice(`${CONTROL}/chat`.length), body);
      if (answer) return sendJson(response, answer.status, answer.body);
    }
    if (path.startsWith(`${CONTROL}/desktop/`)) {
      let body;
      try {
        body = raw.length ? JSON.parse(raw.toString('utf8')) : {};
      } catch {
        return sendJson(response, 400, { message: 'body is not JSON' });
      }
      const answer = desktopControl(request.method, path.slice(`${CONTROL}/desktop`.length), body, { state, chat });
      if (answer) return sendJson(response, answer.status, answer.body);
    }
    for (const [prefix, handler] of [['/office-documents', officeDocumentControl], ['/signatures', signatureControl], ['/cases', casesControl], ['/deadlines', deadlineControl], ['/oauth', officeControl]]) {
      if (path !== `${CONTROL}${prefix}` && !path.startsWith(`${CONTROL}${prefix}/`)) continue;
      let body;
      try {
        body = raw.length ? JSON.parse(raw.toString('utf8')) : {};
      } catch {
        return sendJson(response, 400, { message: 'body is not JSON' });
      }
      const answer = handler(request.method, path.slice(`${CONTROL}${prefix}`.length), body, state);
      if (answer) return sendJson(response, answer.status, answer.body);
    }
    if (path === `${CONTROL}/requests` && request.method === 'GET') return sendJson(response, 200, log);
    if (path === `${CONTROL}/requests` && request.method === 'DELETE') {
      log.length = 0;
      return sendJson(response, 204);
    }
    if (path === `${CONTROL}/faults` && request.method === 'POST') {
      faults.push(JSON.parse(raw.toString('utf8') || '{}'));
      return sendJson(response, 204);
    }
    if (path === `${CONTROL}/release` && request.method === 'POST') {
      const name = JSON.parse(raw.toString('utf8') || '{}').name;
      if (typeof name !== 'string' || name === '') return sendJson(response, 400, { message: 'name must be a non-empty string' });
      release(name);
      return sendJson(response, 204);
    }
    if (path === `${CONTROL}/reset` && request.method === 'POST') {
      state = fresh();
      faults = [];
      releaseAll();
      log.length = 0;
      chat.reset();
      return sendJson(response, 204);
    }
    if (path === `${CONTROL}/state` && request.method === 'PATCH') {
      Object.assign(state, JSON.parse(raw.toString('utf8') || '{}'));
      return sendJson(response, 204);
    }
    return sendJson(response, 404, { code: 'not_found', message: 'unknown control' });
  }

  async function storage(request, response, key, raw) {
    const object = state.storage.get(key);
    if (!object) return sendJson(response, 404, { code: 'no_such_key', message: 'unknown storage key' });
    if (request.method === 'PUT') {
      if (object.contentType && request.headers['content-type'] !== object.contentType) {
        return sendJson(response, 403, { code: 'signature_mismatch', message: 'Content-Type differs from the signed one' });
      }
      object.bytes = raw;
      return sendJson(response, 200, {});
    }
    if (request.method === 'GET' && object.bytes) return sendBytes(response, 200, object.bytes, object.contentType ?? 'application/octet-stream');
    return sendJson(response, 404, { code: 'no_such_key', message: 'nothing stored' });
  }

  async function handle(request, response) {
    applyCors(request, response);
    const url = new URL(request.url ?? '/', 'http://stand-in');
    const path = url.pathname;
    if (request.method === 'OPTIONS') return sendJson(response, 204);
    const raw = await readBody(request);
    if (path.startsWith(`${CONTROL}/`)) return control(request, response, path, raw);
    // Behind a base path the service answers nothing outside it, as behind a reverse proxy.
    const inside = path === basePath || path.startsWith(`${basePath}/`);
    const routePath = inside ? path.slice(basePath.length) || '/' : null;

    const parsed = await parseBody(request, raw);
    log.push({
      method: request.method,
      url: request.url,
      path,
      query: url.search,
      headers: request.headers,
      bodyText: loggedText(request, raw),
      bodySize: raw.length,
      body: parsed.body ?? null,
      form: parsed.form ? [...parsed.form.keys()] : null,
    });

    const fault = takeFault(request.method, path);
    if (fault?.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
    if (fault?.hold) await held(fault.hold);
    if (routePath === null) return sendJson(response, 404, { code: 'not_found', message: `nothing outside ${basePath}` });
    if (fault?.drop) return request.socket.destroy();
    if (fault?.status) {
      if (fault.stallBody) {
        // Headers, a first chunk, then silence: a body that never ends.
        response.writeHead(fault.status, { 'Content-Type': 'application/octet-stream' });
        return response.write('%PDF');
      }
      if (fault.rawBody !== undefined) {
        response.writeHead(fault.status, { 'Content-Type': fault.contentType ?? 'text/html' });
        return response.end(fault.rawBody);
      }
      const body = fault.body !== undefined ? fault.body : { code: fault.code, message: fault.message };
      return sendJson(response, fault.status, body);
    }

    if (routePath === '/health' && request.method === 'GET') {
      const answer = await healthAnswer(state);
      return sendJson(response, answer.status, answer.body);
    }
    if (routePath === '/version' && request.method === 'GET') return sendJson(response, 200, versionInfo(latestVersionOf(state)));
    if (routePath.startsWith('/storage/')) return storage(request, response, decodeURIComponent(routePath.slice('/storage/'.length)), raw);

    const identity = identityOf(request.headers);
    if (identity === null) return sendJson(response, 401, { code: 'unauthenticated', message: 'Sessão ausente ou expirada.' });
    if (parsed.invalidJson) return sendJson(response, 400, { code: 'invalid_json', message: 'body is not JSON' });

    const segments = routePath.split('/').slice(1);
    for (const route of ROUTES) {
      const params = match(route, request.method, segments);
      if (params === null) continue;
      try {
        const result = await route.handler({ state, params, query: url.searchParams, body: parsed.body, form: parsed.form, identity, baseUrl, chat });
        if (result && result.raw instanceof Buffer) return sendBytes(response, 200, result.raw, result.contentType);
        if (isReply(result)) return sendJson(response, result.status, result.body);
        return sendJson(response, 200, result);
      } catch (error) {
        if (error instanceof Failure) return sendJson(response, error.status, { code: error.code, message: error.message });
        console.error(error);
        return sendJson(response, 500, { code: 'internal', message: 'stand-in failure' });
      }
    }
    return sendJson(response, 404, { code: 'not_found', message: `no route for ${request.method} ${routePath}` });
  }

  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      console.error(error);
      if (!response.headersSent) sendJson(response, 500, { code: 'internal', message: 'stand-in failure' });
    });
  });
  // Attached after the HTTP handler: Socket.IO takes its path and hands the rest on.
  chat = attachChat(server, { basePath, getState: () => state });
  server.listen(port, '127.0.0.1');
  await once(server, 'listening');
  const chosen = server.address().port;
  const origin = `http://127.0.0.1:${chosen}`;
  baseUrl = `${origin}${basePath}`;
  return {
    port: chosen,
    origin,
    basePath,
    url: baseUrl,
    close: async () => {
      server.closeAllConnections();
      await chat.close();
    },
  };
}
