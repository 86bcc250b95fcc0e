// The desktop-session slice over the real service client and chat socket, against the stand-in's
// desktop routes and the notices it sends on the chat socket.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// Each case waits on a real server; a failing wait reports itself well before this.
vi.setConfig({ testTimeout: 30_000 });
import { spawnStandIn, type StandIn } from '../../../tests/service/harness.mjs';
import type { SessionControlAction } from '../../shared/api';
import { ApiClient } from '../../shared/api/client';
import { until } from '../../shared/test-until';
import { UploadService } from '../../shared/upload';
import { ChatSocket } from '../chat/chat-socket';
import type { WorkspaceStore } from './context';
import { DESKTOP_TEXTS } from './desktop-sessions-slice';
import { createWorkspaceStore } from './workspace-store';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const chats: ChatSocket[] = [];
afterEach(() => {
  for (const chat of chats.splice(0)) chat.disconnect();
});

const UID = 'dev-user';
const RESPOND = (id: string) => `/desktop/sessions/requests/${encodeURIComponent(id)}/respond`;
const CONTROLS = '/desktop/sessions/controls';
const WINDOWS = [
  { window_id: 11, app: 'Firefox', title: 'PJe — TRF1', available: true },
  { window_id: 12, app: 'LibreOffice', title: 'Petição.odt', available: false },
];

function rig() {
  const config = { apiBaseUrl: standIn.url };
  const api = new ApiClient(config, { authorizationHeaders: async () => ({ 'X-Dev-User-Id': UID }) });
  const chat = new ChatSocket(config, { chatAuthPayload: async () => ({ token: null, devUserId: UID }) });
  chats.push(chat);
  const expire = vi.fn();
  const store = createWorkspaceStore({ api, chat, upload: new UploadService(api), expire, openAddress: async () => undefined, log: () => undefined });
  return { store, expire, api };
}

const views = (store: WorkspaceStore) => store.getState().sessionViews;
const lifecycles = (store: WorkspaceStore) => Object.values(views(store)).map((view) => [view.uid, view.lifecycle, view.error]);
const respondsSeen = async (id: string) => (await standIn.requests()).filter((r) => r.method === 'POST' && r.path === RESPOND(id));

/** A connected store with a request the stand-in relayed on the socket. */
async function withRequest(request: object = { windows: WINDOWS }) {
  const made = rig();
  await made.store.getState().connectChat();
  const { request_id: id, delivered } = await standIn.desktopRequest(request);
  expect(delivered).toBe(1);
  await until(() => made.store.getState().sessionRequests[id], 'the request on the socket');
  return { ...made, id };
}

/** A live session granted through the store, with a second user's monitor beside it. */
async function withSession() {
  const made = await withRequest();
  await made.store.getState().respondSessionRequest(made.id, true, { windowIds: [11], maxRounds: 5, durationMs: 60000, fullscreen: false });
  await until(() => views(made.store)[UID]?.lifecycle === 'active', 'the live session');
  made.store.getState().applySessionStatus({
    uid: 'colega', sessionId: 'ds-x', lifecycle: 'active', reason: '', roundsUsed: 0, maxRounds: 3, deadlineAt: '', lastAction: null,
  });
  return made;
}

describe('an access request', () => {
  it('arrives on the socket; an approval with limits sends exactly the chosen body and the session goes live', async () => {
    const { store, id } = await withRequest({ windows: WINDOWS, defaults: { max_rounds: 12, duration_ms: 300000 } });
    expect(store.getState().sessionRequests[id]).toMatchObject({ status: 'pending', error: null, windows: WINDOWS, defaults: { maxRounds: 12, durationMs: 300000 } });
    await standIn.clearRequests();
    await store.getState().respondSessionRequest(id, true, {
      windowIds: [12, 11], domains: ['pje.trf1.jus.br'], durationMs: 300000, maxRounds: 12, fullscreen: false, visionFrames: 3,
    });
    const [sent, ...more] = await respondsSeen(id);
    expect(more).toEqual([]);
    expect(JSON.parse(sent!.bodyText ?? '')).toStrictEqual({
      approved: true, window_ids: [12, 11], domains: ['pje.trf1.jus.br'], duration_ms: 300000, max_rounds: 12, fullscreen: false, vision_frames: 3,
    });
    expect(store.getState().sessionRequests[id]).toMatchObject({ status: 'approved', error: null });
    await until(() => views(store)[UID], 'the status notice');
    expect(views(store)[UID]).toMatchObject({ lifecycle: 'active', maxRounds: 12, roundsUsed: 0, fullscreen: false, visionFrames: 3 });
  });

  it('a double click sends one answer, and the failed second answer cannot take the grant back', async () => {
    const { store, id } = await withRequest();
    await standIn.fault({ method: 'POST', path: RESPOND(id), delayMs: 200, times: 1 });
    await standIn.clearRequests();
    const respond = () => store.getState().respondSessionRequest(id, true, { windowIds: [11], maxRounds: 8, durationMs: 60000, fullscreen: false });
    await Promise.all([respond(), respond()]);
    expect(await respondsSeen(id)).toHaveLength(1);
    expect(store.getState().sessionRequests[id]).toMatchObject({ status: 'approved', error: null });
    // Answering again once settled is not sent at all (the service would call it expired).
    await respond();
    expect(await respondsSeen(id)).toHaveLength(1);
    expect(store.getState().sessionRequests[id]!.status).toBe('approved');
  });

  it('an answer that fails after the service granted the session keeps the grant', async () => {
    const { store, id } = await withRequest();
    await standIn.fault({ method: 'POST', path: RESPOND(id), delayMs: 300, status: 500, code: 'internal', message: 'Falhou.', times: 1 });
    const answered = store.getState().respondSessionRequest(id, true, { windowIds: [11], maxRounds: 8, durationMs: 60000, fullscreen: false });
    await standIn.desktopNotice('desktop:session_resolved', { request_id: id, status: 'approved', session_id: 'ds-1', message: '' });
    await until(() => store.getState().sessionRequests[id]?.status === 'approved', 'the resolution notice');
    await answered;
    expect(store.getState().sessionRequests[id]).toMatchObject({ status: 'approved', error: null });
  });

  it.each([
    // service answer, request status, error shown
    [{ status: 409, code: 'session_active', message: 'Já existe uma sessão ativa.' }, 'refused', 'Já existe uma sessão ativa.'],
    [{ status: 410, code: 'request_expired', message: 'O pedido expirou.' }, 'refused', 'O pedido expirou.'],
    [{ status: 503, code: 'unavailable', message: 'Serviço fora do ar.' }, 'pending', 'Serviço fora do ar.'],
    [{ status: 500, body: {} }, 'pending', DESKTOP_TEXTS.answerFailed],
  ])('a failed answer (%o) leaves the request %s', async (fault, status, error) => {
    const { store, id } = await withRequest();
    await standIn.fault({ method: 'POST', path: RESPOND(id), times: 1, ...fault });
    await store.getState().respondSessionRequest(id, true, { windowIds: [11], maxRounds: 8 });
    expect(store.getState().sessionRequests[id]).toMatchObject({ status, error });
  });

  it('a 401 ends the sign-in and leaves the request as it was', async () => {
    const { store, id, expire } = await withRequest();
    await standIn.fault({ method: 'POST', path: RESPOND(id), status: 401, code: 'unauthenticated', message: 'Sessão expirada.', times: 1 });
    await store.getState().respondSessionRequest(id, false);
    expect(expire).toHaveBeenCalledOnce();
    expect(store.getState().sessionRequests[id]).toMatchObject({ status: 'pending', error: null });
  });

  it('a refusal, an expiry notice and the next request follow the request lifecycle', async () => {
    const { store, id } = await withRequest();
    await store.getState().respondSessionRequest(id, false);
    expect(JSON.parse((await respondsSeen(id))[0]!.bodyText ?? '')).toStrictEqual({ approved: false });
    expect(store.getState().sessionRequests[id]!.status).toBe('refused');
    const second = await standIn.desktopRequest({ windows: WINDOWS });
    await until(() => store.getState().sessionRequests[second.request_id], 'the second request');
    // The settled request is dropped when the next one arrives.
    expect(Object.keys(store.getState().sessionRequests)).toEqual([second.request_id]);
    await standIn.expireDesktopRequest(second.request_id);
    await until(() => store.getState().sessionRequests[second.request_id]?.status === 'expired', 'the expiry notice');
    expect(store.getState().sessionRequests[second.request_id]!.error).toBe('O pedido expirou sem resposta.');
  });
});

describe('the controls', () => {
  it.each<[SessionControlAction, string]>([
    ['pause', 'paused'],
    ['takeover', 'taken_over'],
  ])('%s changes every view at once and the answer confirms it', async (action, lifecycle) => {
    const { store } = await withSession();
    await standIn.desktopSettings({ delivery: 'lost' });
    // The answer reports the delivery; a status notice after it clears the note again.
    const deliveries = new Set<string | null>();
    store.subscribe((state) => void deliveries.add(state.sessionViews[UID]?.desktopDelivery ?? null));
    const done = store.getState().respondDesktopSessionControl(action);
    expect(lifecycles(store)).toEqual([[UID, lifecycle, null], ['colega', lifecycle, null]]);
    await done;
    expect(lifecycles(store)).toEqual([[UID, lifecycle, null], ['colega', lifecycle, null]]);
    expect(deliveries.has('lost')).toBe(true);
    const { session } = await new ApiClient({ apiBaseUrl: standIn.url }, { authorizationHeaders: async () => ({ 'X-Dev-User-Id': UID }) }).getDesktopSessionView();
    expect(session?.lifecycle).toBe(lifecycle);
  });

  it.each<[SessionControlAction, string, object, string]>([
    ['pause', 'paused', { status: 503, code: 'unavailable', message: 'A ponte caiu.' }, 'A ponte caiu.'],
    ['takeover', 'taken_over', { status: 500, body: {} }, DESKTOP_TEXTS.controlFailed],
    ['stop', 'closed', { drop: true }, DESKTOP_TEXTS.controlFailed],
  ])('a failed %s rolls every view back and says why', async (action, optimistic, fault, error) => {
    const { store } = await withSession();
    await standIn.fault({ method: 'POST', path: CONTROLS, delayMs: 150, times: 1, ...fault });
    const done = store.getState().respondDesktopSessionControl(action);
    expect(lifecycles(store)).toEqual([[UID, optimistic, null], ['colega', optimistic, null]]);
    await done;
    expect(lifecycles(store)).toEqual([[UID, 'active', error], ['colega', 'active', error]]);
  });

  it('a closed notice that arrives while a control fails stays; only the untouched view rolls back', async () => {
    const { store } = await withSession();
    await standIn.fault({ method: 'POST', path: CONTROLS, delayMs: 400, status: 503, code: 'unavailable', message: 'A ponte caiu.', times: 1 });
    const done = store.getState().respondDesktopSessionControl('pause');
    await standIn.closeDesktopSession('deadline_reached');
    await until(() => views(store)[UID]?.lifecycle === 'closed', 'the closed notice');
    await done;
    expect(lifecycles(store)).toEqual([[UID, 'closed', 'A ponte caiu.'], ['colega', 'active', 'A ponte caiu.']]);
    expect(views(store)[UID]!.reason).toBe('deadline_reached');
  });

  it('an answer that no session runs closes every view', async () => {
    const { store } = rig();
    store.getState().applySessionStatus({ uid: 'colega', sessionId: 'ds-x', lifecycle: 'active', reason: '', roundsUsed: 0, maxRounds: 3, deadlineAt: '', lastAction: null });
    await store.getState().respondDesktopSessionControl('pause');
    expect(lifecycles(store)).toEqual([['colega', 'closed', null]]);
  });

  it('a 401 on a control ends the sign-in and rolls back without an error line', async () => {
    const { store, expire } = await withSession();
    await standIn.fault({ method: 'POST', path: CONTROLS, status: 401, code: 'unauthenticated', message: 'Sessão expirada.', times: 1 });
    await store.getState().respondDesktopSessionControl('pause');
    expect(expire).toHaveBeenCalledOnce();
    expect(lifecycles(store)).toEqual([[UID, 'active', null], ['colega', 'active', null]]);
  });
});

describe('the session record', () => {
  it('the live trail follows the agent, and after stop the report lists every step', async () => {
    const { store } = await withSession();
    await standIn.desktopAction({ tool: 'computer__mouse_click', kind: 'action', digest: 'Clicou em Protocolar' });
    await until(() => views(store)[UID]?.trail.length === 1, 'the action notice');
    expect(views(store)[UID]).toMatchObject({ roundsUsed: 1, lastAction: { tool: 'computer__mouse_click', kind: 'action', state: 'ok', digest: 'Clicou em Protocolar' } });
    await store.getState().respondDesktopSessionControl('stop');
    // The closed notice starts a load of its own; whichever is newest brings the report.
    await until(() => views(store)[UID]?.report, 'the report');
    const view = views(store)[UID]!;
    expect(view.lifecycle).toBe('closed');
    expect(view.report?.map((step) => [step.tool, step.agent, step.parameters])).toEqual([
      ['session.decision', 'lawyer', { approved: true }],
      ['computer__mouse_click', 'agent', {}],
      ['session.control', 'lawyer', { action: 'stop' }],
    ]);
    expect(view.trail).toHaveLength(1);
    expect(view.history.length).toBe(3);
  });

  it('a session the service closes before the agent acts still brings its report', async () => {
    const { store } = await withSession();
    await standIn.closeDesktopSession('deadline_reached');
    await until(() => views(store)[UID]?.report, 'the report');
    expect(views(store)[UID]!.report?.map((step) => step.tool)).toEqual(['session.decision']);
  });

  it('connecting loads a session that already runs; a load that finds nothing removes the view', async () => {
    const client = new ApiClient({ apiBaseUrl: standIn.url }, { authorizationHeaders: async () => ({ 'X-Dev-User-Id': UID }) });
    await client.respondDesktopSession('req-1', { approved: true, max_rounds: 7 });
    const { store } = rig();
    await store.getState().connectChat();
    await until(() => views(store)[UID], 'the loaded view');
    expect(views(store)[UID]).toMatchObject({ lifecycle: 'active', maxRounds: 7, report: null });

    await standIn.reset();
    await store.getState().loadDesktopSessionView();
    expect(views(store)).toEqual({});
  });

  const ACTION = { tool: 'computer__mouse_click', kind: 'action', state: 'ok', digest: '', at: '2026-01-01T10:00:00Z' };
  it.each<[string, { sessionId: string; lastAction: typeof ACTION | null; lifecycle: 'active' | 'closed' }, boolean]>([
    ['a closed view with trail entries and no session id loads the view for its report', { sessionId: '', lastAction: ACTION, lifecycle: 'closed' }, true],
    ['a closed view with a session id and no entries loads it too', { sessionId: 'ds-y', lastAction: null, lifecycle: 'closed' }, true],
    ['a closed view with neither loads nothing', { sessionId: '', lastAction: null, lifecycle: 'closed' }, false],
    ['a live view with trail entries loads nothing', { sessionId: '', lastAction: ACTION, lifecycle: 'active' }, false],
  ])('%s', (_case, notice, loads) => {
    const { store, api } = rig();
    const viewLoads = vi.spyOn(api, 'getDesktopSessionView');
    const status = { uid: 'colega', reason: '', roundsUsed: 1, maxRounds: 3, deadlineAt: '' };
    // The trail entry comes with the notice before the last one; the last repeats it.
    store.getState().applySessionStatus({ ...status, sessionId: notice.sessionId, lifecycle: 'active', lastAction: notice.lastAction });
    store.getState().applySessionStatus({ ...status, ...notice });
    expect(views(store)['colega']!.trail).toHaveLength(notice.lastAction === null ? 0 : 1);
    expect(viewLoads).toHaveBeenCalledTimes(loads ? 1 : 0);
  });

  it('a failed view load changes nothing', async () => {
    const { store } = await withSession();
    const before = views(store);
    await standIn.fault({ method: 'GET', path: '/desktop/sessions/view', status: 500, times: 1 });
    await store.getState().loadDesktopSessionView();
    expect(views(store)).toBe(before);
  });
});
