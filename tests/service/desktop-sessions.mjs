// Desktop sessions: access requests relayed on the chat socket, the lawyer's answer, the session's
// lifecycle under the lawyer's controls and the agent's actions, and the session's ledger.
import { fail } from './http-util.mjs';
import { newId, now } from './state.mjs';

const DEFAULT_IDENTITY = 'dev-user';
const CONTROL_TARGETS = { pause: 'paused', takeover: 'taken_over', resume: 'active', stop: 'closed' };
// Where each control may start from; stop ends any session.
const CONTROL_SOURCES = { pause: ['active'], takeover: ['active', 'paused'], resume: ['paused', 'taken_over'], stop: ['active', 'paused', 'taken_over'] };
const TOOL_CLASSES = ['read', 'write_internal', 'external_effect'];

function desktopOf(state) {
  state.desktop.delivery ??= 'delivered';
  state.desktop.ended ??= [];
  return state.desktop;
}

function publicSession(session) {
  const { identity: _identity, ledger: _ledger, ...fields } = session;
  return fields;
}

const publicEntry = ({ identity: _identity, ...entry }) => entry;

function addEntry(desktop, session, fields) {
  const entry = {
    session_id: session.session_id, tool: fields.tool, tool_class: fields.tool_class ?? null, state: fields.state ?? 'ok',
    decision: fields.decision ?? null, parameters: fields.parameters ?? {}, agent: fields.agent ?? 'lawyer', created_at: now(), identity: session.identity,
  };
  session.ledger.push(entry);
  desktop.history.unshift(entry);
}

function statusPayload(session, reason = null) {
  return {
    uid: session.identity, session_id: session.session_id, lifecycle: session.lifecycle, reason, rounds_used: session.rounds_used,
    max_rounds: session.max_rounds, deadline_at: session.deadline_at, last_action: session.last_action, fullscreen: session.fullscreen,
    vision_frames: session.vision_frames, frames_used: session.frames_used,
  };
}

function announce(chat, session, reason) {
  chat.notify(session.identity, 'desktop:session_status', statusPayload(session, reason));
}

function close(desktop, chat, session, reason) {
  session.lifecycle = 'closed';
  desktop.session = null;
  desktop.ended.push(session);
  announce(chat, session, reason);
}

function checkApproval(request, body) {
  const offered = new Set((request.windows ?? []).map((window) => window.window_id));
  const ids = body.window_ids ?? [];
  if (!Array.isArray(ids) || ids.some((id) => !Number.isInteger(id) || !offered.has(id))) fail(422, 'invalid_scope', 'Janela fora do pedido.');
  if (body.max_rounds !== undefined && (!Number.isInteger(body.max_rounds) || body.max_rounds < 1)) fail(422, 'invalid_scope', 'Limite de chamadas inválido.');
  if (body.domains !== undefined && (!Array.isArray(body.domains) || body.domains.some((d) => typeof d !== 'string'))) fail(422, 'invalid_scope', 'Domínios inválidos.');
}

function respond({ state, params, body, identity, chat }) {
  const desktop = desktopOf(state);
  const request = desktop.requests.get(params.id) ?? fail(404, 'request_expired', 'O pedido de autorização não existe mais.');
  if (typeof body?.approved !== 'boolean') fail(422, 'invalid_scope', 'approved is required');
  if (request.expired) fail(409, 'request_expired', 'O pedido de autorização expirou.');
  if (body.approved && desktop.session) fail(409, 'session_active', 'Já existe uma sessão ativa neste computador.');
  if (body.approved) checkApproval(request, body);
  desktop.requests.delete(params.id);
  if (!body.approved) {
    chat.notify(identity, 'desktop:session_resolved', { request_id: params.id, status: 'refused', session_id: '', message: 'Sessão recusada pelo advogado.' });
    return { status: 'refused' };
  }
  const session = {
    session_id: newId('ds'), lifecycle: 'active', rounds_used: 0, max_rounds: body.max_rounds ?? 8,
    deadline_at: new Date(Date.now() + (body.duration_ms ?? 60000)).toISOString(), last_action: null,
    fullscreen: body.fullscreen === true, vision_frames: body.vision_frames ?? 0, frames_used: 0,
    window_ids: body.window_ids ?? [], domains: body.domains ?? [], identity, ledger: [],
  };
  desktop.session = session;
  addEntry(desktop, session, { tool: 'session.decision', decision: 'approved', parameters: { approved: true } });
  chat.notify(identity, 'desktop:session_resolved', { request_id: params.id, status: 'approved', session_id: session.session_id, message: '' });
  announce(chat, session, null);
  return { status: 'approved' };
}

function control({ state, body, identity, chat }) {
  const action = body?.action;
  if (!(action in CONTROL_TARGETS)) fail(422, 'validation_error', 'action is invalid');
  const desktop = desktopOf(state);
  const session = desktop.session?.identity === identity ? desktop.session : null;
  if (!session) return { lifecycle: null, kind: 'no_session', desktop_delivery: null };
  if (!CONTROL_SOURCES[action].includes(session.lifecycle)) fail(409, 'invalid_transition', `Não é possível ${action} numa sessão ${session.lifecycle}.`);
  addEntry(desktop, session, { tool: 'session.control', parameters: { action } });
  if (action === 'stop') close(desktop, chat, session, 'stopped_by_lawyer');
  else {
    session.lifecycle = CONTROL_TARGETS[action];
    announce(chat, session, action);
  }
  return { lifecycle: session.lifecycle, kind: action, desktop_delivery: desktop.delivery };
}

function view({ state, identity }) {
  const desktop = desktopOf(state);
  const session = desktop.session?.identity === identity ? publicSession(desktop.session) : null;
  return { uid: identity, session, history: desktop.history.filter((entry) => entry.identity === identity).map(publicEntry) };
}

function report({ state, params, identity }) {
  const desktop = desktopOf(state);
  const session = [desktop.session, ...desktop.ended].find((item) => item?.session_id === params.id && item.identity === identity);
  if (!session) fail(404, 'session_not_found', 'Sessão não encontrada.');
  return { steps: session.ledger.map(publicEntry) };
}

export const desktopRoutes = [
  ['POST', '/desktop/sessions/requests/:id/respond', respond],
  ['POST', '/desktop/sessions/controls', control],
  ['GET', '/desktop/sessions/view', view],
  ['GET', '/desktop/sessions/:id/report', report],
];

// The agent acting on the computer: counted, recorded, refused while the lawyer holds the session.
function agentAction(desktop, chat, body) {
  const session = desktop.session;
  if (!session) return { status: 409, body: { message: 'no live session' } };
  const held = session.lifecycle !== 'active';
  const kind = body.kind === 'action' ? 'action' : 'read';
  const state = held ? 'refused' : (body.state ?? 'ok');
  session.last_action = { tool: body.tool ?? 'window.list', kind, state, digest: body.digest ?? '', at: now() };
  if (!held) session.rounds_used += 1;
  if (body.frame === true && !held) session.frames_used += 1;
  const toolClass = TOOL_CLASSES.includes(body.tool_class) ? body.tool_class : kind === 'action' ? 'write_internal' : 'read';
  addEntry(desktop, session, { tool: session.last_action.tool, tool_class: toolClass, state: state === 'refused' ? 'error' : state, agent: 'agent' });
  if (session.rounds_used >= session.max_rounds) close(desktop, chat, session, 'rounds_exhausted');
  else announce(chat, session, null);
  return { status: 200, body: { session: publicSession(session) } };
}

/** Answers a control request under /__stand-in/desktop, or null when the path is not one. */
export function desktopControl(method, path, body = {}, { state, chat }) {
  const desktop = desktopOf(state);
  const route = `${method} ${path}`;
  if (route === 'POST /requests') {
    const requestId = body.request_id ?? newId('dreq');
    const windows = body.windows ?? [];
    desktop.requests.set(requestId, { expired: false, windows, identity: body.identity ?? DEFAULT_IDENTITY });
    const payload = { request_id: requestId, organization_id: body.organization_id ?? 'org-dev', windows, count: windows.length, expires_at: body.expires_at ?? new Date(Date.now() + 120_000).toISOString() };
    if (body.defaults !== undefined) payload.defaults = body.defaults;
    const delivered = chat.notify(body.identity ?? DEFAULT_IDENTITY, 'desktop:session_request', payload);
    return { status: 200, body: { request_id: requestId, delivered } };
  }
  const expiry = /^POST \/requests\/([^/]+)\/expire$/.exec(route);
  if (expiry) {
    const requestId = decodeURIComponent(expiry[1]);
    const request = desktop.requests.get(requestId);
    if (!request) return { status: 404, body: { message: 'unknown request' } };
    request.expired = true;
    chat.notify(request.identity ?? DEFAULT_IDENTITY, 'desktop:session_resolved', { request_id: requestId, status: 'expired', session_id: '', message: 'O pedido expirou sem resposta.' });
    return { status: 204 };
  }
  if (route === 'POST /notice') {
    if (!['desktop:session_request', 'desktop:session_resolved', 'desktop:session_status'].includes(body.event)) {
      return { status: 400, body: { message: 'event must be a desktop:session_* notice' } };
    }
    return { status: 200, body: { delivered: chat.notify(body.identity ?? DEFAULT_IDENTITY, body.event, body.payload ?? {}) } };
  }
  if (route === 'POST /action') return agentAction(desktop, chat, body);
  if (route === 'POST /close') {
    if (!desktop.session) return { status: 409, body: { message: 'no live session' } };
    close(desktop, chat, desktop.session, body.reason ?? 'deadline_reached');
    return { status: 204 };
  }
  if (route === 'POST /settings') {
    if (body.delivery !== undefined) desktop.delivery = body.delivery;
    return { status: 204 };
  }
  return null;
}
