// Office e-mail and calendar accounts (snake_case) and scheduled jobs; meeting minutes are in meetings.mjs.
import { nextRun, parseCron } from '../cron.mjs';
import { fail, reply, requireText } from '../http-util.mjs';
import { newId, now } from '../state.mjs';

const PROVIDERS = ['google', 'microsoft'];
// When a job runs next: its cron line's next minute (UTC), null when the line never matches.
const nextRunAt = (schedule) => nextRun(schedule)?.toISOString() ?? null;

function provider(params) {
  return PROVIDERS.includes(params.provider) ? params.provider : fail(404, 'unknown_provider', 'unknown provider');
}

function permissions(account, body) {
  if (typeof body?.agent_can_read !== 'boolean' || typeof body?.agent_can_send !== 'boolean') {
    fail(422, 'validation_error', 'agent_can_read and agent_can_send are required');
  }
  account.agent_can_read = body.agent_can_read;
  account.agent_can_send = body.agent_can_send;
  return account;
}

function checkServer(server, name) {
  if (typeof server?.host !== 'string' || server.host === '' || !Number.isInteger(server.port) || server.port < 1 || server.port > 65535) {
    fail(422, 'validation_error', `${name} is invalid`);
  }
}

function findJob(state, id) {
  return state.jobs.find((job) => job.id === id) ?? fail(404, 'job_not_found', 'job not found');
}

// Every authorisation address handed out is logged with the consent flag the page sent, if any,
// so a test sees what reached the service; `completeAuthorization` plays the provider's callback.
function authorize(state, params, query, kind, personal) {
  const chosen = provider(params);
  state.authorizations.push({ kind, provider: chosen, personal, consent: query.get('consent') });
  const scope = kind === 'email' ? 'mail' : 'calendar';
  return { url: `https://accounts.example.com/${chosen}/authorize?scope=${scope}${personal ? '&personal=1' : ''}` };
}

/** The control side under /oauth: `POST /complete` {kind, personal?, email?, provider?}, `GET /authorizations`. */
export function officeControl(method, path, body, state) {
  if (method === 'GET' && path === '/authorizations') return { status: 200, body: state.authorizations };
  if (method !== 'POST' || path !== '/complete') return null;
  const kind = body?.kind === 'calendar' ? 'calendar' : 'email';
  const chosen = body?.provider ?? 'google';
  const email = body?.email ?? (body?.personal ? 'ana.lima@gmail.example' : `${kind}@escritorio.example`);
  const connectedAt = now();
  if (body?.personal) {
    const personal = { email, provider: chosen, agent_can_read: true, agent_can_send: false, connected_at: connectedAt };
    if (kind === 'email') state.personalEmail = personal;
    else state.personalCalendar = personal;
  } else {
    Object.assign(kind === 'email' ? state.email : state.calendar, {
      connected: true, email, provider: chosen, connected_at: connectedAt, agent_can_read: true, agent_can_send: false,
    });
  }
  return { status: 204 };
}

const disconnected = (account) => Object.assign(account, { connected: false, email: '', provider: null, connected_at: null });

export const officeRoutes = [
  ['GET', '/office/email', ({ state }) => ({ email: { ...state.email, oauth: state.emailOAuth ?? { google: true, microsoft: true } }, personal: state.personalEmail })],
  ['PUT', '/office/email', ({ state, body }) => {
    const email = requireText(body, 'email');
    checkServer(body.imap, 'imap');
    checkServer(body.smtp, 'smtp');
    requireText(body, 'password');
    Object.assign(state.email, { connected: true, email, provider: 'smtp_imap', connected_at: now() });
    permissions(state.email, body);
    return { email: state.email };
  }],
  ['PUT', '/office/email/permissions', ({ state, body }) => {
    if (!state.email.connected) fail(404, 'email_not_connected', 'no mail account');
    return { email: permissions(state.email, body) };
  }],
  ['DELETE', '/office/email', ({ state }) => {
    disconnected(state.email);
    return reply(204);
  }],
  ['GET', '/office/email/oauth/:provider/authorize', ({ state, params, query }) => authorize(state, params, query, 'email', false)],
  ['GET', '/office/email/oauth/:provider/authorize/personal', ({ state, params, query }) => authorize(state, params, query, 'email', true)],
  ['DELETE', '/office/email/personal', ({ state }) => {
    state.personalEmail = null;
    return reply(204);
  }],
  ['GET', '/office/calendar', ({ state }) => ({ calendar: state.calendar, personal: state.personalCalendar })],
  ['PUT', '/office/calendar/permissions', ({ state, body }) => {
    if (!state.calendar.connected) fail(404, 'calendar_not_connected', 'no calendar');
    return { calendar: permissions(state.calendar, body) };
  }],
  ['DELETE', '/office/calendar', ({ state }) => {
    disconnected(state.calendar);
    return reply(204);
  }],
  ['GET', '/office/calendar/oauth/:provider/authorize', ({ state, params, query }) => authorize(state, params, query, 'calendar', false)],
  ['GET', '/office/calendar/oauth/:provider/authorize/personal', ({ state, params, query }) => authorize(state, params, query, 'calendar', true)],
  ['DELETE', '/office/calendar/personal', ({ state }) => {
    state.personalCalendar = null;
    return reply(204);
  }],
  ['GET', '/office/calendar/events', ({ state, query }) => {
    if (!state.calendar.connected) fail(404, 'calendar_not_connected', 'no calendar');
    const from = Date.parse(query.get('time_min') ?? '');
    const to = Date.parse(query.get('time_max') ?? '');
    if (Number.isNaN(from) || Number.isNaN(to)) fail(400, 'validation_error', 'time_min and time_max are required');
    // Events that meet the half-open window [time_min, time_max); an instant event counts by its start.
    const inWindow = state.calendarEvents.filter((event) => {
      const start = Date.parse(event.start);
      return start < to && (Date.parse(event.end) > from || start >= from);
    });
    // `calendarEventLimit` caps an answer the way a provider page does, and says so.
    const limit = state.calendarEventLimit ?? Infinity;
    return { calendar_events: { events: inWindow.slice(0, limit), truncated: inWindow.length > limit } };
  }],
  ['GET', '/jobs', ({ state }) => ({ jobs: state.jobs })],
  ['POST', '/jobs', ({ state, body }) => {
    requireText(body, 'conversation_id');
    const prompt = requireText(body, 'prompt');
    const schedule = requireText(body, 'schedule');
    if (!parseCron(schedule)) fail(400, 'validation_error', 'schedule must be a five-field cron expression');
    const job = {
      id: newId('job'), prompt, schedule, enabled: true, pauseReason: null,
      nextRunAt: nextRunAt(schedule), lastRunAt: null, lastStatus: null, lastError: null,
    };
    state.jobs.push(job);
    return reply(201, { job });
  }],
  ['POST', '/jobs/:id/pause', ({ state, params }) => ({ job: Object.assign(findJob(state, params.id), { enabled: false }) })],
  // A resumed job runs next at its schedule's next time from now, not at the one it missed.
  ['POST', '/jobs/:id/resume', ({ state, params }) => {
    const job = findJob(state, params.id);
    return { job: Object.assign(job, { enabled: true, pauseReason: null, nextRunAt: nextRunAt(job.schedule) }) };
  }],
  ['DELETE', '/jobs/:id', ({ state, params }) => {
    findJob(state, params.id);
    state.jobs = state.jobs.filter((job) => job.id !== params.id);
    return reply(204);
  }],
];
