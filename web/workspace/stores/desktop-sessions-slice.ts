// The store's desktop sessions: the agent's access requests and the lawyer's answers, the live
// sessions reported on the chat socket, their four controls, and the record of a finished one.
import type { SessionControlAction } from '../../shared/api';
import { CONTROL_LIFECYCLES, type DesktopSessionView, type SessionRequest } from './desktop-session-types';
import {
  answerBody,
  failureCode,
  failureMessage,
  REFUSING_CODES,
  reportSessionId,
  requestFromRecord,
  viewFromLoad,
  viewFromStatus,
  type FetchedReport,
} from './desktop-session-records';
import { latestRequest } from './latest-request';
import type { SliceContext } from './slice-context';
import type { WorkspaceActions } from './workspace-types';

type DesktopSessionActions = Pick<
  WorkspaceActions,
  | 'applySessionRequest'
  | 'applySessionResolved'
  | 'respondSessionRequest'
  | 'applySessionStatus'
  | 'loadDesktopSessionView'
  | 'respondDesktopSessionControl'
>;

export const DESKTOP_TEXTS = {
  answerFailed: 'Não foi possível responder ao pedido agora.',
  controlFailed: 'Não foi possível aplicar o controle agora.',
} as const;

function mapValues<T>(map: Record<string, T>, change: (value: T) => T): Record<string, T> {
  return Object.fromEntries(Object.entries(map).map(([key, value]) => [key, change(value)]));
}

export function createDesktopSessionsSlice({ set, get, deps, log, expireOn }: SliceContext): DesktopSessionActions {
  // One answer per request at a time (a double click must not answer twice), one of each control.
  const answering = new Set<string>();
  const controlling = new Set<SessionControlAction>();
  const viewRead = latestRequest();

  const putRequest = (request: SessionRequest) =>
    set((state) => ({ sessionRequests: { ...state.sessionRequests, [request.requestId]: request } }));

  const putView = (view: DesktopSessionView | null, uid: string) =>
    set((state) => {
      const sessionViews = { ...state.sessionViews };
      if (view === null) delete sessionViews[uid];
      else sessionViews[uid] = view;
      return { sessionViews };
    });

  const fetchReport = async (sessionId: string | null): Promise<FetchedReport | null> => {
    if (sessionId === null) return null;
    try {
      const { steps } = await deps.api.getDesktopSessionReport(sessionId);
      return Array.isArray(steps) ? { sessionId, steps: steps as FetchedReport['steps'] } : null;
    } catch (error) {
      if (!expireOn(error)) log('loading the desktop-session report failed', error);
      return null;
    }
  };

  return {
    applySessionRequest(record) {
      set((state) => {
        const kept = Object.fromEntries(Object.entries(state.sessionRequests).filter(([, request]) => request.status === 'pending'));
        return { sessionRequests: { ...kept, [record.requestId]: requestFromRecord(record) } };
      });
    },

    applySessionResolved({ requestId, status, message }) {
      const request = get().sessionRequests[requestId];
      if (request === undefined || request.status !== 'pending') return;
      const error = message !== undefined && message !== null && message !== '' ? message : null;
      if (status === 'approved') putRequest({ ...request, status: 'approved', error: null });
      else putRequest({ ...request, status: status === 'expired' ? 'expired' : 'refused', error });
    },

    async respondSessionRequest(requestId, approved, options = {}) {
      const started = get().sessionRequests[requestId];
      if (started === undefined || started.status !== 'pending' || answering.has(requestId)) return;
      answering.add(requestId);
      try {
        const answer = await deps.api.respondDesktopSession(requestId, answerBody(approved, options));
        putRequest({ ...started, status: answer.status === 'approved' ? 'approved' : 'refused', error: null });
      } catch (error) {
        if (expireOn(error)) return;
        log('answering the desktop-session request failed', error);
        // A failed answer never takes back what the service has meanwhile settled (a granted session above all).
        const current = get().sessionRequests[requestId];
        if (current === undefined || current.status !== 'pending') return;
        const status = REFUSING_CODES.has(failureCode(error)) ? 'refused' : 'pending';
        putRequest({ ...started, status, error: failureMessage(error) ?? DESKTOP_TEXTS.answerFailed });
      } finally {
        answering.delete(requestId);
      }
    },

    applySessionStatus(record) {
      const view = viewFromStatus(record, get().sessionViews[record.uid]);
      putView(view, record.uid);
      // A closed view with entries brings its final report. A known session id does too, as every
      // granted session has a record (its approval at least), even one the agent never acted in.
      const hasEntries = view.trail.length > 0 || view.history.length > 0;
      if (view.lifecycle === 'closed' && (hasEntries || view.sessionId !== '')) void get().loadDesktopSessionView();
    },

    async loadDesktopSessionView() {
      const isNewest = viewRead.begin();
      let answer;
      try {
        answer = await deps.api.getDesktopSessionView();
      } catch (error) {
        if (!expireOn(error)) log('loading the desktop-session view failed', error);
        return;
      }
      if (!isNewest()) return;
      const report = await fetchReport(reportSessionId(answer, get().sessionViews[answer.uid]));
      if (!isNewest()) return;
      putView(viewFromLoad(answer, get().sessionViews[answer.uid], report), answer.uid);
    },

    async respondDesktopSessionControl(action) {
      const before = get().sessionViews;
      if (Object.keys(before).length === 0 || controlling.has(action)) return;
      const target = CONTROL_LIFECYCLES[action];
      controlling.add(action);
      set({ sessionViews: mapValues(before, (view) => ({ ...view, lifecycle: target, error: null })) });
      try {
        const answer = await deps.api.respondDesktopSessionControl(action);
        const delivery = typeof answer.desktop_delivery === 'string' ? answer.desktop_delivery : null;
        set((state) => ({
          sessionViews: mapValues(state.sessionViews, (view) => ({
            ...view,
            lifecycle: answer.lifecycle ?? (answer.kind === 'no_session' ? 'closed' : view.lifecycle),
            desktopDelivery: delivery,
            error: null,
          })),
        }));
      } catch (error) {
        const expired = expireOn(error);
        if (!expired) log('desktop-session control failed', error);
        const text = failureMessage(error) ?? DESKTOP_TEXTS.controlFailed;
        // Only views still showing this control's effect go back: a newer notice outranks the rollback.
        set((state) => ({
          sessionViews: mapValues(state.sessionViews, (view) => {
            const remembered = before[view.uid];
            const lifecycle = remembered !== undefined && view.lifecycle === target ? remembered.lifecycle : view.lifecycle;
            return { ...view, lifecycle, error: expired ? view.error : text };
          }),
        }));
        return;
      } finally {
        controlling.delete(action);
      }
      if (action === 'stop') await get().loadDesktopSessionView();
    },
  };
}
